/*
 * Writes a capture's records as a Chrome trace-event JSON document. The constructor opens the
 * document and names track 0 "frames". Each Add turns one record into instants on its thread's
 * track, and at a frame's end into a complete slice on the frames track. Finish closes the
 * document. Timestamps are microseconds after the first record Add sees, so records must arrive in
 * stream order. Finish must be called once at the end, since its brackets are what make the output
 * valid JSON. Call and mapped-write instants stop at callEventLimit, but frames, thread names and
 * left-out notes are still written.
 */
#include "controller/dump/ChromeTraceWriter.h"

#include <cstdio>

#include "gen/ApiDescription.h"
#include "controller/reading/LeftOutNote.h"
#include "stream/MappedWritePayload.h"
#include "stream/RecordHeader.h"

namespace kestrel {

namespace {
constexpr std::uint32_t kFramesTrack = 0;  // no thread of Windows has id 0
}  // namespace

ChromeTraceWriter::ChromeTraceWriter(TextOutput& out, double ticksPerSecond, std::uint64_t callEventLimit)
    : out_(out), ticksPerMicrosecond_(ticksPerSecond > 0 ? ticksPerSecond / 1e6 : 1.0), callEventLimit_(callEventLimit) {
    out_ << "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
    // The first BeginEvent writes no comma, so the metadata event after it opens the array
    // cleanly.
    BeginEvent();
    out_ << R"({"name":"thread_name","ph":"M","pid":1,"tid":0,"args":{"name":"frames"}})";
}

double ChromeTraceWriter::Microseconds(std::int64_t timeStamp) const {
    return static_cast<double>(timeStamp - origin_) / ticksPerMicrosecond_;
}

void ChromeTraceWriter::BeginEvent() {
    // Puts the separating comma before every event but the first, then calls EndLine before the
    // event's text.
    if (!firstEvent_) out_ << ',';
    firstEvent_ = false;
    out_.EndLine();
}

void ChromeTraceWriter::Time(double microseconds) {
    char text[32];
    // Three decimals keep nanosecond resolution, so 2.5 prints as "2.500".
    std::snprintf(text, sizeof text, "%.3f", microseconds);
    out_ << text;
}

void ChromeTraceWriter::Add(const RecordView& record, const StreamTracker& tracker) {
    // The first record Add sees, of any kind, sets the origin of every timestamp.
    if (!started_) {
        started_ = true;
        origin_ = record.timeStamp;
    }
    // Of the stream's own records, the end of a single-buffered window's frame shows, and the bytes
    // written into persistent mappings on the thread that made them reach the GL.
    const bool mappedWrite = record.id == kMappedWriteRecord;
    const bool leftOut = record.id == kLeftOutRecord;
    // Any other stream record leaves no event and does not move last_.
    if (record.id < kFirstApiId && !tracker.endsFrame() && !mappedWrite && !leftOut) return;
    const double at = Microseconds(record.timeStamp);
    last_ = at;
    // A record whose thread is not yet known goes to track 1.
    const std::uint32_t thread = tracker.hasThread() ? tracker.thread() : 1;
    if (mappedWrite) {
        // Mapped writes spend the same event budget as calls.
        if (callEvents_ >= callEventLimit_) return;
        ++callEvents_;
        NameThread(thread);
        BeginEvent();
        out_ << R"({"name":"mapped write","cat":"mapped","ph":"i","s":"t","pid":1,"tid":)";
        out_.Unsigned(thread);
        out_ << ",\"ts\":";
        Time(at);
        out_ << ",\"args\":{\"buffer\":";
        out_.Unsigned(record.U32(0));
        out_ << ",\"runs\":";
        out_.Unsigned(record.U32(4));
        out_ << ",\"bytes\":";
        // The bytes shown are the payload after the head and its run table, or 0 when the payload
        // is shorter than the table it declares.
        const std::uint64_t head = sizeof(MappedWriteHead) + std::uint64_t{record.U32(4)} * sizeof(MappedWriteRun);
        out_.Unsigned(record.payloadSize > head ? record.payloadSize - head : 0);
        out_ << "}}";
        return;
    }
    if (leftOut) {
        // Always shown, past the call limit too: the capture lacks data here.
        LeftOutNote note;
        if (!ReadLeftOut(record.data, record.kept, note)) return;
        NameThread(thread);
        BeginEvent();
        out_ << R"({"name":"left out","cat":"incomplete","ph":"i","s":"t","pid":1,"tid":)";
        out_.Unsigned(thread);
        out_ << ",\"ts\":";
        Time(at);
        out_ << ",\"args\":{\"what\":\"" << DescribeLeftOut(note) << "\"}}";
        return;
    }
    // Only a frame-ending stream record reaches this line.
    if (record.id < kFirstApiId) return FrameSlice(at);
    NameThread(thread);
    // calls_ counts every call, past the limit too, so Finish can state the cap against the total.
    ++calls_;
    ++callsInFrame_;
    if (callEvents_ < callEventLimit_) {
        ++callEvents_;
        const description::ApiDescription* api = description::FindApi(record.id);
        BeginEvent();
        out_ << "{\"name\":\"" << (tracker.alias() ? tracker.alias()->name : api ? api->name : "unknown API id")
             << R"(","cat":"call","ph":"i","s":"t","pid":1,"tid":)";
        out_.Unsigned(thread);
        out_ << ",\"ts\":";
        Time(at);
        out_ << '}';
    }
    // The call's instant comes before the slice it ends, and the call counts toward that frame.
    if (tracker.endsFrame()) FrameSlice(at);
}

void ChromeTraceWriter::NameThread(std::uint32_t thread) {
    // Each thread id gets one name event, written on the first record that uses it.
    if (!threads_.insert(thread).second) return;
    BeginEvent();
    out_ << R"({"name":"thread_name","ph":"M","pid":1,"tid":)";
    out_.Unsigned(thread);
    out_ << R"(,"args":{"name":"thread )";
    out_.Unsigned(thread);
    out_ << "\"}}";
}

void ChromeTraceWriter::FrameSlice(double at) {
    ++frames_;
    BeginEvent();
    out_ << "{\"name\":\"frame ";
    out_.Unsigned(frames_);
    out_ << R"(","cat":"frame","ph":"X","pid":1,"tid":)";
    out_.Unsigned(kFramesTrack);
    out_ << ",\"ts\":";
    Time(frameStart_);
    out_ << ",\"dur\":";
    Time(at - frameStart_);
    out_ << ",\"args\":{\"calls\":";
    out_.Unsigned(callsInFrame_);
    out_ << "}}";
    // The next frame starts where this one ended, so the slices tile the timeline.
    frameStart_ = at;
    callsInFrame_ = 0;
}

void ChromeTraceWriter::Finish() {
    // The note is global and sits at the time of the last record that passed the filter.
    if (capped()) {
        BeginEvent();
        out_ << R"({"name":"call events capped at )";
        out_.Unsigned(callEventLimit_);
        out_ << " of ";
        out_.Unsigned(calls_);
        out_ << R"(; frames and threads are whole","ph":"i","s":"g","pid":1,"tid":0,"ts":)";
        Time(last_);
        out_ << '}';
    }
    out_ << "]}";
    out_.EndLine();
}

}  // namespace kestrel
