// A capture is untrusted input. Crafted captures run through every reading command as a user runs
// them: each says what is wrong and ends with its exit code, never allocates what a size read from
// the file declares beyond what the file holds (the child's peak working set stays within a small
// margin of the same command's on whole captures), and the replay never lets
// the GL read past the client memory the capture holds. A report stays the same size however many
// frames the capture has.
#include <windows.h>

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "CaptureBuilder.h"
#include "tests/support/ChildProcess.h"

namespace kestrel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char folder[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "khc", 0, name);
        path_ = name;
        if (std::FILE* file = std::fopen(name, "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~TempFile() {
        DeleteFileA(path_.c_str());
        DeleteFileA((path_ + ".html").c_str());
        DeleteFileA((path_ + ".json").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Bytes Compressed(const Bytes& stream) {
    Bytes out(ZSTD_compressBound(stream.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), stream.data(), stream.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

constexpr std::uint32_t kDC = 0x5010045, kContext = 0x10000;
constexpr std::uint32_t kFloat = 0x1406, kTriangles = 0x0004, kVertexArray = 0x8074;

// A window's device context with a context made and current on it, cleared to black.
CaptureBuilder Window() {
    CaptureBuilder capture;
    capture.Opening().ThreadSwitch(42, 0);
    const std::int32_t rect[4] = {10, 10, 42, 42};
    capture.Drawable(0x30010, kDC, rect, 0, 1);
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.cColorBits = 32;
    capture.Call("wglSetPixelFormat", Payload().U32(kDC).U32(7).Raw(&format, 40).U32(1));
    capture.Call("wglCreateContext", Payload().U32(kDC).U32(kContext).I32(10).I32(10).I32(42).I32(42).U32(0));
    capture.Call("wglMakeCurrent", Payload().U32(kDC).U32(kContext).U32(1));
    capture.Call("glClearColor", Payload().F32(0).F32(0).F32(0).F32(1));
    return capture.Call("glClear", Payload().U32(0x4000));
}

// What each command is run as, by its name in the table.
struct Command {
    const char* name;
    std::function<std::string(const std::string& quoted, const std::string& path)> words;
};

const Command kCommands[] = {
    {"dump", [](const std::string& q, const std::string&) { return "dump " + q; }},
    {"dump --json", [](const std::string& q, const std::string&) { return "dump --json " + q; }},
    {"dump --chrome-trace",
     [](const std::string& q, const std::string& path) { return "dump " + q + " --chrome-trace \"" + path + ".json\""; }},
    {"stats", [](const std::string& q, const std::string&) { return "stats " + q; }},
    {"report", [](const std::string& q, const std::string& path) { return "report " + q + " --out \"" + path + ".html\""; }},
    {"replay", [](const std::string& q, const std::string&) { return "replay " + q; }},
};
constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

ChildResult RunKestrel(const std::string& words) {
    ChildResult run = RunChild(std::string("\"") + KESTREL_EXE + "\" " + words);
    // Over a hundred runs here: one the system could not start at all (seen once under Wine with a
    // replay running beside it) is tried once more.
    if (!run.started) {
        Sleep(500);
        run = RunChild(std::string("\"") + KESTREL_EXE + "\" " + words);
    }
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run;
}

struct Crafted {
    const char* name;
    Bytes file;
    DWORD exitCodes[kCommandCount];  // dump, --json, --chrome-trace, stats, report, replay
    std::vector<std::string> says;   // in what every command prints
    std::string replaySays;          // in what the replay prints
};

TEST(HostileCaptures, EveryReaderSaysWhatIsWrongWithinBoundedMemory) {
    const std::uint32_t bufferData = CaptureBuilder::ApiId("glBufferDataARB");
    CaptureBuilder start;
    start.Opening().ThreadSwitch(42, 0).Call("glEnable", Payload().U32(0x0B71));
    // The declared record is followed by more than the reader looks ahead, zeros that compress to
    // almost nothing: the file cannot be seen to end before the payload is begun.
    auto declaring = [&](std::uint32_t declared) {
        CaptureBuilder b = start;
        b.RawRecord(bufferData, declared, Bytes(6u << 20, 0));
        return b.bytes();
    };
    Bytes skippable = Compressed(start.bytes());
    for (const std::uint32_t word : {0x184D2A50u, 0xFFFFFFF0u}) skippable.insert(skippable.end(), reinterpret_cast<const std::uint8_t*>(&word), reinterpret_cast<const std::uint8_t*>(&word) + 4);
    skippable.resize(skippable.size() + 16, 0);

    // A multi-draw whose draw count times 4 wraps to 4 in 32 bits, on a context that has the call.
    const CaptureBuilder window = Window();
    CaptureBuilder wrapped = window;
    wrapped.Call("glMultiDrawElementsEXT", Payload().U32(kTriangles).U32(0x2000).U32(0x1403).U32(0x3000).I32(0x40000001).I32(3));

    // The GL would read 300 vertices of 12 bytes from a block of 36: the draw is refused, and so is
    // the draw after it, which has no block at all.
    CaptureBuilder arrays = Window();
    constexpr std::uint32_t kAddress = 0x00C41000;
    arrays.Call("glEnableClientState", Payload().U32(kVertexArray));
    arrays.Call("glVertexPointer", Payload().I32(3).U32(kFloat).I32(0).U32(kAddress));
    arrays.ClientMemory(kAddress, 0, 0, Bytes(36, 0x40));
    arrays.Call("glDrawArrays", Payload().U32(kTriangles).I32(0).I32(300));
    arrays.Call("glDrawArrays", Payload().U32(kTriangles).I32(0).I32(3));
    arrays.Call("wglSwapBuffers", Payload().U32(kDC).U32(1));

    const Crafted cases[] = {
        {"a zstd file of a kilobyte whose record declares 4 GiB", Compressed(declaring(0xFFFFFFF0u)),
         {3, 3, 3, 3, 3, 3}, {"declares 4294967280 payload bytes"}, ""},
        {"a zstd file whose record declares 512 MiB", Compressed(declaring(512u << 20)),
         {3, 3, 3, 3, 3, 3}, {"declares 536870912 payload bytes"}, ""},
        {"a raw file whose record declares 4 GiB", declaring(0xFFFFFFF0u),
         {3, 3, 3, 3, 3, 3}, {"declares 4294967280 payload bytes"}, ""},
        {"a skippable frame that declares 4 GiB", skippable,
         {3, 3, 3, 3, 3, 3}, {"the file ends inside a skippable frame"}, ""},
        {"a multi-draw of 2^30 + 1 draws in 24 bytes", wrapped.bytes(),
         {0, 0, 0, 0, 0, 0}, {}, "not replayed: glMultiDrawElementsEXT x 1 (its counts are cut short)"},
        {"a draw of 300 vertices from a 36-byte block", arrays.bytes(),
         {0, 0, 0, 0, 0, 0}, {},
         "not replayed: glDrawArrays x 2 (its client array set by glVertexPointer at 0xC41000: elements 0 to 299"},
    };
    // What each command takes for its own needs, on the captures without the crafted parts: the
    // largest peak seen, as a short run may end before its peak is sampled.
    std::uint64_t own[kCommandCount] = {};
    for (const Bytes& bytes : {start.bytes(), window.bytes(), arrays.bytes()}) {
        const TempFile whole(bytes);
        for (std::size_t k = 0; k < kCommandCount; ++k) {
            const ChildResult run = RunKestrel(kCommands[k].words("\"" + whole.path() + "\"", whole.path()));
            own[k] = std::max<std::uint64_t>(own[k], run.peakMemory);
        }
    }
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile crafted(c.file);
        for (std::size_t k = 0; k < kCommandCount; ++k) {
            SCOPED_TRACE(kCommands[k].name);
            const ChildResult run = RunKestrel(kCommands[k].words("\"" + crafted.path() + "\"", crafted.path()));
            EXPECT_EQ(run.exitCode, c.exitCodes[k]) << run.output;
            for (const std::string& part : c.says) EXPECT_NE(run.output.find(part), std::string::npos) << part << " in\n" << run.output;
            if (std::string(kCommands[k].name) == "replay" && !c.replaySays.empty()) {
                EXPECT_NE(run.output.find(c.replaySays), std::string::npos) << c.replaySays << " in\n" << run.output;
            }
            // Every real record here is under 1 KiB: whatever the command holds beyond its own
            // needs on the capture without the crafted part must stay far below what was declared.
            std::printf("%-62s %-20s exit %lu, peak %6.1f MiB (%6.1f MiB on whole captures)\n", c.name,
                        kCommands[k].name, static_cast<unsigned long>(run.exitCode), run.peakMemory / 1048576.0,
                        own[k] / 1048576.0);
            ASSERT_GT(own[k], 0u) << "the system tells no working set";
            EXPECT_LT(run.peakMemory, own[k] + (48u << 20))
                << run.peakMemory / (1 << 20) << " MiB at its peak, " << own[k] / (1 << 20) << " MiB on whole captures";
        }
    }
}

// A frame count far beyond what the page charts frame by frame: a capture of 3 times as many frames
// makes a page of about the same size, and the report's memory does not grow with them either.
TEST(HostileCaptures, AReportStaysTheSameSizeHoweverManyFrames) {
    const std::uint32_t swap = CaptureBuilder::ApiId("wglSwapBuffers");
    auto frames = [&](std::uint32_t count) {
        CaptureBuilder b;
        b.Opening().ThreadSwitch(42, kContext);
        for (std::uint32_t i = 0; i < count; ++i) b.At(1000 + 10 * std::int64_t{i} + (i % 97 == 0 ? 40 : 0)).Record(swap, Payload().U32(kDC).U32(1));
        return b.bytes();
    };
    struct Page {
        std::uint64_t bytes = 0;
        std::uint64_t peak = 0;
    };
    auto report = [&](std::uint32_t count) {
        const TempFile capture(frames(count));
        const ChildResult run = RunKestrel("report \"" + capture.path() + "\" --out \"" + capture.path() + ".html\"");
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find("kestrel: " + std::to_string(count) + " frames"), std::string::npos) << run.output;
        Page page;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExA((capture.path() + ".html").c_str(), GetFileExInfoStandard, &data))
            page.bytes = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        page.peak = run.peakMemory;
        return page;
    };
    const Page shorter = report(150000), longer = report(450000);
    std::printf("report of 150,000 frames: a %.2f MB page, peak %.1f MiB; of 450,000 frames: a %.2f MB page, peak %.1f MiB\n",
                shorter.bytes / 1e6, shorter.peak / 1048576.0, longer.bytes / 1e6, longer.peak / 1048576.0);
    ASSERT_GT(shorter.bytes, 0u);
    EXPECT_LT(longer.bytes, shorter.bytes + shorter.bytes / 5) << longer.bytes << " bytes for 450,000 frames, " << shorter.bytes << " for 150,000";
    EXPECT_LT(longer.bytes, 20u << 20);
    ASSERT_GT(shorter.peak, 0u);
    EXPECT_LT(longer.peak, shorter.peak + (10u << 20))
        << longer.peak / (1 << 20) << " MiB at its peak for 450,000 frames, " << shorter.peak / (1 << 20) << " MiB for 150,000";
}

}  // namespace
}  // namespace kestrel::test
