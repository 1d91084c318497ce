// Record 124: data the capture lacks, written where the data would have been, so that a reader
// knows the capture is incomplete there and why. The application itself was never short of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "stream/StreamRecordId.h"

namespace kestrel {

enum LeftOutKind : std::uint32_t {
    // A call's data block larger than a record holds: the call's record follows without it.
    kLeftOutBlock = 1,
    // A draw's client memory that a client memory record cannot place (too large, or too far past
    // the array's pointer): the draw's record follows without it.
    kLeftOutClientMemory = 2,
    // A persistent mapping whose offsets the mapped-write record cannot hold: the application was
    // handed the real mapping, and what it writes through it reaches the GL unrecorded.
    kLeftOutMapping = 3,
};

#pragma pack(push, 1)
struct LeftOutPayload {
    static constexpr std::uint32_t kId = kLeftOutRecord;
    std::uint32_t kind;    // LeftOutKind
    std::uint32_t apiId;   // of the call whose data it is; 0: the call whose record follows
    std::uint32_t object;  // the buffer of a mapping; else 0
    std::uint64_t offset;  // of a mapping in its buffer, of client memory from the array's pointer; else 0
    std::uint64_t bytes;   // left out
};
#pragma pack(pop)

static_assert(sizeof(LeftOutPayload) == 28);
static_assert(offsetof(LeftOutPayload, object) == 8);
static_assert(offsetof(LeftOutPayload, offset) == 12);
static_assert(offsetof(LeftOutPayload, bytes) == 20);

// What a kind of left-out data is, for the readers and kestrel's console.
inline const char* LeftOutKindText(std::uint32_t kind) {
    switch (kind) {
    case kLeftOutBlock: return "data block too large for a record";
    case kLeftOutClientMemory: return "client memory a record cannot place";
    case kLeftOutMapping: return "persistent mapping beyond 4 GiB, writes not recorded";
    default: return "data of an unknown kind";
    }
}

}  // namespace kestrel
