// The left-out record: what the capture lacks, and why, at the place it would have been.
#include "capture/GLBaseCapturer.h"
#include "stream/LeftOutPayload.h"

namespace kestrel {

void GLBaseCapturer::NoteLeftOut(std::uint32_t kind, std::uint32_t apiId, std::uint32_t object, std::uint64_t offset,
                                 std::uint64_t bytes) {
    const LeftOutPayload note{kind, apiId, object, offset, bytes};
    BeginRecord(LeftOutPayload::kId, sizeof note);
    WriteData(sizeof note, &note);
}

// Its size is not known here, only that it is more than a record holds: 0 bytes says so.
__attribute__((noinline, cold)) std::uint32_t GLBaseCapturer::LeaveOutBlock(std::uint32_t apiId, const void* block) {
    if (block) NoteLeftOut(kLeftOutBlock, apiId, 0, 0, 0);
    return 0;
}

}  // namespace kestrel
