// kestrel --version: this command's version and width, the version of each recorder it would place
// (read from the files themselves, so a recorder left from another build shows as such), and the
// capture format it writes and reads.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controller/Commands.h"
#include "gen/KestrelVersion.h"
#include "stream/FormatVersionPayload.h"

namespace kestrel {

namespace {

// The file's own version resource ("1.6.1"); empty when it has none or cannot be read.
std::string FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info || length < sizeof *info)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u", unsigned{HIWORD(info->dwFileVersionMS)},
                  unsigned{LOWORD(info->dwFileVersionMS)}, unsigned{HIWORD(info->dwFileVersionLS)});
    return text;
}

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full = path;
    return full.substr(0, full.find_last_of("\\/") + 1);
}

}  // namespace

int RunVersion() {
    const bool wide = sizeof(void*) == 8;
    std::printf("kestrel %s (%d-bit)\n", kKestrelVersion, wide ? 64 : 32);
    // The recorder of kestrel's own width lies beside it, the other width's in a folder named after it.
    const struct {
        int bits;
        std::string path;
    } recorders[] = {{wide ? 64 : 32, OwnFolder() + "GLKESTREL.dll"},
                     {wide ? 32 : 64, OwnFolder() + (wide ? "i686" : "x86_64") + "\\GLKESTREL.dll"}};
    for (const auto& r : recorders) {
        if (GetFileAttributesA(r.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::printf("recorder for %d-bit programs: not found (%s)\n", r.bits, r.path.c_str());
            continue;
        }
        const std::string version = FileVersion(r.path);
        std::printf("recorder for %d-bit programs: %s (%s)\n", r.bits,
                    version.empty() ? "of no version (an older build)" : version.c_str(), r.path.c_str());
    }
    std::printf("capture format %u.%u\n", FormatVersionPayload::kCurrent >> 16, FormatVersionPayload::kCurrent & 0xFFFF);
    return 0;
}

}  // namespace kestrel
