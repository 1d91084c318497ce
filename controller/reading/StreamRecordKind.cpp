/*
 * Looks up a stream record id in a table that gives its name and the least and most payload size
 * it may declare, kAny meaning no upper bound. The table exists once for each pointer width, so
 * sizes that hold pointers follow what the API type record said.
 */
#include "controller/reading/StreamRecordKind.h"

#include "stream/AliasMarkerPayload.h"
#include "stream/ApiTypePayload.h"
#include "stream/FormatVersionPayload.h"
#include "stream/LeftOutPayload.h"
#include "stream/MappedWritePayload.h"
#include "stream/RecorderVersionPayload.h"
#include "stream/StreamRecordId.h"
#include "stream/SystemDescriptionPayload.h"
#include "stream/ThreadSwitchPayload.h"

namespace kestrel {

namespace {
// Stands for no upper bound on a payload's declared size.
constexpr std::uint32_t kAny = 0xFFFFFFFFu;

// A variable template: kKinds<32> and kKinds<64> are two separate tables fixed at compile time.
template <std::uint32_t kPointerBits>
constexpr StreamRecordKind kKinds[] = {
    {kFormatVersionRecord, "format version", sizeof(FormatVersionPayload), sizeof(FormatVersionPayload)},
    {kRecorderVersionRecord, "recorder version", sizeof(RecorderVersionPayload), sizeof(RecorderVersionPayload)},
    {kApiTypeRecord, "API type", sizeof(ApiTypePayload), sizeof(ApiTypePayload)},
    {kSystemDescriptionRecord, "system description", sizeof(SystemDescriptionPayload), sizeof(SystemDescriptionPayload)},
    {kThreadSwitchRecord, "thread switch", ThreadSwitchSize(kPointerBits), ThreadSwitchSize(kPointerBits)},
    // The marker's declared size also covers the whole record that it marks.
    {kAliasMarkerRecord, "alias marker", AliasMarkerPayload::DeclaredSize(0), kAny},
    {kClientMemoryBlockRecord, "client memory block", ClientMemoryHeaderSize(kPointerBits), kAny},
    {kDrawableRecord, "drawable", DrawableSize(kPointerBits), kAny},
    {kFrameEndRecord, "frame end", kFrameEndMinSize, FrameEndSize(kPointerBits)},
    {kPixelFormatRecord, "pixel format", PixelFormatSize(kPointerBits), PixelFormatSize(kPointerBits)},
    {kMappedWriteRecord, "mapped write", sizeof(MappedWriteHead), kAny},
    {kLeftOutRecord, "left out", sizeof(LeftOutPayload), kAny},
};
}  // namespace

const StreamRecordKind* FindStreamRecordKind(std::uint32_t id, std::uint32_t pointerBits) {
    // Any width other than 64 takes the 32-bit table, as the reader assumes 32 until an API type
    // record says otherwise.
    for (const StreamRecordKind& kind : pointerBits == 64 ? kKinds<64> : kKinds<32>)
        if (kind.id == id) return &kind;
    // An id not in the table gives null.
    return nullptr;
}

}  // namespace kestrel
