/*
 * Gathers a capture's figures one record at a time: Add must see every record in stream order,
 * since it first advances the shared StreamTracker and then reads that record's classification
 * (call, alias, frame end, thread, context) from it. Calls feed the per-thread counts, the
 * per-function tallies keyed by alias and API id, and the make-current context list. A record that
 * ends a frame closes the running call count into the FrameSeries. Every other record is tallied
 * by kind and may set the current thread, report left-out data, or hold its alias-marker bytes for
 * the call that follows it.
 */
#include "controller/stats/CaptureStatistics.h"

#include <algorithm>
#include <cstring>

#include "controller/reading/LeftOutNote.h"
#include "controller/reading/PayloadLayout.h"
#include "controller/reading/StreamRecordKind.h"
#include "gen/ApiDescription.h"
#include "stream/RecordHeader.h"
#include "stream/StreamRecordId.h"

namespace kestrel {

namespace {
// The make-current calls: the context they bind is their last argument, the result follows it.
struct MakeCurrentLayout {
    const description::ApiDescription* api = nullptr;
    std::uint32_t id = 0;
};

// One slot per name in kNames, filled only from an API description whose last field is a 4-byte
// result and whose second-to-last field is pointer-sized; a slot with no match keeps id 0.
struct MakeCurrentLayouts {
    MakeCurrentLayout layouts[3];
    MakeCurrentLayouts() {
        static const char* const kNames[] = {"wglMakeCurrent", "wglMakeContextCurrentARB", "wglMakeContextCurrentEXT"};
        for (const description::ApiDescription& api : description::kApis) {
            // When the table holds more than one matching entry for a name, the later one
            // overwrites the earlier.
            for (unsigned n = 0; n < 3; ++n) {
                // The context is the last argument, the result follows it.
                if (std::strcmp(api.name, kNames[n]) != 0 || api.fieldCount < 2) continue;
                const description::FieldDescription& context = api.fields[api.fieldCount - 2];
                const description::FieldDescription& result = api.fields[api.fieldCount - 1];
                if (!result.isResult || !context.pointerSized || result.width != 4) continue;
                layouts[n] = {&api, api.apiId};
            }
        }
    }
};

const MakeCurrentLayout* FindMakeCurrent(std::uint32_t id) {
    // Built once, on first use; the constructor calls this with 0 so that the scan happens then
    // and not partway through reading.
    static const MakeCurrentLayouts all;
    for (const MakeCurrentLayout& layout : all.layouts)
        if (layout.id == id && id != 0) return &layout;
    return nullptr;
}

std::string HexName(const char* prefix, std::uint32_t id) {
    char text[48];
    // For example, prefix "unknown API id " and id 42 give "unknown API id 0x0000002A".
    std::snprintf(text, sizeof text, "%s0x%08X", prefix, id);
    return text;
}
}  // namespace

CaptureStatistics::CaptureStatistics() { FindMakeCurrent(0); }

CaptureStatistics::Tally& CaptureStatistics::FunctionTally(const RecordView& record) {
    const description::AliasDescription* alias = tracker_.alias();
    // Alias number + 1 goes in the high 32 bits and the API id in the low 32, so a call with no
    // alias (0) never shares a key with one under alias 0. For example, alias 0 and id 5 give (1
    // << 32) | 5, while the same id with no alias gives 5.
    const std::uint64_t key = (alias ? std::uint64_t{alias->number} + 1 : 0) << 32 | record.id;
    Tally& tally = functions_[key];
    // The name is set only on the first sight of a key: the alias name, else the API's name, else
    // the hex id.
    if (tally.name.empty()) {
        const description::ApiDescription* api = description::FindApi(record.id);
        tally.name = alias ? alias->name : api ? api->name : HexName("unknown API id ", record.id);
    }
    return tally;
}

void CaptureStatistics::NoteMakeCurrent(const RecordView& record) {
    const MakeCurrentLayout* layout = FindMakeCurrent(record.id);
    if (!layout) return;
    const unsigned fields = layout->api->fieldCount;
    // Offsets come from the record's own pointer width, because the pointer-sized context field
    // changes size between 32-bit and 64-bit captures.
    const FieldPlace context = PlaceOf(*layout->api, fields - 2, record.pointerBits);
    const FieldPlace result = PlaceOf(*layout->api, fields - 1, record.pointerBits);
    if (!record.Has(result.offset, 4) || !record.Has(context.offset, context.width)) return;
    const std::uint64_t value = record.Address(context.offset);
    // Only a non-zero context whose call returned non-zero is counted, so a failed call or an
    // unbind adds nothing.
    if (value != 0 && record.U32(result.offset) != 0) contexts_.Add(value);
}

void CaptureStatistics::Add(const RecordView& record) {
    tracker_.Advance(record);
    // The record's full size on disk: its header plus its payload.
    const std::uint64_t size = sizeof(RecordHeader) + std::uint64_t{record.payloadSize};
    if (records_ == 0) firstTime_ = record.timeStamp;
    lastTime_ = record.timeStamp;
    ++records_;
    bytes_ += size;
    volume_.Add(record.id, record.payloadSize, record.pointerBits, record.id == kMappedWriteRecord ? record.U32(4) : 0);
    // This keeps the pointer width of the most recent record.
    pointerBits_ = record.pointerBits;
    if (record.id == kRecorderVersionRecord && record.Has(0, 4)) recorderVersion_ = record.U32(0);
    if (record.id == kFormatVersionRecord && record.Has(0, 4)) formatVersion_ = record.U32(0);

    if (tracker_.isCall()) {
        ++calls_;
        // The call is counted before the frame-end test below, so a swap call belongs to the frame
        // it ends.
        ++callsInFrame_;
        if (currentThread_ == kNoThread)
            ++callsWithoutThread_;
        else
            ++threadCalls_[currentThread_];
        Tally& tally = FunctionTally(record);
        ++tally.count;
        // The bytes of an alias marker read just before this call are charged to the call's
        // function; markerBytes_ is then cleared so that they are charged only once.
        tally.bytes += size + (tracker_.alias() ? markerBytes_ : 0);
        markerBytes_ = 0;
        NoteMakeCurrent(record);
    }
    // A swap, or the record after a single-buffered window's flush.
    if (tracker_.endsFrame()) {
        series_.Add(record.timeStamp, callsInFrame_);
        callsInFrame_ = 0;
    }
    // From here on only the stream's own records are handled.
    if (tracker_.isCall()) return;
    // streamRecords_ keeps first-appearance order, and streamRecordIndex_ maps each id to its
    // position; kinds with no known name show as "record N".
    const auto [at, added] = streamRecordIndex_.emplace(record.id, streamRecords_.size());
    if (added) {
        const StreamRecordKind* kind = FindStreamRecordKind(record.id);
        streamRecords_.push_back({kind ? kind->name : "record " + std::to_string(record.id), 0, 0});
    }
    Tally& tally = streamRecords_[at->second];
    ++tally.count;
    tally.bytes += size;
    // Any record other than an alias marker clears the held bytes, so marker bytes go only to a
    // call that follows the marker directly.
    markerBytes_ = record.id == kAliasMarkerRecord ? size : 0;
    if (record.id == kLeftOutRecord) {
        LeftOutNote note;
        // The post-increment counts every left-out record but describes only the first; if that
        // one cannot be read, firstLeftOut_ stays empty.
        if (leftOut_++ == 0 && ReadLeftOut(record.data, record.kept, note)) firstLeftOut_ = DescribeLeftOut(note);
    }
    if (record.id == kThreadSwitchRecord && record.Has(0, 8)) {
        currentThread_ = threads_.Add(tracker_.thread());
        // The vector grows with each new thread, so currentThread_ is always a valid index into
        // threadCalls_.
        threadCalls_.resize(threads_.order.size());
        if (tracker_.context() != 0) contexts_.Add(tracker_.context());
    }
}

std::vector<CaptureStatistics::ThreadCalls> CaptureStatistics::CallsByThread() const {
    std::vector<ThreadCalls> all;
    all.reserve(threads_.order.size());
    // threadCalls_ is indexed by position in threads_.order, so the two pair up element by
    // element.
    for (std::size_t i = 0; i < threads_.order.size(); ++i) all.push_back({threads_.order[i], threadCalls_[i]});
    return all;
}

CaptureStatistics::Spread CaptureStatistics::CallsPerFrameSpread() const {
    Spread spread;
    const Distribution& calls = series_.callCounts();
    if (calls.count() == 0) return spread;
    spread.min = calls.min();
    spread.max = calls.max();
    spread.median = calls.Median();
    return spread;
}

std::vector<CaptureStatistics::Tally> CaptureStatistics::Top(std::size_t n, std::uint64_t Tally::*by) const {
    std::vector<Tally> all;
    all.reserve(functions_.size());
    for (const auto& entry : functions_) all.push_back(entry.second);
    // Larger value first; among equal values, names in ascending order, which keeps the list the
    // same from run to run.
    auto order = [by](const Tally& a, const Tally& b) { return a.*by != b.*by ? a.*by > b.*by : a.name < b.name; };
    // n is clamped to the number of functions, so asking for more than exist returns them all.
    n = std::min(n, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), order);
    all.resize(n);
    return all;
}

std::vector<CaptureStatistics::Tally> CaptureStatistics::TopByCount(std::size_t n) const { return Top(n, &Tally::count); }

std::vector<CaptureStatistics::Tally> CaptureStatistics::TopByBytes(std::size_t n) const { return Top(n, &Tally::bytes); }

}  // namespace kestrel
