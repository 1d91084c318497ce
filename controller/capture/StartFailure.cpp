/*
 * Builds user-facing sentences, each with advice, for the three points at which a program can fail
 * to start. Before launch, the file itself is checked. After a failed CreateProcess, its error
 * code is explained. After the loader ends the process, its exit status is explained. Each
 * Describe function returns an empty string when it has nothing to say, so the caller can go on.
 * The message helpers are shared, so the same cause reads the same wherever it is found. Missing
 * DLLs are named by checking the program's imports on disk.
 */
#include "controller/capture/StartFailure.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

namespace {

// These statuses are the exit codes with which the loader ends a process before it runs;
// DescribeLoaderExit compares against them.
constexpr unsigned long kStatusDllNotFound = 0xC0000135;
constexpr unsigned long kStatusInvalidImageFormat = 0xC000007B;
constexpr unsigned long kStatusEntryPointNotFound = 0xC0000139;
constexpr unsigned long kStatusDllInitFailed = 0xC0000142;
constexpr unsigned long kErrorElevationRequired = 740;  // not in the headers for the Windows version targeted

// The pointer size is fixed by the width kestrel itself was built for.
bool OwnProcessIs64Bit() { return sizeof(void*) == 8; }

// A 32-bit kestrel outside WoW64 runs on a 32-bit Windows, which starts no 64-bit program.
bool SystemIs32BitOnly() {
    // A 64-bit process can only be running on a 64-bit Windows.
    if (OwnProcessIs64Bit()) return false;
    BOOL wow64 = FALSE;
    // If IsWow64Process fails, the system is treated as 32-bit only.
    return !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64;
}

// In this project's Wine test bed (which names its build tree) the advice can name the way there.
bool InTestBed() { return std::getenv("KESTREL_BUILD") != nullptr; }

std::string NotFound(const std::string& program) { return "application not found: " + program; }

std::string AccessDenied(const std::string& program) {
    return "access to " + program + " is denied: this user may not read or run it; check its permissions, or run kestrel as a user who may";
}

std::string HeldOpen(const std::string& program) {
    return program + " is held open by another program that lets no one else read it; close that program and try again";
}

std::string SixtyFourBitOnThirtyTwo(const std::string& program) {
    std::string text = program + " is a 64-bit program, and this Windows is 32-bit: it starts 32-bit programs only. Capture it on a 64-bit Windows";
    if (InTestBed()) text += " (here: ./kestrel in the x86-64 tree, its default, whose prefix starts both widths)";
    return text;
}

std::string ThirtyTwoWithoutWow64(const std::string& program) {
    std::string text = program + " is a 32-bit program, and this Windows has no 32-bit side (WoW64) to start it";
    if (InTestBed()) text += " (here: install Wine's 32-bit side with KESTREL_WIDTHS=i686 bash scripts/setup.sh)";
    return text;
}

// When the scan finds nothing, a general message is used. One case is a DLL that the program's own
// imports do not name directly, needed by one that was found.
std::string MissingDlls(const std::string& program, const ProgramImage& image) {
    const std::vector<std::string> missing = MissingImports(program, image);
    if (missing.empty())
        return program + " could not start: a DLL it needs, or one that DLL needs, is missing; put it beside the program";
    std::string names;
    // The names are joined with commas, for example "a.dll, b.dll", and then the message says
    // "them" rather than "it".
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    return program + " could not start: it needs " + names + ", found neither beside it nor on the system's search path; put " +
           (missing.size() == 1 ? "it" : "them") + " beside the program";
}

std::string SystemText(unsigned long error) {
    char text[512] = {};
    // The language 0 lets the system choose. The return value is the number of characters written
    // and 0 on failure, so on failure words is empty.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof text, nullptr);
    std::string words(text, n);
    // Trailing line breaks, spaces and periods are stripped so the text can sit mid-sentence with
    // more after it.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return words.empty() ? "the system gave no reason" : words;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    // Only the prefix's length is compared, without regard to case.
    return _strnicmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

std::string DescribeUnstartableFile(const std::string& program) {
    const DWORD attributes = GetFileAttributesA(program.c_str());
    // Here only access denied is told apart; every other error is reported as not found.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED ? AccessDenied(program) : NotFound(program);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return program + " is a folder, not a program";
    // All share modes are granted, so the open fails with a sharing violation only when another
    // holder refuses readers.
    HANDLE file = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return HeldOpen(program);
        if (error == ERROR_ACCESS_DENIED) return AccessDenied(program);
        return "cannot read " + program + ": " + SystemText(error);
    }
    // The handle serves only as a probe; ReadProgramImage opens the file again on its own.
    CloseHandle(file);
    const ProgramImage image = ReadProgramImage(program);
    // A DLL is refused here just as a non-PE file is.
    if (!image.valid || image.isDll) return program + " is not a Windows program";
    return {};
}

std::string DescribeWidthThisSystemCannotStart(const std::string& program, const ProgramImage& image) {
    // Only a 64-bit program on a 32-bit-only Windows is caught before launch. A 32-bit program
    // with no WoW64 is found only after CreateProcess fails.
    if (image.machine == IMAGE_FILE_MACHINE_AMD64 && SystemIs32BitOnly()) return SixtyFourBitOnThirtyTwo(program);
    return {};
}

std::string DescribeLaunchError(const std::string& program, const ProgramImage& image, unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return NotFound(program);
        case ERROR_ACCESS_DENIED: return AccessDenied(program);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return HeldOpen(program);
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            // kestrel's own width is the hint. A 32-bit kestrel refused an AMD64 image, or a
            // 64-bit kestrel refused an I386 one, points at the system's width support rather than
            // the file.
            if (image.machine == IMAGE_FILE_MACHINE_AMD64 && !OwnProcessIs64Bit()) return SixtyFourBitOnThirtyTwo(program);
            if (image.machine == IMAGE_FILE_MACHINE_I386 && OwnProcessIs64Bit()) return ThirtyTwoWithoutWow64(program);
            return program + " is not a program this Windows can start (damaged, or made for another system)";
        case ERROR_MOD_NOT_FOUND:
        case ERROR_DLL_NOT_FOUND: return MissingDlls(program, image);
        case kErrorElevationRequired:
            return program + " asks to run as administrator: start kestrel from an administrator's console";
        case ERROR_SXS_CANT_GEN_ACTCTX:
            return program + " needs a side-by-side assembly (a Visual C++ runtime, say) that is not installed";
        default: {
            char number[32];
            // Any other error gets the system's text and its number, for example "cannot start p:
            // <text> (system error 1234)".
            std::snprintf(number, sizeof number, " (system error %lu)", error);
            return "cannot start " + program + ": " + SystemText(error) + number;
        }
    }
}

std::string DescribeLoaderExit(const std::string& program, const ProgramImage& image, unsigned long status) {
    switch (status) {
        case kStatusDllNotFound: return MissingDlls(program, image);
        case kStatusInvalidImageFormat:
            return program + " could not start: a DLL it loads is of the other width (32- and 64-bit mixed) or damaged";
        case kStatusEntryPointNotFound:
            return program + " could not start: a DLL it needs lacks a function it imports (an older version of that DLL?)";
        case kStatusDllInitFailed: return program + " could not start: a DLL it loads failed to initialise";
        // Any other status is the program's own exit, not a loader refusal.
        default: return {};
    }
}

std::vector<std::string> MissingImports(const std::string& program, const ProgramImage& image) {
    // The folder keeps its trailing separator, so "C:\games\a.exe" gives "C:\games\". With no
    // separator, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
    std::vector<std::string> missing;
    for (const std::string& name : image.imports) {
        // API sets are resolved by the loader, not found as files.
        if (StartsWithIgnoringCase(name, "api-ms-") || StartsWithIgnoringCase(name, "ext-ms-")) continue;
        // The folder beside the program is checked first, then the system's search order through
        // SearchPathA with a null path.
        if (GetFileAttributesA((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        char found[MAX_PATH];
        if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr) > 0) continue;
        // Missing names keep the order in which the import directory lists them.
        missing.push_back(name);
    }
    return missing;
}

}  // namespace kestrel
