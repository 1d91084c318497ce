/*
 * Adds each record to the frame in progress and closes that frame when the tracker says the record
 * ends one. Frame 1 is kept apart. Later frames are added into bars, and the span of a bar doubles
 * whenever all 2 × kBars bars are taken.
 */
#include "controller/report/FrameChart.h"

#include <algorithm>

#include "controller/report/CallRole.h"
#include "controller/stats/FrameTimes.h"
#include "stream/RecordHeader.h"

namespace kestrel {

void FrameChart::Add(const RecordView& record, const StreamTracker& tracker) {
    if (!started_) {
        started_ = true;
        lastEnd_ = record.timeStamp;
    }
    // The header counts as well as the payload, so every record adds bytes, whether or not it is a
    // call.
    current_.bytes += sizeof(RecordHeader) + std::uint64_t{record.payloadSize};
    if (tracker.isCall()) {
        ++current_.calls;
        if (RoleOfCall(record.id) == CallRole::Draw) ++current_.draws;
    }
    if (!tracker.endsFrame()) return;
    current_.ticks = TicksBetween(lastEnd_, record.timeStamp);
    lastEnd_ = record.timeStamp;
    ++frames_;
    if (frames_ == 1) {
        first_ = current_;
        current_ = Bar{};
        return;
    }
    // Frame 2 goes to bar 0. For example, with span 2, frames 2 and 3 share bar 0, and frame 4
    // gives (4 - 2) / 2 = 1.
    std::uint64_t at = (frames_ - 2) / span_;
    // The bars fold only when a new bar is needed and all 2 × kBars are taken. After the fold, the
    // index (frames_ - 2) / span_ comes out at exactly kBars, the first empty bar.
    if (at == bars_.size() && bars_.size() == 2 * kBars) {
        // Full: each bar takes in its neighbour, and stands for twice as many frames from now on.
        for (std::size_t k = 0; k < kBars; ++k) {
            Bar merged = bars_[2 * k];
            const Bar& next = bars_[2 * k + 1];
            merged.ticks = std::max(merged.ticks, next.ticks);
            merged.calls += next.calls;
            merged.draws += next.draws;
            merged.bytes += next.bytes;
            bars_[k] = merged;
        }
        bars_.resize(kBars);
        span_ *= 2;
        at = (frames_ - 2) / span_;
    }
    if (at == bars_.size()) bars_.emplace_back();
    Bar& bar = bars_[static_cast<std::size_t>(at)];
    bar.ticks = std::max(bar.ticks, current_.ticks);
    bar.calls += current_.calls;
    bar.draws += current_.draws;
    bar.bytes += current_.bytes;
    current_ = Bar{};
}

}  // namespace kestrel
