/*
 * Reads only the PE headers and the import directory of a program file into a ProgramImage: its
 * machine, whether it is a DLL, the DLL names it imports and whether opengl32.dll is among them.
 * Any failed read returns what was gathered so far. The import scan runs only for machines that
 * RecorderWidth names.
 */
#include "controller/capture/ProgramImage.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace kestrel {

namespace {

// The file offset of a relative virtual address, through the section that holds it; 0 when none does.
std::uint32_t FileOffset(const IMAGE_SECTION_HEADER* sections, std::uint16_t count, std::uint32_t rva) {
    // A section's extent is the larger of its virtual and raw sizes. For example, a section at VA
    // 0x2000 with raw data at 0x400 maps rva 0x2010 to offset 0x410.
    for (std::uint16_t i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        const std::uint32_t size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
        if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) return rva - s.VirtualAddress + s.PointerToRawData;
    }
    return 0;
}

// ORing with 0x20 lowercases ASCII letters and leaves '.' (0x2E) as it is. The strings match only
// if both end at the same place.
bool SameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

}  // namespace

const char* ProgramImage::RecorderWidth() const {
    switch (machine) {
        case IMAGE_FILE_MACHINE_I386: return "i686";
        case IMAGE_FILE_MACHINE_AMD64: return "x86_64";
        default: return nullptr;
    }
}

std::string ProgramImage::MachineName() const {
    switch (machine) {
        case IMAGE_FILE_MACHINE_I386: return "i386";
        case IMAGE_FILE_MACHINE_AMD64: return "x86-64";
        case 0xAA64: return "ARM64";
        case IMAGE_FILE_MACHINE_ARMNT: return "ARM (Thumb-2)";
        case IMAGE_FILE_MACHINE_IA64: return "Itanium";
        default: {
            char number[16];
            // An unlisted machine prints as four hex digits, for example "machine type 0x1234".
            std::snprintf(number, sizeof number, "0x%04X", machine);
            return std::string("machine type ") + number;
        }
    }
}

ProgramImage ReadProgramImage(const std::string& path) {
    ProgramImage image;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves valid false.
    if (!in) return image;
    // Only the headers and the import directory are read, never the whole program.
    auto readAt = [&](std::size_t at, void* to, std::size_t size) {
        // clear() is needed because an earlier short read leaves eof/fail set, which would make
        // the following seekg and read fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(size)));
    };

    IMAGE_DOS_HEADER dos{};
    if (!readAt(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return image;
    const auto ntAt = static_cast<std::size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!readAt(ntAt, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !readAt(ntAt + sizeof signature, &header, sizeof header))
        return image;
    // valid is set once the signatures and file header are read, so it stays true even if the
    // import scan below stops early.
    image.valid = true;
    image.machine = header.Machine;
    image.isDll = (header.Characteristics & IMAGE_FILE_DLL) != 0;
    // For a machine the recorder is not built for, imports stays empty and importsOpenGL stays
    // false.
    if (!image.RecorderWidth()) return image;

    // The import directory: the two optional headers differ in size before their data directories.
    const std::size_t optionalAt = ntAt + sizeof signature + sizeof header;
    IMAGE_OPTIONAL_HEADER32 optional32{};
    IMAGE_OPTIONAL_HEADER64 optional64{};
    // Only AMD64 uses the 64-bit optional header; every other machine that reaches here is read
    // with the 32-bit layout.
    const bool wide = header.Machine == IMAGE_FILE_MACHINE_AMD64;
    void* optional = wide ? static_cast<void*>(&optional64) : static_cast<void*>(&optional32);
    const std::size_t optionalSize = wide ? sizeof optional64 : sizeof optional32;
    if (header.SizeOfOptionalHeader < optionalSize || !readAt(optionalAt, optional, optionalSize)) return image;
    const DWORD directories = wide ? optional64.NumberOfRvaAndSizes : optional32.NumberOfRvaAndSizes;
    // The table must have enough entries to include the import slot.
    if (directories <= IMAGE_DIRECTORY_ENTRY_IMPORT) return image;
    // The section table follows the optional header at its declared size, which may exceed the
    // struct read above.
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    if (!readAt(optionalAt + header.SizeOfOptionalHeader, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER)))
        return image;
    const std::uint32_t importRva = (wide ? optional64.DataDirectory : optional32.DataDirectory)[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    // An offset of 0 (no import directory, or no section holds it) skips the loop.
    std::size_t at = importRva ? FileOffset(sections.data(), header.NumberOfSections, importRva) : 0;
    // A bound on the entries read, so that a damaged file cannot keep this going.
    for (int entries = 0; at && entries < 4096; ++entries, at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry{};
        // A descriptor whose Name is zero ends the table.
        if (!readAt(at, &entry, sizeof entry) || entry.Name == 0) break;
        const std::size_t nameAt = FileOffset(sections.data(), header.NumberOfSections, entry.Name);
        // Only 63 bytes are read into a zeroed 64-byte buffer, so the name is always terminated;
        // longer names are cut short.
        char name[64] = {};
        // A name outside every section is skipped, but the scan goes on to the next descriptor.
        if (!nameAt) continue;
        in.clear();
        in.seekg(static_cast<std::streamoff>(nameAt));
        in.read(name, sizeof name - 1);  // a name near the file's end reads short; what came is enough
        if (SameNameIgnoringCase(name, "opengl32.dll")) image.importsOpenGL = true;
        // An empty name is matched against nothing and not recorded.
        if (name[0]) image.imports.emplace_back(name);
    }
    return image;
}

}  // namespace kestrel
