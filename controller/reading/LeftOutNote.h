// A left-out record (124) as every reader and kestrel's console tell it: what the capture lacks at
// that point, of which call, how many bytes.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

struct LeftOutNote {
    std::uint32_t kind = 0;
    std::uint32_t apiId = 0;  // 0: the call whose record follows
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

// The note of a payload; false when it is shorter than the record's fixed part.
bool ReadLeftOut(const std::uint8_t* payload, std::uint64_t size, LeftOutNote& note);
// "data block too large for a record: glBufferData, 3221225472 bytes", and the buffer and offset of
// a mapping, the offset of client memory.
std::string DescribeLeftOut(const LeftOutNote& note);

}  // namespace kestrel
