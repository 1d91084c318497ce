// What a draw reads of its vertex arrays: the vertices its arguments (or indices) reach and, for
// arrays that advance by instance, the instances it draws. The replay checks each client array's
// block against it before the GL may read the block.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestrel::replay {

struct VertexReach {
    bool reads = false;    // whether any vertex is read at all
    bool bounded = true;   // false: the replay cannot tell which vertices it reads
    std::uint64_t first = 0, last = 0;  // the vertices read, when any
    struct Instances {
        std::uint64_t base;
        std::uint64_t count;
    };
    std::vector<Instances> instanced;  // each instanced draw's instances; none: one instance, 0

    // `count` vertices from `first`; none for a count below 1, unbounded for a vertex below 0.
    void Vertices(std::int64_t from, std::int64_t count) {
        if (count <= 0) return;
        if (from < 0) {
            bounded = false;
            return;
        }
        const std::uint64_t to = static_cast<std::uint64_t>(from) + static_cast<std::uint64_t>(count) - 1;
        first = reads ? std::min(first, static_cast<std::uint64_t>(from)) : static_cast<std::uint64_t>(from);
        last = reads ? std::max(last, to) : to;
        reads = true;
    }
    void Instanced(std::uint64_t base, std::uint64_t count) { instanced.push_back({base, count}); }

    // The elements [low, high] that an array advancing every `divisor` instances (0: every vertex)
    // reads; false when it reads none.
    bool Elements(std::uint32_t divisor, std::uint64_t& low, std::uint64_t& high) const {
        if (!reads) return false;
        if (divisor == 0) {
            low = first;
            high = last;
            return true;
        }
        if (instanced.empty()) {
            low = high = 0;
            return true;
        }
        bool any = false;
        for (const Instances& draw : instanced) {
            if (draw.count == 0) continue;
            const std::uint64_t top = draw.base + (draw.count - 1) / divisor;
            low = any ? std::min(low, draw.base) : draw.base;
            high = any ? std::max(high, top) : top;
            any = true;
        }
        return any;
    }
};

}  // namespace kestrel::replay
