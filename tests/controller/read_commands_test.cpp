// kestrel dump and kestrel stats as a user runs them: what they print, their one-line errors and
// their exit codes, for whole, damaged and missing capture files and for bad options.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CaptureBuilder.h"
#include "tests/support/ChildProcess.h"

namespace kestrel::test {
namespace {

// Writes the given bytes to a new temporary file and deletes it when the object goes out of scope.
// Cases pass path() to kestrel as the capture to read.
class TempCapture {
public:
    explicit TempCapture(const std::vector<std::uint8_t>& bytes) {
        char folder[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // With 0 as the unique number, GetTempFileNameA creates the file itself, so an empty
        // vector still leaves a zero-length file for the empty-file case.
        GetTempFileNameA(folder, "kcd", 0, name);
        path_ = name;
        std::FILE* file = std::fopen(name, "wb");
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    // DeleteFileA's result is ignored, so a file already removed does not fail the test.
    ~TempCapture() { DeleteFileA(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Counts newline characters only, so output "a\nb" counts as 1 line: a last line with no newline
// is not counted.
std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// One run of kestrel: the argument string after the executable, the exit code it must give, and
// text that must appear in what it prints.
struct CommandCase {
    const char* name;
    std::string arguments;
    DWORD exitCode;
    // Each part is looked for on its own anywhere in the output, so their order is not checked.
    std::vector<std::string> says;  // parts of what it prints
    std::size_t lines;              // lines printed; 0 for any number
};

// Each case run as a user runs it: its exit code, what it prints, and how many lines where that counts.
template <std::size_t N>
void ExpectRuns(const CommandCase (&cases)[N]) {
    // The executable path is quoted so that a path with spaces stays one argument. Each case's
    // arguments quote their own file paths for the same reason.
    const std::string kestrel = std::string("\"") + KESTREL_EXE + "\" ";
    for (const CommandCase& c : cases) {
        // Labels every failure below with the case's name, since all cases share these lines.
        SCOPED_TRACE(c.name);
        const ChildResult run = RunChild(kestrel + c.arguments);
        // An ASSERT here returns from ExpectRuns, so the cases after a run that did not start or
        // timed out are not run.
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        // Streaming the output into each failure shows kestrel's own message beside the wrong exit
        // code or missing text.
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& part : c.says) EXPECT_NE(run.output.find(part), std::string::npos) << part << " in\n" << run.output;
        if (c.lines) {
            EXPECT_EQ(Lines(run.output), c.lines) << run.output;
        }
    }
}

TEST(ReadCommands, PrintWhatTheyReadAndExitWithTheirCode) {
    CaptureBuilder b;
    b.Opening().ThreadSwitch(36, 0x10000).Call("glEnable", Payload().U32(0x0B71));
    b.Call("glClear", Payload().U32(0x4100)).Call("wglSwapBuffers", Payload().U32(0xD1).U32(1)).Call("glFinish");
    const TempCapture whole(b.bytes());
    std::vector<std::uint8_t> cut = b.bytes();
    // Keeps the first seven records whole and three bytes of the eighth. If the eighth record
    // started at byte 200, the file would be 203 bytes, and the readers must report "stopped at
    // byte 200 of 203 after 7 records".
    cut.resize(static_cast<std::size_t>(b.recordStarts()[7] + 3));
    const TempCapture truncated(cut);
    // A zero-length file, which readers must reject as not a capture rather than as truncated.
    const TempCapture empty({});
    const std::string stop = "stopped at byte " + std::to_string(b.recordStarts()[7]) + " of " + std::to_string(cut.size()) +
                             " after 7 records: truncated";
    const std::string quoted = "\"" + whole.path() + "\"";
    // Where report writes its HTML pages; the test deletes them after the runs.
    const std::string page = whole.path() + ".html", cutPage = truncated.path() + ".html";

    // The exit codes the cases expect: 0 for a run that succeeded, 1 for a file that cannot be
    // opened, 2 for bad options or none, and 3 for a capture that stops part-way, even when some
    // output was printed first.
    const CommandCase cases[] = {
        {"dump", "dump " + quoted, 0, {"glEnable(GL_DEPTH_TEST)", "glClear(0x4100)", "wglSwapBuffers(0xD1) = 1"}, 9},
        {"dump of frame 2", "dump " + quoted + " --frames 2", 0, {"glFinish()"}, 1},
        {"dump by name", "dump --grep=glClear " + quoted, 0, {"glClear(0x4100)"}, 1},
        {"stats", "stats " + quoted, 0, {"records      9 (4 calls, 5 stream records)", "frames       1; calls per frame: min 3"}, 0},
        {"dump of a truncated capture", "dump \"" + truncated.path() + "\"", 3, {"glClear(0x4100)", "kestrel dump: ", stop}, 8},
        // Frame 1 runs from the first record to the swap, 7 records later, 10 ticks apart.
        {"stats with a clock rate", "stats " + quoted + " --clock-hz 1000", 0, {"duration     0.080 s at 1000 ticks/s (--clock-hz)", "first frame  70.000 ms from the start"}, 0},
        {"stats help", "help stats", 0, {"usage: kestrel stats FILE", "--clock-hz"}, 0},
        {"stats of a truncated capture", "stats \"" + truncated.path() + "\"", 3, {"records      7 (2 calls", stop}, 0},
        {"dump of an empty file", "dump \"" + empty.path() + "\"", 3, {"not a capture: the file is empty"}, 1},
        {"dump of a missing file", "dump Z:\\no\\such.kcap", 1, {"kestrel dump: cannot open Z:\\no\\such.kcap"}, 1},
        {"stats of a missing file", "stats Z:\\no\\such.kcap", 1, {"kestrel stats: cannot open Z:\\no\\such.kcap"}, 1},
        {"unknown option", "dump " + quoted + " --colour", 2, {"kestrel dump: unknown option --colour"}, 1},
        {"no file", "dump", 2, {"kestrel dump: no capture file given"}, 1},
        {"frames the wrong way round", "dump " + quoted + " --frames 3-1", 2, {"--frames takes"}, 1},
        {"a top of nothing", "stats " + quoted + " --top 0", 2, {"kestrel stats: --top takes"}, 1},
        {"dump help", "dump --help", 0, {"usage: kestrel dump FILE"}, 0},
        // The capture began with the context already current, so its calls have none to replay on.
        {"replay", "replay " + quoted, 0, {"replayed 1 calls, 3 not replayed", "not replayed: glClear x 1 (made with no context current)"}, 0},
        {"replay of a truncated capture", "replay \"" + truncated.path() + "\"", 3, {"kestrel replay: ", stop, "replayed up to the end of frame 0"}, 0},
        {"replay of a missing file", "replay Z:\\no\\such.kcap", 1, {"kestrel replay: cannot open Z:\\no\\such.kcap"}, 1},
        {"replay loops of nothing", "replay " + quoted + " --loop 0", 2, {"kestrel replay: --loop takes"}, 1},
        {"replay help", "help replay", 0, {"usage: kestrel replay FILE", "--check-errors"}, 0},
        {"report", "report " + quoted + " --out \"" + page + "\"", 0, {"kestrel: 1 frames, ", "calls of 1 frames listed (every frame)", page}, 0},
        {"report of a truncated capture", "report \"" + truncated.path() + "\" --out \"" + cutPage + "\"", 3, {"kestrel report: ", stop}, 0},
        {"report help", "help report", 0, {"usage: kestrel report FILE", "--frames A-B"}, 0},
        {"report of frames the wrong way round", "report " + quoted + " --frames 3-1", 2, {"kestrel report: --frames takes"}, 1},
    };
    ExpectRuns(cases);
    // DeleteFileA succeeds only if the file exists, so these lines check that each report wrote
    // its page, the damaged capture's included.
    EXPECT_TRUE(DeleteFileA(page.c_str())) << "the report wrote no page";
    EXPECT_TRUE(DeleteFileA(cutPage.c_str())) << "a damaged capture's page is written too";
}

// Which Kestrel wrote a capture is said by stats; one written by a newer Kestrel is said to be so in
// words by every reader: one of a newer major format is not read (exit code 5), one of a newer minor
// format is, with a note that records unknown here are passed over.
TEST(ReadCommands, TheWritersVersionIsShownAndANewerFormatSaidInWords) {
    CaptureBuilder b;
    b.Opening().ThreadSwitch(36, 0).Call("glFinish");
    // Makes a copy of the capture with a different 32-bit format field. Judging by the messages
    // expected below, the high 16 bits are the major number and the low 16 bits the minor:
    // 0x00020000 is 2.0 and 0x00010003 is 1.3.
    auto withFormat = [&](std::uint32_t version) {
        std::vector<std::uint8_t> bytes = b.bytes();
        // The copy is a plain byte copy, so the field is written in the machine's byte order,
        // little-endian on Windows.
        std::memcpy(bytes.data() + 16, &version, 4);  // the first record's payload, after its 16-byte header
        return bytes;
    };
    const TempCapture current(b.bytes()), major(withFormat(0x00020000)), minor(withFormat(0x00010003));
    const std::string newer = "written by a newer Kestrel (capture format 2.0, newer than this kestrel's 1.2), which this "
                              "kestrel cannot read";
    const std::string page = major.path() + ".html";
    const CommandCase cases[] = {
        {"stats", "stats \"" + current.path() + "\"", 0, {"recorder     Kestrel 1.6.1, capture format 1.2"}, 0},
        {"dump", "dump \"" + current.path() + "\"", 0, {"recorder version 0x01060100 (Kestrel 1.6.1)"}, 0},
        {"dump of a newer major format", "dump \"" + major.path() + "\"", 5, {"kestrel dump: ", newer}, 1},
        {"stats of a newer major format", "stats \"" + major.path() + "\"", 5, {"kestrel stats: ", newer}, 0},
        {"replay of a newer major format", "replay \"" + major.path() + "\"", 5, {"kestrel replay: ", newer}, 0},
        {"report of a newer major format", "report \"" + major.path() + "\" --out \"" + page + "\"", 5, {"kestrel report: ", newer}, 0},
        {"dump of a newer minor format", "dump \"" + minor.path() + "\"", 0,
         {"glFinish()", "written by a newer Kestrel (capture format 1.3, newer than this kestrel's 1.2): the records this "
                        "kestrel does not know are passed over"},
         0},
    };
    ExpectRuns(cases);
    // The result is not checked, because a capture of a newer major format is not read and the
    // page may never have been written.
    DeleteFileA(page.c_str());
}

// Data the capture lacks is shown by every reader, where it was left out: the dump's line and JSON
// object, a mark on the trace, a line of the statistics and of the replay's summary.
TEST(ReadCommands, EveryReaderSaysWhereTheCaptureLacksData) {
    CaptureBuilder b(64);
    b.Opening().ThreadSwitch(36, 0);
    // A record with id 124 whose payload is 4 + 4 + 4 + 8 + 8 = 28 bytes, as the JSON's "bytes":28
    // expects. Its last field, 0xC0000000, is the 3221225472 bytes named in the block message.
    b.Record(124, Payload().U32(1).U32(CaptureBuilder::ApiId("glBufferDataARB")).U32(0).U64(0).U64(0xC0000000));
    b.Call("glBufferDataARB", Payload().U32(0x8892).U64(0xC0000000).U64(0x7F0000).U32(0x88E4));
    // Object 7, offset 0x100000000 = 4294967296 and size 0x10000 = 65536 bytes: the figures the
    // mapping message below is built from.
    b.Record(124, Payload().U32(3).U32(CaptureBuilder::ApiId("glMapBufferRange")).U32(7).U64(0x100000000).U64(0x10000));
    b.Call("wglSwapBuffers", Payload().U64(0xD1).U32(1));
    const TempCapture capture(b.bytes());
    const std::string kestrel = std::string("\"") + KESTREL_EXE + "\" ";
    const std::string quoted = "\"" + capture.path() + "\"", trace = capture.path() + ".trace.json";
    // The expected messages give these numbers in decimal, matching the hexadecimal fields written
    // above.
    const std::string block = "data block too large for a record: glBufferDataARB, 3221225472 bytes";
    const std::string mapping = "persistent mapping beyond 4 GiB, writes not recorded: glMapBufferRange, buffer 7, "
                                "65536 bytes at offset 4294967296";
    const CommandCase cases[] = {
        {"dump", "dump " + quoted, 0, {"left out: " + block, "left out: " + mapping}, 0},
        {"dump --json", "dump --json " + quoted, 0,
         {R"("record":"left out","id":124,"bytes":28,"kind":"data block too large for a record","call":"glBufferDataARB","object":0,"offset":0,"left_out_bytes":3221225472})",
          R"("call":"glMapBufferRange","object":7,"offset":4294967296,"left_out_bytes":65536})"},
         0},
        {"stats", "stats " + quoted, 0, {"incomplete   2 places lack data (first: " + block + ")"}, 0},
        {"replay", "replay " + quoted, 0, {"the capture is incomplete: 2 places lack data", "left out: frame 1: " + block}, 0},
    };
    ExpectRuns(cases);
    // The trace goes to a file, not to the output, so it is run on its own and the file is read
    // back.
    const ChildResult traced = RunChild(kestrel + "dump " + quoted + " --chrome-trace \"" + trace + "\"");
    ASSERT_TRUE(traced.started);
    EXPECT_EQ(traced.exitCode, 0u) << traced.output;
    std::string json;
    // If the trace file cannot be opened, json stays empty and both checks below fail, printing
    // it.
    if (std::FILE* file = std::fopen(trace.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) json.append(chunk, got);
        std::fclose(file);
    }
    // The file is deleted before the checks, so it is gone whether they pass or not.
    DeleteFileA(trace.c_str());
    // The trace must carry an event named "left out" in the "incomplete" category, and the
    // mapping's full description, offset beyond 4 GiB included.
    EXPECT_NE(json.find(R"("name":"left out","cat":"incomplete")"), std::string::npos) << json;
    EXPECT_NE(json.find(mapping), std::string::npos) << json;
}

}  // namespace
}  // namespace kestrel::test
