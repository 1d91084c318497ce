/*
 * Formats the version words of a capture's opening records as dotted text.
 */
#include "controller/reading/VersionText.h"

#include <cstdio>

namespace kestrel {

std::string RecorderVersionText(std::uint32_t word) {
    char text[24];
    if (word & 0xFF)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF);
    return text;
}

std::string FormatVersionText(std::uint32_t word) {
    char text[16];
    // 0x00010002 gives "1.2".
    std::snprintf(text, sizeof text, "%u.%u", word >> 16, word & 0xFFFF);
    return text;
}

}  // namespace kestrel
