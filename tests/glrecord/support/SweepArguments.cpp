/*
 * Builds the argument bytes of a call from a CallShape's class string, one slot per class, with a
 * value in each slot that differs by position. Hand-written recorders named in a fixed list get
 * pointers into a zeroed area instead of the patterned one. ArgumentOffsets gives each slot's
 * start using the same SlotBytes sums, so a checker can compare only the value bytes.
 */
#include "tests/glrecord/support/SweepArguments.h"

#include <cstring>

namespace sweep {

namespace {
// The value's own bytes, then garbage up to the end of its slot: only the value's bytes may reach
// the record, or the real function.
template <class T>
void Append(std::vector<std::uint8_t>& bytes, char argumentClass, T value) {
    static_assert(sizeof value <= 8);
    const std::size_t at = bytes.size();
    // Slots start out all 0xCC, for example 'b' on i686 takes a 4-byte slot holding one value byte
    // and three 0xCC bytes.
    bytes.resize(at + SlotBytes(argumentClass), 0xCC);
    // Copies only the low ValueBytes of the value (little-endian), so on i686 a 'z' or 'p' keeps
    // only the low 4 bytes of its uint64_t.
    std::memcpy(bytes.data() + at, &value, ValueBytes(argumentClass));
}
}  // namespace

std::vector<std::uint8_t> Arguments(const CallShape& shape, std::uint64_t base) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t k = 0; shape.params[k]; ++k) {
        const char c = shape.params[k];
        switch (c) {
        // Argument k points at the start of region k, base + k * 0x10000, whose bytes are
        // RegionByte(k, offset).
        case 'p': Append(bytes, c, base + std::uint64_t{k} * kRegionBytes); break;
        case 'i':
        case 'z': Append(bytes, c, std::uint64_t{1u + k}); break;  // small: counts size data blocks
        case 'b': Append(bytes, c, static_cast<std::uint8_t>(1u + k)); break;
        case 's': Append(bytes, c, static_cast<std::uint16_t>(0x100u + k)); break;
        case 'f': Append(bytes, c, 1.5f + static_cast<float>(k)); break;
        case 'd': Append(bytes, c, 2.25 + k); break;
        // For k = 0 this is 0x0000000100000040, so a lost or swapped half shows up as a
        // difference.
        case 'q': Append(bytes, c, (std::uint64_t{k + 1} << 32) | (0x40u + k)); break;
        }
    }
    return bytes;
}

std::vector<std::uint8_t> HandWrittenArguments(const CallShape& shape, std::uint64_t base, std::uint64_t zeroBase) {
    static const char* const kReadThrough[] = {"wglCreateContextAttribsARB", "glShaderSourceARB", "glCreateShaderProgramv",
                                               "glTransformFeedbackVaryings", "glTransformFeedbackVaryingsEXT",
                                               "glMultiDrawElementsEXT", "glMultiDrawElementsBaseVertex"};
    // Matching is by exact name. A listed name gets the zeroed area, and any other name gets the
    // patterned one.
    for (const char* name : kReadThrough)
        if (std::strcmp(shape.name, name) == 0) return Arguments(shape, zeroBase);
    return Arguments(shape, base);
}

std::vector<std::uint32_t> ArgumentOffsets(const CallShape& shape) {
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t k = 0; shape.params[k]; ++k) offsets.push_back(ArgumentOffset(shape, k));
    return offsets;
}

}  // namespace sweep
