/*
 * Takes one finished frame per Add call, in frame order. Each call updates the distributions of
 * frame times and calls, keeps the full per-frame lists only up to kDetailedFrames, and keeps the
 * list of slowest frames, where each entry's surrounding calls come from recentCalls_ for earlier
 * frames and are filled in by later Adds for later ones.
 */
#include "controller/stats/FrameSeries.h"

#include <algorithm>

#include "controller/stats/FrameTimes.h"

namespace kestrel {

void FrameSeries::Add(std::int64_t end, std::uint64_t calls) {
    ++frames_;
    const std::uint64_t number = frames_;
    if (number == 1) firstEnd_ = end;
    callCounts_.Add(calls);
    // The first frame past kDetailedFrames frees both lists; the empty() test makes that happen
    // once, and after it nothing is stored again.
    if (frames_ <= kDetailedFrames) {
        ends_.push_back(end);
        calls_.push_back(calls);
    } else if (!ends_.empty()) {
        std::vector<std::int64_t>().swap(ends_);
        std::vector<std::uint64_t>().swap(calls_);
    }
    // The frames after a slow one get their calls noted as they come.
    for (Worst& worst : worst_)
        if (number > worst.number && number - worst.number <= kAround) worst.calls[kAround + (number - worst.number)] = calls;
    if (number > 1) {
        const std::int64_t ticks = TicksBetween(lastEnd_, end);
        ticks_.Add(static_cast<std::uint64_t>(ticks));
        // Slowest first, equal times by number: a later frame takes a place only when strictly slower.
        if (worst_.size() < kWorstKept || ticks > worst_.back().ticks) {
            Worst entry;
            entry.number = number;
            entry.ticks = ticks;
            for (std::size_t k = 0; k < kAround; ++k)
                if (number > kAround - k) entry.calls[k] = recentCalls_[k];
            entry.calls[kAround] = calls;
            const auto at = std::upper_bound(worst_.begin(), worst_.end(), entry,
                                             [](const Worst& a, const Worst& b) { return a.ticks > b.ticks; });
            worst_.insert(at, entry);
            // Past kWorstKept, the quickest entry, which is the last, is dropped.
            if (worst_.size() > kWorstKept) worst_.pop_back();
        }
    }
    lastEnd_ = end;
    // The window shifts one place so that it holds the frames just before the next Add.
    for (std::size_t k = 0; k + 1 < kAround; ++k) recentCalls_[k] = recentCalls_[k + 1];
    recentCalls_[kAround - 1] = calls;
}

}  // namespace kestrel
