/*
 * Picks the frames whose calls the report lists, within kCallBudget calls and kFrameLimit frames
 * in all. Each frame costs its calls, capped at kFrameCallLimit. A range that was asked for is
 * taken from its first frame until a limit is reached. Otherwise every frame is taken when all of
 * them fit; if not, windows of kWindow frames either side of the slowest frames are added until
 * the next window would exceed the budget. The FrameSeries overload hands a detailed series to the
 * vector overload; a long series instead uses the calls kept around each worst frame. Each path
 * also sets why_, the sentence the page shows.
 */
#include "controller/report/FrameSelection.h"

#include <algorithm>
#include <set>

#include "controller/stats/FrameSeries.h"
#include "controller/stats/FrameTimes.h"

namespace kestrel {

namespace {
// Groups digits in thousands: a comma goes before each digit whose remaining count, including
// itself, is a multiple of three. For example, 1234567 gives commas before the "2" (6 remain) and
// the "5" (3 remain), making "1,234,567".
std::string Number(std::uint64_t value) {
    std::string digits = std::to_string(value), grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}
}  // namespace

FrameSelection FrameSelection::Choose(const std::vector<std::uint64_t>& callsPerFrame,
                                      const std::vector<std::int64_t>& frameEnds, bool rangeGiven, std::uint64_t first,
                                      std::uint64_t last) {
    FrameSelection selection;
    const std::uint64_t count = callsPerFrame.size();
    // callsPerFrame holds frame 1 at index 0, so a frame number is looked up one below itself.
    auto cost = [&](std::uint64_t frame) { return std::min(callsPerFrame[frame - 1], kFrameCallLimit); };
    std::uint64_t spent = 0;
    const std::string budget = " (the lists stop at " + Number(kCallBudget) + " calls in all)";

    if (rangeGiven) {
        std::uint64_t frame = first;
        for (; frame <= std::min(last, count); ++frame) {
            // The first frame in range is always taken, even if alone it exceeds the budget. After
            // it, the loop stops at the first frame that would pass the call budget or the frame
            // limit.
            if ((spent + cost(frame) > kCallBudget || selection.frames_.size() >= kFrameLimit) && !selection.frames_.empty())
                break;
            spent += cost(frame);
            selection.frames_.push_back(frame);
        }
        // A last of UINT64_MAX is the open range and reads "frames A on"; a single frame reads
        // "frames A".
        const std::string asked = "frames " + Number(first) + (last == first ? "" : last == UINT64_MAX ? " on" : " to " + Number(last));
        // When the loop stopped early, frame is the first frame left out, so the text names first
        // to frame - 1.
        if (selection.frames_.empty())
            selection.why_ = "none: the capture has " + Number(count) + " frames and " + asked + " were asked for";
        else if (frame <= std::min(last, count))
            selection.why_ = "frames " + Number(first) + " to " + Number(frame - 1) + " of the " + asked + " asked for" + budget;
        else
            selection.why_ = asked + ", as asked";
        return selection;
    }

    std::uint64_t all = 0;
    for (std::uint64_t frame = 1; frame <= count; ++frame) all += cost(frame);
    // Both limits must hold: many frames with few calls each still fall through to the slow-frame
    // choice.
    if (all <= kCallBudget && count <= kFrameLimit) {
        for (std::uint64_t frame = 1; frame <= count; ++frame) selection.frames_.push_back(frame);
        selection.why_ = "every frame";
        return selection;
    }
    // The slowest frames are tried in the order worst() gives them.
    const FrameTimes times(frameEnds, kSlowFrames);
    std::set<std::uint64_t> chosen;
    std::string slow;
    for (const FrameTimes::Frame& worst : times.worst()) {
        std::set<std::uint64_t> around;
        std::uint64_t extra = 0;
        // The window is clamped to frames 1 to count. For example, a worst frame 1 with kWindow 2
        // gives frames 1 to 3. Frames chosen by an earlier window add no cost again.
        for (std::uint64_t frame = worst.number > kWindow ? worst.number - kWindow : 1;
             frame <= std::min(count, worst.number + kWindow); ++frame)
            if (!chosen.count(frame) && around.insert(frame).second) extra += cost(frame);
        // The first window that does not fit ends the search, and later, cheaper windows are not
        // tried. If even the first one does not fit, nothing is listed.
        if (spent + extra > kCallBudget) break;
        spent += extra;
        chosen.insert(around.begin(), around.end());
        slow += (slow.empty() ? "" : ", ") + Number(worst.number);
    }
    selection.frames_.assign(chosen.begin(), chosen.end());
    selection.why_ = selection.frames_.empty()
                         ? "none: even the slowest frame has more calls than a page can list" + budget
                         : "the slowest frames (" + slow + ") with " + std::to_string(kWindow) + " frames either side";
    return selection;
}

FrameSelection FrameSelection::Choose(const FrameSeries& series, bool rangeGiven, std::uint64_t first,
                                      std::uint64_t last) {
    if (series.detailed()) return Choose(series.calls(), series.ends(), rangeGiven, first, last);
    FrameSelection selection;
    const std::uint64_t count = series.frames();
    if (rangeGiven) {
        // The frames' calls are not kept for a capture this long: the lists stop where their budget does.
        const std::uint64_t to = std::min({last, count, first + kFrameLimit - 1});
        for (std::uint64_t frame = first; frame <= to; ++frame) selection.frames_.push_back(frame);
        const std::string asked = "frames " + Number(first) + (last == first ? "" : last == UINT64_MAX ? " on" : " to " + Number(last));
        if (selection.frames_.empty())
            selection.why_ = "none: the capture has " + Number(count) + " frames and " + asked + " were asked for";
        else
            selection.why_ = "frames " + Number(first) + " on of the " + asked + " asked for, as far as the lists go (at most " +
                             Number(kFrameLimit) + " frames and " + Number(kCallBudget) + " calls)";
        return selection;
    }
    std::set<std::uint64_t> chosen;
    std::string slow;
    std::uint64_t spent = 0;
    for (std::size_t k = 0; k < series.worst().size() && k < kSlowFrames; ++k) {
        const FrameSeries::Worst& worst = series.worst()[k];
        std::set<std::uint64_t> around;
        std::uint64_t extra = 0;
        for (std::uint64_t frame = worst.number > kWindow ? worst.number - kWindow : 1;
             frame <= std::min(count, worst.number + kWindow); ++frame) {
            if (chosen.count(frame) || !around.insert(frame).second) continue;
            // worst.calls starts at frame worst.number - kAround, so a frame's index is its
            // distance from that start. The static_assert kWindow <= kAround keeps every window
            // frame inside it.
            const std::size_t at = static_cast<std::size_t>(frame + FrameSeries::kAround - worst.number);
            extra += std::min(worst.calls[at], kFrameCallLimit);
        }
        if (spent + extra > kCallBudget) break;
        spent += extra;
        chosen.insert(around.begin(), around.end());
        slow += (slow.empty() ? "" : ", ") + Number(worst.number);
    }
    selection.frames_.assign(chosen.begin(), chosen.end());
    selection.why_ = selection.frames_.empty()
                         ? "none: even the slowest frame has more calls than a page can list (the lists stop at " +
                               Number(kCallBudget) + " calls in all)"
                         : "the slowest frames (" + slow + ") with " + std::to_string(kWindow) + " frames either side";
    return selection;
}

}  // namespace kestrel
