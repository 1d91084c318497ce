// The finished frames of a capture, one figure set each (the time stamp of the swap that ended it
// and its calls), kept in memory that does not grow with the capture: every frame's figures while
// there are at most kDetailedFrames, and whatever the length the distributions of frame times and
// calls, the slowest frames with the calls of the frames around them, and frame 1's figures.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "controller/stats/Distribution.h"

namespace kestrel {

class FrameSeries {
public:
    static constexpr std::uint64_t kDetailedFrames = 40000;
    static constexpr std::size_t kWorstKept = 16;
    static constexpr std::size_t kAround = 2;  // frames either side of a slow one whose calls are kept

    struct Worst {
        std::uint64_t number = 0;
        std::int64_t ticks = 0;
        // Calls of frames number - kAround to number + kAround; 0 for frames that do not exist.
        std::array<std::uint64_t, 2 * kAround + 1> calls{};
    };

    // A frame that ended at `end` after `calls` calls.
    void Add(std::int64_t end, std::uint64_t calls);

    std::uint64_t frames() const { return frames_; }
    bool detailed() const { return frames_ <= kDetailedFrames; }
    // Every frame's, frame 1 first, while detailed(); empty beyond.
    const std::vector<std::int64_t>& ends() const { return ends_; }
    const std::vector<std::uint64_t>& calls() const { return calls_; }
    std::int64_t firstEnd() const { return firstEnd_; }
    // Frames 2 on, from swap to swap.
    const Distribution& ticks() const { return ticks_; }
    // Every frame's calls.
    const Distribution& callCounts() const { return callCounts_; }
    // The slowest frames from swap to swap, slowest first and equal ones by number: at most kWorstKept.
    const std::vector<Worst>& worst() const { return worst_; }

private:
    std::uint64_t frames_ = 0;
    std::int64_t firstEnd_ = 0;
    std::int64_t lastEnd_ = 0;
    std::vector<std::int64_t> ends_;
    std::vector<std::uint64_t> calls_;
    Distribution ticks_;
    Distribution callCounts_;
    std::vector<Worst> worst_;
    std::array<std::uint64_t, kAround> recentCalls_{};  // of the frames just before the one added, oldest first
};

}  // namespace kestrel
