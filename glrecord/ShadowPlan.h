// Which persistent mappings get a shadow, from the map call's own 64-bit offset and length. A
// mapped-write record places its runs by 32-bit offsets in the buffer, so a shadow is made only
// for a mapping whose every byte lies below 4 GiB; any other keeps the real pointer (its writes
// reach the GL unrecorded, and the capture says so), since a shadow the record cannot describe, or
// one cut shorter than the mapping, would have the application write past it.
#pragma once
#include <cstdint>

namespace kestrel {

// The last offset a mapped-write run can name.
constexpr std::uint64_t kMappedWriteReach = 0xFFFFFFFFu;

struct ShadowPlan {
    bool shadowed = false;  // false: the application is handed the real mapping
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A negative or empty range is a call the GL refused: no shadow, and nothing left out either.
constexpr ShadowPlan PlanShadow(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length <= 0) return {};
    const auto first = static_cast<std::uint64_t>(offset), bytes = static_cast<std::uint64_t>(length);
    if (bytes > kMappedWriteReach || first > kMappedWriteReach - bytes) return {};
    return {true, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(bytes)};
}

}  // namespace kestrel
