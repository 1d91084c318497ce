// kestrel report: a capture as one HTML page to look at.
#include <algorithm>
#include <cstdio>

#include "controller/Commands.h"
#include "controller/reading/CaptureFileReader.h"
#include "controller/reading/ReadingCommand.h"
#include "controller/reading/TextOutput.h"
#include "controller/report/CaptureDescription.h"
#include "controller/report/FrameCallLists.h"
#include "controller/report/FrameImageSet.h"
#include "controller/report/FrameChart.h"
#include "controller/report/FrameSelection.h"
#include "controller/report/ReportOptions.h"
#include "controller/report/ReportPage.h"
#include "controller/stats/CaptureStatistics.h"

namespace kestrel {

namespace {
// The statistics read thread switches, alias markers and make-current calls (64 bytes cover them);
// the opening records need more.
constexpr std::uint32_t kFirstPassBytes = std::max<std::uint32_t>(64, CaptureDescription::kPayloadNeeded);

// Gives empty text for a completely read capture, which the page shows as no damage. For a
// compressed capture, the total is named as "its record stream" instead of the file size.
std::string Damage(const CaptureFileReader& reader) {
    if (reader.Complete()) return {};
    return "The capture is damaged: it was read up to byte " + std::to_string(reader.stopOffset()) + " of " +
           (reader.compressed() ? "its record stream" : std::to_string(reader.fileSize())) + ", after " +
           std::to_string(reader.recordsRead()) + " whole records (" + reader.stopReason() +
           "). Everything on this page comes from those records.";
}
}  // namespace

int RunReport(const std::vector<std::string>& words) {
    ReportOptions options;
    CaptureFileReader reader;
    // A value from StartReading ends the command with that exit code; otherwise options and reader
    // are ready to read.
    if (const std::optional<int> ended = StartReading("report", words, options, reader)) return *ended;

    // First the whole capture: its figures and each frame's.
    reader.SetPayloadLimit(kFirstPassBytes);
    CaptureStatistics stats;
    CaptureDescription description;
    FrameChart chart;
    StreamTracker tracker;
    CaptureRecord record;
    // The tracker advances before the chart sees the record, because FrameChart::Add asks it
    // whether this record is a call or ends a frame.
    while (reader.Next(record)) {
        const RecordView view = RecordView::Of(record);
        stats.Add(view);
        description.Add(view);
        tracker.Advance(view);
        chart.Add(view, tracker);
    }
    // Choosing waits for the whole first pass, because the slowest frames and the budget depend on
    // every frame's figures.
    const FrameSelection selection =
        FrameSelection::Choose(stats.frameSeries(), options.framesGiven, options.firstFrame, options.lastFrame);

    // Then the calls of the frames listed, from a second reading that ends after the last of them.
    FrameCallLists lists(selection.frames(), FrameSelection::kFrameCallLimit);
    // With no frames to list, the second reading is skipped; Finish still gives the lists' JSON
    // below.
    if (!selection.frames().empty()) {
        // A second reader is used because the first one has already reached its end. Its payload
        // limit is what the lists need rather than kFirstPassBytes.
        CaptureFileReader again;
        std::string error;
        if (!again.Open(options.path, error)) {
            ReportError("report", error);
            return kExitCannotOpen;
        }
        again.SetPayloadLimit(FrameCallLists::PayloadNeeded());
        // Add turns false once the records pass the last listed frame, so the second reading stops
        // there instead of at the end of the file.
        while (again.Next(record) && lists.Add(RecordView::Of(record))) {
        }
    }

    const std::string pagePath = options.OutputPath();
    FrameImageSet images;
    images.Find(options.path, options.images);
    // Calls after the last swap make one more, unfinished, frame, so its image is kept too: frames
    // + 1.
    images.KeepUpTo(stats.frames() + (stats.callsAfterLastSwap() ? 1 : 0));
    ReportContent content;
    content.capturePath = options.path;
    content.pagePath = pagePath;
    content.form = reader.form();
    content.clock = CounterClock::Of(options.clockHz);
    content.damage = Damage(reader);
    content.stats = &stats;
    content.description = &description;
    content.chart = &chart;
    content.images = &images;
    content.selection = &selection;
    content.lists = lists.Finish();
    TextOutput page;
    ReportPage::Write(page, content);

    // Binary mode writes the page's bytes unchanged. A failed open, a short write or a failed
    // close all fail the command, and fclose runs only after a successful open.
    std::FILE* file = std::fopen(pagePath.c_str(), "wb");
    const bool written = file && std::fwrite(page.text().data(), 1, page.text().size(), file) == page.text().size();
    if (!file || std::fclose(file) != 0 || !written) {
        ReportError("report", "cannot write " + pagePath);
        return kExitCannotOpen;
    }
    std::printf("kestrel: %llu frames, %zu frame images, calls of %zu frames listed (%s), %.1f MB -> %s\n",
                static_cast<unsigned long long>(stats.frames()), images.count(), selection.frames().size(),
                selection.why().c_str(), static_cast<double>(page.text().size()) / 1e6, pagePath.c_str());
    if (images.count() == 0) std::printf("kestrel: frame images: %s\n", images.note().c_str());
    // The exit code comes from the first, complete reading, so damage is judged on the whole
    // capture.
    return FinishReading("report", options.path, reader);
}

}  // namespace kestrel
