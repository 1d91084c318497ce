/*
 * Builds the report page by writing one JSON object into a generated HTML template at its data
 * mark. Data writes that object: the capture's description and totals, the chart's frames and
 * frame times, the data kinds, threads, contexts, top functions, the stats text, the images and
 * the listed frames. The call lists' JSON, already written, is appended last. Key writes a leading
 * comma, so it serves only for fields after an object's first.
 */
#include "controller/report/ReportPage.h"

#include <algorithm>

#include "controller/stats/FrameTimes.h"
#include "controller/stats/StatsReport.h"
#include "controller/report/PageJson.h"
#include "environment/ApiTypeName.h"
#include "gen/ReportPageTemplate.h"

namespace kestrel {

namespace {
constexpr std::string_view kDataMark = "/*REPORT-DATA*/";

// Writes the values as a JSON array, calling write for each element between the commas; an empty
// vector gives [].
template <class T, class Write>
void Array(TextOutput& out, const std::vector<T>& values, Write write) {
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << ',';
        write(values[i]);
    }
    out << ']';
}

// Each tally becomes [name, count, bytes].
void Tallies(TextOutput& out, const std::vector<CaptureStatistics::Tally>& tallies) {
    Array(out, tallies, [&](const CaptureStatistics::Tally& tally) {
        out << '[';
        PageJsonString(out, tally.name);
        out << ',';
        out.Unsigned(tally.count);
        out << ',';
        out.Unsigned(tally.bytes);
        out << ']';
    });
}

void Key(TextOutput& out, const char* name) { out << ",\"" << name << "\":"; }

// Frame 1, then the chart's bars: one per frame of a short capture, one per run of frames beyond.
void Frames(TextOutput& out, const ReportContent& c) {
    const FrameChart& chart = *c.chart;
    const bool any = chart.frames() > 0;
    // Each figure array holds frame 1 first and then one element per bar. Bars exist only once
    // frame 2 has finished, so with no finished frame the array is [].
    auto figures = [&](const char* name, auto value) {
        out << ",\"" << name << "\":[";
        if (any) value(chart.first());
        for (const FrameChart::Bar& bar : chart.bars()) {
            out << ',';
            value(bar);
        }
        out << ']';
    };
    out << "{\"frames\":";
    out.Unsigned(chart.frames());
    out << ",\"span\":";
    out.Unsigned(chart.span());
    // ticks are signed, as the chart keeps them; the other three figures are counts.
    figures("ticks", [&](const FrameChart::Bar& bar) { out.Signed(bar.ticks); });
    figures("calls", [&](const FrameChart::Bar& bar) { out.Unsigned(bar.calls); });
    figures("draws", [&](const FrameChart::Bar& bar) { out.Unsigned(bar.draws); });
    figures("bytes", [&](const FrameChart::Bar& bar) { out.Unsigned(bar.bytes); });
    out << '}';
    // Built from the whole series and asks for no slowest frames, since only its summary figures
    // are written here.
    const FrameTimes times(c.stats->frameSeries(), 0);
    out << ",\"times\":{\"frames\":";
    out.Unsigned(times.frames());
    out << ",\"median\":";
    out.Double(times.median());
    out << ",\"mean\":";
    out.Double(times.mean());
    out << ",\"p95\":";
    out.Signed(times.Percentile(95));
    out << ",\"p99\":";
    out.Signed(times.Percentile(99));
    out << '}';
}

void Data(TextOutput& out, const ReportContent& c) {
    const CaptureStatistics& stats = *c.stats;
    // The object opens with "capture", so every later field can begin with Key's comma.
    out << "{\"capture\":";
    PageJsonString(out, c.capturePath);
    Key(out, "hz");
    out.Unsigned(c.clock.hz);
    Key(out, "hzGiven");
    out << (c.clock.given ? "true" : "false");
    Key(out, "damage");
    // null marks a capture that was read completely.
    if (c.damage.empty())
        out << "null";
    else
        PageJsonString(out, c.damage);
    Key(out, "system");
    PageJsonString(out, c.description->system());
    Key(out, "apiType");
    // An empty name stands for a capture without an API type record.
    PageJsonString(out, c.description->hasApiType() ? ApiTypeNameOf(c.description->apiType()) : "");
    Key(out, "pointerBits");
    out.Unsigned(c.description->pointerBits());
    Key(out, "recorderVersion");
    PageJsonString(out, c.description->recorderVersion());
    Key(out, "fileBytes");
    out.Unsigned(c.form.fileBytes);
    Key(out, "compressed");
    out << (c.form.compressed ? "true" : "false");
    Key(out, "records");
    out.Unsigned(stats.records());
    Key(out, "calls");
    out.Unsigned(stats.calls());
    Key(out, "bytes");
    out.Unsigned(stats.bytes());
    Key(out, "duration");
    out.Signed(TicksBetween(stats.firstTimeStamp(), stats.lastTimeStamp()));
    Key(out, "afterLastSwap");
    out.Unsigned(stats.callsAfterLastSwap());
    Key(out, "frames");
    Frames(out, c);

    Key(out, "kinds");
    out << '[';
    // One entry per data kind, in DataKind order, each [name, records, bytes].
    for (std::size_t k = 0; k < kDataKinds; ++k) {
        const DataVolume::Share& share = stats.volume()[static_cast<DataKind>(k)];
        out << (k ? ",[" : "[");
        PageJsonString(out, DataVolume::Name(static_cast<DataKind>(k)));
        out << ',';
        out.Unsigned(share.records);
        out << ',';
        out.Unsigned(share.bytes);
        out << ']';
    }
    out << ']';
    std::vector<CaptureStatistics::ThreadCalls> threads = stats.CallsByThread();
    // threadCount is the full number, written before the list is cut.
    Key(out, "threadCount");
    out.Unsigned(threads.size());
    // Only the kListedThreads threads with the most calls are kept, most first. A list no longer
    // than that keeps the order CallsByThread gave.
    if (threads.size() > ReportPage::kListedThreads) {
        std::partial_sort(threads.begin(), threads.begin() + ReportPage::kListedThreads, threads.end(),
                          [](const auto& a, const auto& b) { return a.calls > b.calls; });
        threads.resize(ReportPage::kListedThreads);
    }
    Key(out, "threads");
    Array(out, threads, [&](const CaptureStatistics::ThreadCalls& thread) {
        out << '[';
        out.Unsigned(thread.thread);
        out << ',';
        out.Unsigned(thread.calls);
        out << ']';
    });
    Key(out, "callsWithoutThread");
    out.Unsigned(stats.callsWithoutThread());
    Key(out, "contextCount");
    out.Unsigned(stats.contexts().size());
    Key(out, "contexts");
    // Contexts are cut to the first kListedThreads in the order the statistics hold them, while
    // contextCount keeps the full number.
    const std::vector<std::uint64_t> contexts(
        stats.contexts().begin(), stats.contexts().begin() + static_cast<std::ptrdiff_t>(std::min(stats.contexts().size(), ReportPage::kListedThreads)));
    Array(out, contexts, [&](std::uint64_t context) { out.Unsigned(context); });
    Key(out, "topCount");
    Tallies(out, stats.TopByCount(ReportPage::kTopFunctions));
    Key(out, "topBytes");
    Tallies(out, stats.TopByBytes(ReportPage::kTopFunctions));
    Key(out, "streamRecords");
    Tallies(out, stats.streamRecords());

    // The whole of what `kestrel stats` prints for the capture, as it prints it.
    TextOutput text;
    // The stats text is written into its own buffer, then embedded whole as a single JSON string.
    StatsReport::Write(text, c.capturePath, c.form, stats, ReportPage::kTopFunctions, c.clock);
    Key(out, "statsText");
    PageJsonString(out, text.text());

    Key(out, "images");
    c.images->WriteJson(out, c.pagePath);
    Key(out, "listed");
    out << "{\"why\":";
    PageJsonString(out, c.selection->why());
    out << ",\"frames\":";
    Array(out, c.selection->frames(), [&](std::uint64_t frame) { out.Unsigned(frame); });
    out << ",\"frameCallLimit\":";
    out.Unsigned(FrameSelection::kFrameCallLimit);
    out << ",\"callBudget\":";
    out.Unsigned(FrameSelection::kCallBudget);
    out << '}';
    Key(out, "lists");
    // lists is already JSON from FrameCallLists::Finish, so it is written as is; the brace closes
    // the data object.
    out << c.lists << '}';
}
}  // namespace

void ReportPage::Write(TextOutput& out, const ReportContent& content) {
    // sizeof counts the template array's terminating zero, so one byte is taken off.
    const std::string_view page(kReportPageTemplate, sizeof kReportPageTemplate - 1);
    const std::size_t mark = page.find(kDataMark);
    out << page.substr(0, mark);
    Data(out, content);
    // Without the mark, find gives npos and the whole template is written, followed by the data
    // with nothing after it.
    if (mark != std::string_view::npos) out << page.substr(mark + kDataMark.size());
}

}  // namespace kestrel
