// What the report charts of each finished frame: its time from the swap before (frame 1: from the
// start of the capture), its calls, its draws and the bytes of its records (calls, their data and
// the stream's records among them). A bar stands for one frame while the frames after frame 1 fit
// 2 × kBars bars; beyond that, for a run of frames, twice as many at each fold: the slowest one's
// time and the run's totals. So the page and the memory stay the same size for any length.
#pragma once
#include <cstdint>
#include <vector>

#include "controller/reading/RecordView.h"
#include "controller/reading/StreamTracker.h"

namespace kestrel {

class FrameChart {
public:
    static constexpr std::size_t kBars = 20000;

    struct Bar {
        std::int64_t ticks = 0;  // the slowest frame's
        std::uint64_t calls = 0;
        std::uint64_t draws = 0;
        std::uint64_t bytes = 0;
    };

    // Each record in order, after the tracker has advanced over it.
    void Add(const RecordView& record, const StreamTracker& tracker);

    std::uint64_t frames() const { return frames_; }  // finished ones
    const Bar& first() const { return first_; }      // frame 1's figures
    // Frames 2 on: bar k stands for frames 2 + k × span() to 2 + (k + 1) × span() - 1 (the last one
    // may stand for fewer).
    std::uint64_t span() const { return span_; }
    const std::vector<Bar>& bars() const { return bars_; }

private:
    Bar current_;
    Bar first_;
    std::vector<Bar> bars_;
    std::uint64_t span_ = 1;
    std::uint64_t frames_ = 0;
    bool started_ = false;
    std::int64_t lastEnd_ = 0;  // the first record's time stamp until frame 1 ends
};

}  // namespace kestrel
