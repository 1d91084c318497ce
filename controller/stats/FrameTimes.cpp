/*
 * Turns frame end stamps into frame times from swap to swap. One constructor builds them from a
 * full list of end stamps; the other takes them from a FrameSeries, whose distribution and
 * slowest-frames list were kept as the frames came in.
 */
#include "controller/stats/FrameTimes.h"

#include <algorithm>

#include "controller/stats/FrameSeries.h"

namespace kestrel {

std::int64_t TicksBetween(std::int64_t from, std::int64_t to) {
    // Unsigned, so that a damaged capture's time stamps cannot overflow the difference.
    return to < from ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from));
}

FrameTimes::FrameTimes(const std::vector<std::int64_t>& ends, std::size_t worstListed) {
    if (ends.size() < 2) return;
    std::vector<Frame> all;
    all.reserve(ends.size() - 1);
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const std::int64_t ticks = TicksBetween(ends[i - 1], ends[i]);
        // With n end stamps there are n - 1 timed frames, numbered 2 to n. Index i is frame i + 1.
        all.push_back({i + 1, ticks});
        ticks_.Add(static_cast<std::uint64_t>(ticks));
    }
    const std::size_t listed = std::min(worstListed, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(listed), all.end(),
                      [](const Frame& a, const Frame& b) { return a.ticks != b.ticks ? a.ticks > b.ticks : a.number < b.number; });
    // Only the first worstListed entries are put in order; the rest of `all` is discarded.
    worst_.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(listed));
}

FrameTimes::FrameTimes(const FrameSeries& series, std::size_t worstListed) : ticks_(series.ticks()) {
    for (const FrameSeries::Worst& worst : series.worst()) {
        // The series keeps at most kWorstKept entries, so asking for more lists no more than that.
        if (worst_.size() >= worstListed) break;
        worst_.push_back({worst.number, worst.ticks});
    }
}

std::int64_t FrameTimes::Percentile(unsigned percent) const { return static_cast<std::int64_t>(ticks_.Percentile(percent)); }

}  // namespace kestrel
