// kestrel stats: the figures of a capture and the report that shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "CaptureBuilder.h"
#include "ReadBack.h"
#include "controller/capture/StreamCounter.h"
#include "controller/reading/ZstdLevelNote.h"
#include "controller/stats/FrameSeries.h"
#include "controller/stats/FrameTimes.h"
#include "controller/stats/StatsOptions.h"
#include "controller/stats/StatsReport.h"
#include "controller/reading/TextOutput.h"
#include "gen/ApiTable.h"
#include "stream/StreamRecordId.h"

namespace kestrel::test {
namespace {

// Two threads and three contexts over three frames of 3, 7 and 5 calls, then 2 calls after the
// last swap.
CaptureBuilder TwoThreads() {
    CaptureBuilder b;
    // Thread 10 starts on context 0x100, which becomes the first entry of contexts().
    b.Opening().ThreadSwitch(10, 0x100);
    // This bind's last word is 1, so context 0x300 is listed in contexts() after 0x100.
    b.Call("wglMakeCurrent", Payload().U32(0xD1).U32(0x300).U32(1));  // a context bound
    b.Call("wglMakeCurrent", Payload().U32(0xD1).U32(0x400).U32(0));  // a failed bind names none
    // This swap ends frame 1 after 3 calls: the two wglMakeCurrent calls and the swap itself.
    b.Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    // Six glVertex3f calls and the swap on thread 20 that follows make frame 2's 7 calls. At 16
    // bytes of record plus three 4-byte floats, each one adds 28 bytes to its byte tally.
    for (int i = 0; i < 6; ++i) b.Call("glVertex3f", Payload().F32(0).F32(1).F32(2));
    // Thread 20 comes with context 0, which contexts() leaves out. This record is a stream record,
    // not a call.
    b.ThreadSwitch(20, 0).Call("wglSwapBuffers", Payload().U32(0xD2).U32(1));
    // Back on thread 10 under the new context 0x200. The alias call opens frame 3: the alias call,
    // two glColor3f, glFlush and the next swap make 5 calls.
    b.ThreadSwitch(10, 0x200).AliasCall("glBeginQuery", Payload().U32(0x8914).U32(1));
    // A client memory block is neither a call nor part of a frame's count. Its 16 + 12 + 100 bytes
    // are the client arrays figure the report and the kinds tests expect.
    b.ClientMemory(0x1000, 0, 0, std::vector<std::uint8_t>(100, 0));
    b.Call("glColor3f", Payload().F32(1).F32(1).F32(1)).Call("glColor3f", Payload().F32(1).F32(1).F32(1));
    b.Call("glFlush").Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    // These two calls follow the last swap, so they end no frame and give callsAfterLastSwap() of
    // 2.
    b.Call("glFlush").Call("glFinish");
    return b;
}

// One thread and two calls but no swap, so frameEnds() stays empty.
CaptureBuilder NoSwap() {
    CaptureBuilder b;
    b.Opening().ThreadSwitch(1, 0).Call("glFlush").Call("glFinish");
    return b;
}

TEST(Stats, CountsRecordsFramesThreadsAndContexts) {
    const CaptureBuilder b = TwoThreads();
    const CaptureStatistics stats = StatsOf(b.bytes());
    // Each record the builder wrote counts once, whether it is a call or a stream record.
    EXPECT_EQ(stats.records(), b.recordStarts().size());
    EXPECT_EQ(stats.bytes(), b.size());
    EXPECT_EQ(stats.calls(), 17u);
    EXPECT_EQ(stats.frames(), 3u);
    // Frame counts stay in capture order rather than sorted; 3 + 7 + 5 plus the 2 trailing calls
    // make the 17 calls.
    EXPECT_EQ(stats.callsPerFrame(), (std::vector<std::uint64_t>{3, 7, 5}));
    EXPECT_EQ(stats.callsAfterLastSwap(), 2u);
    const CaptureStatistics::Spread spread = stats.CallsPerFrameSpread();
    EXPECT_EQ(spread.min, 3u);
    // Sorted, the counts are 3, 5, 7, so the middle one, 5, is the median.
    EXPECT_EQ(spread.median, 5.0);
    EXPECT_EQ(spread.max, 7u);
    EXPECT_EQ(stats.threads(), (std::vector<std::uint32_t>{10, 20}));
    // Contexts are kept in order of first appearance: 0x300 comes before 0x200 because its bind
    // came first. Context 0 and the failed bind's 0x400 are absent.
    EXPECT_EQ(stats.contexts(), (std::vector<std::uint64_t>{0x100, 0x300, 0x200}));
    // A CaptureBuilder made without a width writes a capture that reads back as 32-bit.
    EXPECT_EQ(stats.pointerBits(), 32u);
    EXPECT_EQ(stats.firstTimeStamp(), 1000);
    // The test expects the last record's stamp to be 10 below the builder's next time stamp.
    EXPECT_EQ(stats.lastTimeStamp(), b.nextTime() - 10);
}

TEST(Stats, RanksFunctionsByCountAndByBytes) {
    const CaptureStatistics stats = StatsOf(TwoThreads().bytes());
    using Row = std::pair<std::string, std::uint64_t>;
    // Turns tallies into name/value pairs so that a whole ranking compares in one check, taking
    // bytes or the count as the flag says.
    auto rows = [](const std::vector<CaptureStatistics::Tally>& tallies, bool bytes) {
        std::vector<Row> out;
        for (const auto& t : tallies) out.emplace_back(t.name, bytes ? t.bytes : t.count);
        return out;
    };
    // Ties go by name; an alias call counts under the alias, with its marker's bytes.
    EXPECT_EQ(rows(stats.TopByCount(4), false),
              (std::vector<Row>{{"glVertex3f", 6}, {"wglSwapBuffers", 3}, {"glColor3f", 2}, {"glFlush", 2}}));
    // Byte tallies are 16 bytes of record plus the payload: three floats give 28, a swap's two
    // words give 24. glColor3f at 2 * 28 beats glFlush at 2 * 16.
    EXPECT_EQ(rows(stats.TopByBytes(3), true),
              (std::vector<Row>{{"glVertex3f", 6 * 28}, {"wglSwapBuffers", 3 * 24}, {"glColor3f", 2 * 28}}));
    const std::vector<CaptureStatistics::Tally> all = stats.TopByCount(100);
    // The 7 names are wglMakeCurrent, wglSwapBuffers, glVertex3f, glBeginQuery, glColor3f, glFlush
    // and glFinish. A limit above that count returns all of them.
    ASSERT_EQ(all.size(), 7u);
    const auto query = std::find_if(all.begin(), all.end(), [](const auto& t) { return t.name == "glBeginQuery"; });
    ASSERT_NE(query, all.end());
    EXPECT_EQ(query->count, 1u);
    // A 24-byte alias marker, a 16-byte call record and an 8-byte payload.
    EXPECT_EQ(query->bytes, 24u + 16u + 8u);
}

TEST(Stats, TalliesTheStreamRecordsInTheOrderTheyFirstAppear) {
    const CaptureStatistics stats = StatsOf(TwoThreads().bytes());
    std::vector<std::string> names;
    // Each entry is flattened to "name count bytes" so that order, counts and sizes are all
    // checked together.
    for (const auto& t : stats.streamRecords()) names.push_back(t.name + " " + std::to_string(t.count) + " " + std::to_string(t.bytes));
    // The opening's four records come to 20 + 24 + 24 + 276 = 344 bytes. The three switches take
    // 24 bytes each, and the client block takes 16 + 12 + 100.
    EXPECT_EQ(names, (std::vector<std::string>{"format version 1 20", "recorder version 1 24", "API type 1 24",
                                               "system description 1 276", "thread switch 3 72", "alias marker 1 24",
                                               "client memory block 1 128"}));
}

TEST(Stats, CallsPerFrameSpread) {
    struct Case {
        std::vector<int> callsPerFrame;
        std::uint64_t min;
        double median;
        std::uint64_t max;
    };
    // An even count takes the mean of the middle two: {2, 5} gives 3.5, and {1, 1, 8, 2} sorts to
    // 1, 1, 2, 8 and gives 1.5. No frame at all gives zeros rather than failing.
    const Case cases[] = {{{4}, 4, 4, 4}, {{2, 5}, 2, 3.5, 5}, {{9, 1, 5}, 1, 5, 9}, {{1, 1, 8, 2}, 1, 1.5, 8}, {{}, 0, 0, 0}};
    for (const Case& c : cases) {
        CaptureBuilder b;
        b.Opening();
        for (int calls : c.callsPerFrame) {
            // calls - 1 flushes and then the swap give exactly `calls` calls in the frame. No
            // thread switch is needed for calls to count toward frames.
            for (int i = 1; i < calls; ++i) b.Call("glFlush");
            b.Call("wglSwapBuffers", Payload().U32(1).U32(1));
        }
        const CaptureStatistics stats = StatsOf(b.bytes());
        EXPECT_EQ(stats.frames(), c.callsPerFrame.size());
        const CaptureStatistics::Spread spread = stats.CallsPerFrameSpread();
        EXPECT_EQ(spread.min, c.min);
        EXPECT_EQ(spread.median, c.median);
        EXPECT_EQ(spread.max, c.max);
    }
}

// Frames of 160, 170 and 500 ticks (16, 17 and 50 ms on a 10 kHz clock) from time stamp 0.
CaptureBuilder ThreeTimedFrames() {
    CaptureBuilder b;
    // At sets the time stamp of the records that follow, so the opening sits at 0 and the frames
    // are timed from there.
    b.At(0).Opening().ThreadSwitch(7, 0);
    b.At(160).Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    b.At(330).Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    // The glFlush at 400 falls inside frame 3 and does not end it; only the swap at 830 does.
    b.At(400).Call("glFlush").At(830).Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    return b;
}

TEST(Stats, FrameEndsAreTheTimeStampsOfTheSwaps) {
    const CaptureStatistics stats = StatsOf(ThreeTimedFrames().bytes());
    EXPECT_EQ(stats.firstTimeStamp(), 0);
    // The first frame is timed from firstTimeStamp() and not from a swap, so frameEnds() holds
    // only the swap stamps.
    EXPECT_EQ(stats.frameEnds(), (std::vector<std::int64_t>{160, 330, 830}));
    EXPECT_TRUE(StatsOf(NoSwap().bytes()).frameEnds().empty());
}

// A single-buffered window's frames end at the frame end record that follows its flush: stats counts
// them and times them by it, the dump numbers records by them, and the counter that cuts a capture
// after --stop-after-frames keeps the record that ends the last frame and nothing after it.
TEST(Stats, FrameEndRecordsEndFramesForStatsTheDumpAndTheCut) {
    CaptureBuilder b;
    // This flush is followed by no frame end record, so it stays part of frame 1 and does not end
    // it.
    b.Opening().ThreadSwitch(1, 0x100).Call("glFlush");  // set-up: nothing drawn, no frame end
    b.Call("glClear", Payload().U32(0x4000)).Call("glFlush");
    // The frame end record names the device context and the API id of the call it follows. It ends
    // frame 1 after 3 calls at stamp 500 and is not itself a call.
    b.At(500).Record(kFrameEndRecord, Payload().U32(0xD1).U32(api::glFlush));
    // The byte offset just after the first frame end record is where a one-frame cut must stop.
    const std::size_t firstEnd = b.size();
    b.Call("glClear", Payload().U32(0x4000)).Call("glFinish");
    b.At(900).Record(kFrameEndRecord, Payload().U32(0xD1).U32(api::glFinish));
    // This lone flush after the last frame end gives callsAfterLastSwap() of 1.
    b.Call("glFlush");

    const CaptureStatistics stats = StatsOf(b.bytes());
    EXPECT_EQ(stats.frames(), 2u);
    EXPECT_EQ(stats.callsPerFrame(), (std::vector<std::uint64_t>{3, 2}));
    EXPECT_EQ(stats.callsAfterLastSwap(), 1u);
    EXPECT_EQ(stats.frameEnds(), (std::vector<std::int64_t>{500, 900}));

    DumpOptions options;
    std::string error;
    // "--frames 2-2" selects frame 2 alone, so the dump shows its two calls and then the frame end
    // record that closes it.
    ASSERT_TRUE(options.Parse({"capture.kcap", "--frames", "2-2"}, error)) << error;
    std::vector<std::string> lines = DumpLines(b.bytes(), options);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Body(lines[0]).rfind("glClear(", 0), 0u) << lines[0];
    EXPECT_EQ(Body(lines[1]), "glFinish()");
    EXPECT_EQ(Body(lines[2]), "frame end: single-buffered device context 0xD1, after glFinish");

    StreamCounter counter;
    counter.SetFrameLimit(1);
    // With a limit of one frame, Feed reports consuming up to and including the first frame end
    // record and nothing beyond it.
    EXPECT_EQ(counter.Feed(b.bytes().data(), static_cast<std::uint32_t>(b.size())), firstEnd);
    EXPECT_TRUE(counter.limitReached());
    EXPECT_EQ(counter.frames(), 1u);
}

// What kestrel capture says as it drains: the frames presented on a window whose drawable record
// last gave it an empty client area (no image of them, on either side), and the places the capture
// lacks data. The stream is fed in small pieces, so that records and their first bytes straddle them.
TEST(Stats, TheDrainerFindsEmptyWindowFramesAndLeftOutDataAtEitherWidth) {
    for (const std::uint32_t bits : {32u, 64u}) {
        SCOPED_TRACE(bits);
        const std::uint64_t window = 0x500, dc = 0x1D1, single = 0x1D2;
        // The test expects `empty` to give a width and height of 0 and `flat` to give 160 by 0.
        // Those are the two cases reported as empty.
        const std::int32_t shown[4] = {0, 0, 160, 120}, empty[4] = {40, 30, 40, 30}, flat[4] = {0, 0, 160, 0};
        CaptureBuilder b(bits);
        b.Opening().ThreadSwitch(10, 0x100);
        // The device context is written at the capture's own pointer width, so the same swaps are
        // checked in 32-bit and 64-bit layouts.
        const auto swap = [&](std::uint64_t on) { b.Call("wglSwapBuffers", Payload().Address(on, bits).U32(1)); };
        b.Drawable(window, dc, shown, 0, 1);
        swap(dc);  // frame 1
        b.Drawable(window, dc, empty, 0, 2);
        swap(dc);  // frame 2: empty
        // The test expects the last 64-bit field to read as 3221225472 bytes in the description.
        b.Record(kLeftOutRecord, Payload().U32(1).U32(CaptureBuilder::ApiId("glBufferDataARB")).U32(0).U64(0).U64(0xC0000000));
        // No drawable record comes between the swaps, so the last one, which was empty, still
        // applies to frame 3.
        swap(dc);  // frame 3: still empty
        b.Drawable(window, dc, shown, 0, 2);
        swap(dc);  // frame 4
        b.Drawable(window + 1, single, flat, 0, 1);
        b.Record(kFrameEndRecord, Payload().Address(single, bits).U32(CaptureBuilder::ApiId("glFlush")));  // frame 5: 160x0
        // The expected text shows the two 64-bit fields as 65536 bytes at offset 4294967296, a
        // value above 32 bits.
        b.Record(kLeftOutRecord, Payload().U32(3).U32(CaptureBuilder::ApiId("glMapBufferRange")).U32(7).U64(0x100000000).U64(0x10000));
        // A swap on a device context that no drawable record described counts as a frame but is
        // never reported as empty.
        swap(0x1D3);  // frame 6: a device context never described
        StreamCounter counter;
        // Pieces of 7 bytes split each record header across Feed calls, so the counter must carry
        // partial records over. The last piece takes whatever is left.
        for (std::size_t at = 0; at < b.size(); at += 7)
            counter.Feed(b.bytes().data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(7, b.size() - at)));
        // Swaps and frame end records both count, so four swaps, one frame end and the final swap
        // make 6.
        EXPECT_EQ(counter.frames(), 6u);
        std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> frames;
        for (const auto& f : counter.emptyWindowFrames()) frames.emplace_back(f.frame, f.width, f.height);
        EXPECT_EQ(frames, (std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>>{
                              {2, 0, 0}, {3, 0, 0}, {5, 160, 0}}));
        ASSERT_EQ(counter.leftOutCount(), 2u);
        ASSERT_EQ(counter.leftOut().size(), 2u);
        EXPECT_EQ(DescribeLeftOut(counter.leftOut()[0]), "data block too large for a record: glBufferDataARB, 3221225472 bytes");
        EXPECT_EQ(DescribeLeftOut(counter.leftOut()[1]),
                  "persistent mapping beyond 4 GiB, writes not recorded: glMapBufferRange, buffer 7, 65536 bytes at offset "
                  "4294967296");
    }
}

// Swap time stamps: the first at `first`, then one after each of the given frame times.
std::vector<std::int64_t> Ends(std::int64_t first, const std::vector<std::int64_t>& ticks) {
    // Ends(500, {50}) gives {500, 550}: each given frame time is added to the stamp before it.
    std::vector<std::int64_t> ends{first};
    for (std::int64_t t : ticks) ends.push_back(ends.back() + t);
    return ends;
}

TEST(Stats, FrameTimesOfAKnownSet) {
    using Worst = std::vector<std::pair<std::uint64_t, std::int64_t>>;  // frame, ticks
    struct Case {
        const char* name;
        std::vector<std::int64_t> ends;
        double mean, median;
        std::int64_t p95, p99;
        Worst worst;
    };
    std::vector<std::int64_t> twentyToOne, oneToHundred;
    for (std::int64_t t = 20; t >= 1; --t) twentyToOne.push_back(t);
    for (std::int64_t t = 1; t <= 100; ++t) oneToHundred.push_back(t);
    // Each case lists the swap stamps and the figures expected from them. Frame numbers count the
    // interval from the start of the capture as frame 1, so the first swap-to-swap frame is 2.
    // With 20 frames of 20 down to 1 ticks the mean is 10.5, and nearest rank puts the 95th
    // percentile at rank 19. Equal times are listed by lower frame number first. A backward swap
    // yields 0 ticks, so 30 + 0 + 50 gives the mean 80 / 3.
    const Case cases[] = {
        {"no swap", {}, 0, 0, 0, 0, {}},
        // The first frame runs from the start of the capture, not from a swap.
        {"one swap", {500}, 0, 0, 0, 0, {}},
        {"two swaps", Ends(500, {50}), 50, 50, 50, 50, {{2, 50}}},
        // 95% of 20 is rank 19 exactly; 99% rounds up to the last.
        {"twenty frames, longest first", Ends(7, twentyToOne), 10.5, 10.5, 19, 20, {{2, 20}, {3, 19}, {4, 18}, {5, 17}, {6, 16}}},
        {"a hundred frames", Ends(0, oneToHundred), 50.5, 50.5, 95, 99, {{101, 100}, {100, 99}, {99, 98}, {98, 97}, {97, 96}}},
        {"ties go by frame number", Ends(0, {5, 9, 9, 1}), 6, 7, 9, 9, {{3, 9}, {4, 9}, {2, 5}, {5, 1}}},
        {"an odd count", Ends(0, {3, 1, 2}), 2, 2, 3, 3, {{2, 3}, {4, 2}, {3, 1}}},
        // A damaged capture's swap that lies before the one ahead of it.
        {"a swap back in time", {100, 130, 120, 170}, 80.0 / 3, 30, 50, 50, {{4, 50}, {2, 30}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument caps the worst list; every case expects at most 5 frames.
        const FrameTimes times(c.ends, 5);
        // N swaps bound N - 1 swap-to-swap frames, and no swap at all gives none rather than
        // wrapping below zero.
        EXPECT_EQ(times.frames(), c.ends.empty() ? 0 : c.ends.size() - 1);
        EXPECT_DOUBLE_EQ(times.mean(), c.mean);
        EXPECT_DOUBLE_EQ(times.median(), c.median);
        EXPECT_EQ(times.Percentile(95), c.p95);
        EXPECT_EQ(times.Percentile(99), c.p99);
        Worst worst;
        for (const FrameTimes::Frame& f : times.worst()) worst.emplace_back(f.number, f.ticks);
        EXPECT_EQ(worst, c.worst);
    }
}

// Past the values a distribution holds one by one, frame times come from a histogram: the mean and
// the worst frames stay exact, the median and percentiles within 1% of every frame's own.
TEST(Stats, FrameTimesOfALongCaptureInBoundedMemory) {
    // ends and series get the same stamps, so the exact and the histogram-based FrameTimes can be
    // compared frame for frame.
    std::vector<std::int64_t> ends{0};
    FrameSeries series;
    series.Add(0, 1);
    std::uint64_t state = 12345;
    for (int frame = 2; frame <= 200000; ++frame) {
        // A fixed-seed linear congruential step, so every run draws the same 200000 frame times.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Frame times run from 100000 to 499999 ticks. Every 1000th frame adds 5000000, so the
        // worst five are spikes that an exact worst list must name by number.
        const std::int64_t ticks = 100000 + static_cast<std::int64_t>((state >> 33) % 400000) + (frame % 1000 == 0 ? 5000000 : 0);
        ends.push_back(ends.back() + ticks);
        series.Add(ends.back(), 1);
    }
    const FrameTimes exact(ends, 5), summed(series, 5);
    ASSERT_FALSE(series.ticks().exact());
    EXPECT_EQ(summed.frames(), exact.frames());
    // The mean must match exactly, so the series keeps the true sum of ticks rather than sums of
    // bucket values.
    EXPECT_DOUBLE_EQ(summed.mean(), exact.mean());
    EXPECT_NEAR(summed.median(), exact.median(), exact.median() / 100);
    for (const unsigned percent : {50u, 95u, 99u, 100u})
        EXPECT_NEAR(static_cast<double>(summed.Percentile(percent)), static_cast<double>(exact.Percentile(percent)),
                    static_cast<double>(exact.Percentile(percent)) / 100)
            << percent;
    ASSERT_EQ(summed.worst().size(), exact.worst().size());
    for (std::size_t i = 0; i < exact.worst().size(); ++i) {
        EXPECT_EQ(summed.worst()[i].number, exact.worst()[i].number);
        EXPECT_EQ(summed.worst()[i].ticks, exact.worst()[i].ticks);
    }
}

TEST(Stats, CountsCallsByThreadAcrossThreadSwitches) {
    struct Case {
        const char* name;
        // For example, "cc1c" gives two calls before any switch and then one call on thread 1.
        const char* steps;  // c: a call; a digit: a switch to that thread
        std::uint64_t withoutThread;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> byThread;  // in order of first appearance
    };
    const Case cases[] = {
        {"one thread", "1ccc", 0, {{1, 3}}},
        {"back and forth", "1cc2c1c3ccc2c", 0, {{1, 3}, {2, 2}, {3, 3}}},
        {"a switch to the same thread", "1c1c1c", 0, {{1, 3}}},
        {"a thread without calls", "1c2", 0, {{1, 1}, {2, 0}}},
        {"calls before the first switch", "cc1c", 2, {{1, 1}}},
        {"no switch at all", "ccc", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureBuilder b;
        b.Opening();
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'c')
                b.Call("glFlush");
            else
                b.ThreadSwitch(static_cast<std::uint32_t>(*step - '0'), 0);
        }
        const CaptureStatistics stats = StatsOf(b.bytes());
        std::vector<std::pair<std::uint32_t, std::uint64_t>> byThread;
        // Rows keep the order in which threads first appear. A thread switched to but never
        // calling still gets a row with 0 calls.
        for (const auto& t : stats.CallsByThread()) byThread.emplace_back(t.thread, t.calls);
        EXPECT_EQ(byThread, c.byThread);
        // Calls made before the first switch belong to no thread and are counted only here.
        EXPECT_EQ(stats.callsWithoutThread(), c.withoutThread);
    }
}

// The data behind an upload's or an unmap's fixed part is its kind; every other byte of a call is
// the call's.
TEST(Stats, SortsTheBytesOfCallsByKindOfData) {
    struct Case {
        const char* name;
        bool alias;
        std::uint32_t fixed;  // the fixed part's bytes
        std::uint32_t data;   // bytes after it
        DataKind kind;        // of those bytes
    };
    const Case cases[] = {
        {"glBufferData", true, 16, 64, DataKind::BufferData},
        {"glBufferDataARB", false, 16, 0, DataKind::BufferData},  // no data pointer
        {"glNamedBufferSubData", false, 16, 8, DataKind::BufferData},
        {"glNewObjectBufferATI", false, 16, 32, DataKind::BufferData},
        {"glTexImage2D", false, 36, 24, DataKind::TextureData},
        {"glTexImage3D", true, 40, 48, DataKind::TextureData},
        {"glCompressedTexSubImage2D", true, 36, 128, DataKind::TextureData},
        {"glTextureSubImage2D", false, 36, 16, DataKind::TextureData},
        {"glUnmapBuffer", true, 5, 64, DataKind::MappedWrites},
        {"glUnmapNamedBuffer", false, 5, 0, DataKind::MappedWrites},  // a read-only mapping
        {"glUnmapObjectBufferATI", false, 4, 12, DataKind::MappedWrites},
        // Pixels that go to no texture, and the data blocks of other calls, stay with the calls.
        {"glDrawPixels", false, 20, 12, DataKind::Calls},
        {"glUniform4fv", true, 12, 16, DataKind::Calls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureBuilder b;
        b.Opening().ThreadSwitch(1, 0);
        const std::size_t before = b.size();
        // Only the payload's length matters to these figures: fixed + data bytes, all set to one
        // value.
        const Payload payload = Payload().Fill(c.fixed + c.data, 0x5A);
        if (c.alias)
            b.AliasCall(c.name, payload);
        else
            b.Call(c.name, payload);
        // An alias call's 24-byte marker counts among the calls' bytes, not among the stream
        // records.
        const std::uint64_t marker = c.alias ? 24 : 0;  // the alias marker counts with the call
        const CaptureStatistics stats = StatsOf(b.bytes());
        const DataVolume& volume = stats.volume();
        for (DataKind kind : {DataKind::BufferData, DataKind::TextureData, DataKind::MappedWrites}) {
            // A kind is charged only when the call's tail bytes are of that kind and there is at
            // least one of them; an empty tail adds no record either.
            const bool carries = kind == c.kind && c.data > 0;
            EXPECT_EQ(volume[kind].bytes, carries ? c.data : 0u) << DataVolume::Name(kind);
            EXPECT_EQ(volume[kind].records, carries ? 1u : 0u) << DataVolume::Name(kind);
        }
        const std::uint64_t callData = c.kind == DataKind::Calls ? c.data : 0;
        // Each call record adds its 16 bytes and fixed part to the calls, and adds its tail too
        // when that tail is not a data kind.
        EXPECT_EQ(volume[DataKind::Calls].bytes, marker + 16u + c.fixed + callData);
        EXPECT_EQ(volume[DataKind::Calls].records, 1u);
        // Everything before the call, the opening and one thread switch, stays with the stream
        // records.
        EXPECT_EQ(volume[DataKind::StreamRecords].bytes, before);
        EXPECT_EQ(volume[DataKind::ClientArrays].bytes, 0u);
    }
}

// A 64-bit process's pointers, handles and pointer-sized integers are 8 bytes: its fixed parts are
// wider by 4 bytes for each, and its contexts are told apart by all their 64 bits.
TEST(Stats, ACaptureOfA64BitProcessSplitsFixedPartsAndDataAtItsWidth) {
    struct Case {
        const char* name;
        std::uint32_t fixed;  // a 64-bit process's fixed part
        std::uint32_t data;
        DataKind kind;
    };
    const Case cases[] = {
        {"glBufferDataARB", 24, 64, DataKind::BufferData},      // target, size, data pointer, usage
        {"glTexImage2D", 40, 24, DataKind::TextureData},         // eight values and the pixel pointer
        {"glUnmapBufferARB", 5, 32, DataKind::MappedWrites},     // target and result: no pointer
        {"glUniform4fvARB", 16, 16, DataKind::Calls},            // location, count, value pointer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureBuilder b(64);
        // The context 0x100000200 lies above 32 bits; contexts() keeps it whole, as the test
        // expects.
        b.Opening().ThreadSwitch(1, 0x100000200).Call(c.name, Payload().Fill(c.fixed + c.data, 0x5A));
        const CaptureStatistics stats = StatsOf(b.bytes());
        EXPECT_EQ(stats.pointerBits(), 64u);
        EXPECT_EQ(stats.contexts(), (std::vector<std::uint64_t>{0x100000200}));
        const DataVolume& volume = stats.volume();
        if (c.kind != DataKind::Calls) {
            EXPECT_EQ(volume[c.kind].bytes, c.data);
        }
        // The fixed part is the 64-bit width from the case table, so a narrower split would move
        // pointer bytes into the data kinds.
        EXPECT_EQ(volume[DataKind::Calls].bytes, 16u + c.fixed + (c.kind == DataKind::Calls ? c.data : 0u));
    }
}

TEST(Stats, AnUploadShorterThanItsFixedPartCarriesNoData) {
    CaptureBuilder b;
    // glTexImage2D's 32-bit fixed part is 36 bytes, so a 20-byte payload leaves no bytes after it
    // to count as texture data.
    b.Opening().Call("glTexImage2D", Payload().Fill(20, 0));
    const DataVolume& volume = StatsOf(b.bytes()).volume();
    EXPECT_EQ(volume[DataKind::TextureData].bytes, 0u);
    // All 16 + 20 bytes stay with the calls.
    EXPECT_EQ(volume[DataKind::Calls].bytes, 36u);
}

TEST(Stats, TheKindsShareOutEveryByteOfTheCapture) {
    CaptureBuilder b = TwoThreads();
    // A second client block, 16 + 12 + 40 bytes, joins the 128-byte one from TwoThreads.
    b.ClientMemory(0x2000, 16, 0, std::vector<std::uint8_t>(40, 1));
    b.Call("glTexSubImage2D", Payload().Fill(36 + 10, 0));
    b.AliasCall("glBufferSubData", Payload().Fill(16 + 6, 0));
    b.Call("glUnmapBufferARB", Payload().Fill(5 + 3, 0));
    const CaptureStatistics stats = StatsOf(b.bytes());
    const DataVolume& volume = stats.volume();
    EXPECT_EQ(volume[DataKind::ClientArrays].bytes, (16u + 12 + 100) + (16u + 12 + 40));
    EXPECT_EQ(volume[DataKind::ClientArrays].records, 2u);
    EXPECT_EQ(volume[DataKind::TextureData].bytes, 10u);
    EXPECT_EQ(volume[DataKind::BufferData].bytes, 6u);
    EXPECT_EQ(volume[DataKind::MappedWrites].bytes, 3u);
    // Each call, alias or not, is one Calls record.
    EXPECT_EQ(volume[DataKind::Calls].records, stats.calls());
    std::uint64_t sum = 0;
    // Kinds are numbered from 0 to kDataKinds - 1, so this loop covers each kind once. Their sum
    // must equal the file size.
    for (std::size_t k = 0; k < kDataKinds; ++k) sum += volume[static_cast<DataKind>(k)].bytes;
    EXPECT_EQ(sum, b.size());
    // The two alias markers are the calls'; the other stream records are the opening four and three switches.
    EXPECT_EQ(volume[DataKind::StreamRecords].records, 7u);
    // 344 bytes for the opening and 3 * 24 for the switches.
    EXPECT_EQ(volume[DataKind::StreamRecords].bytes, 344u + 3 * 24);
}

std::string Report(const CaptureBuilder& b, const StatsReport::Clock& clock, std::size_t top = 2,
                   const CaptureFileForm& form = {false, 1500000, 1500000, {}}) {
    TextOutput out;
    // Each report is written for a file named "two.kcap", using a raw form of 1.5 MB by default
    // and a top-2 function list.
    StatsReport::Write(out, "two.kcap", form, StatsOf(b.bytes()), top, clock);
    return std::string(out.text());
}

void ExpectLines(const std::string& text, const std::vector<std::string>& lines) {
    // Each line only has to appear somewhere in the text; neither order nor position is checked.
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
}

// The whole line of the text that holds `part`, without its line end.
std::string LineWith(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    // An absent part gives an empty string, which compares unequal to any expected line.
    if (at == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', at);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    // On the last line the second find returns npos, and npos - begin still exceeds what is left,
    // so substr takes the rest of the text.
    return text.substr(begin, text.find('\n', at) - begin);
}

std::string PaddedNumber(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    // Right-aligns the number in the report's 12-column count field, so it needs a value of at
    // most 12 digits.
    return std::string(12 - digits.size(), ' ') + digits;
}

// How the file was written: raw, or zstd with the levels the drainer noted as it kept up.
// A mapped write's bytes are mapped writes; its buffer name and runs count with the stream records.
TEST(Stats, AMappedWritesBytesCountAsMappedWrites) {
    CaptureBuilder b = TwoThreads();
    const CaptureStatistics before = StatsOf(b.bytes());
    // The 16-byte header and the six 32-bit words, 24 bytes, go to the stream records; only the 16
    // filled bytes count as mapped writes. It adds no call.
    b.Record(kMappedWriteRecord, Payload().U32(3).U32(2).U32(0).U32(10).U32(64).U32(6).Fill(16, 7));
    const CaptureStatistics stats = StatsOf(b.bytes());
    const DataVolume& volume = stats.volume();
    EXPECT_EQ(volume[DataKind::MappedWrites].bytes, before.volume()[DataKind::MappedWrites].bytes + 16);
    EXPECT_EQ(volume[DataKind::MappedWrites].records, before.volume()[DataKind::MappedWrites].records + 1);
    EXPECT_EQ(volume[DataKind::StreamRecords].bytes, before.volume()[DataKind::StreamRecords].bytes + 16 + 8 + 16);
    EXPECT_EQ(stats.calls(), before.calls());
}

TEST(Stats, TheFileLineSaysHowTheFileWasWritten) {
    struct Case {
        const char* name;
        CaptureFileForm form;
        const char* line;
    };
    // A form gives whether the file is compressed, the file's size, the stream's size and the
    // levels noted. MB are millions of bytes, so 7600000 / 700000 prints as 10.9x. Each level
    // after the first is one change, and stored ranks below -5 as the lowest.
    const Case cases[] = {
        {"raw", {false, 7600000, 7600000, {}}, "file         uncompressed record stream, 7.6 MB"},
        {"one level", {true, 700000, 7600000, {3}}, "file         zstd level 3, 0.7 MB for 7.6 MB of stream (10.9x)"},
        {"lowered once", {true, 2000000, 8000000, {3, 1}},
         "file         zstd level 3 -> 1 (adaptive: 1 change, lowest 1), 2.0 MB for 8.0 MB of stream (4.0x)"},
        {"down to stored and back",
         {true, 8000000, 8000000, {3, 1, -1, -5, kStoredLevel, -5}},
         "file         zstd level 3 -> 1 -> -1 -> -5 -> stored -> -5 (adaptive: 5 changes, lowest stored), 8.0 MB for 8.0 MB of stream (1.0x)"},
        {"written by another tool", {true, 1000000, 4000000, {}},
         "file         zstd (no levels noted), 1.0 MB for 4.0 MB of stream (4.0x)"},
    };
    const CaptureBuilder b = TwoThreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "file  " with its padding picks out the file line alone.
        EXPECT_EQ(LineWith(Report(b, {1000, true}, 2, c.form), "file  "), c.line);
    }
}

TEST(Stats, TheReportShowsTheFigures) {
    const CaptureBuilder b = TwoThreads();
    // The clock runs 1000 ticks per second and is recorded in the capture.
    const std::string text = Report(b, {1000, true});
    const CaptureStatistics stats = StatsOf(b.bytes());
    // Thread 10 makes 16 of the 17 calls, 94.1%, while thread 20 makes only its swap. The records
    // line counts 9 stream records: the opening four, three switches, the alias marker and the
    // client block.
    ExpectLines(text, {
        "capture      two.kcap\n",
        "process      32-bit\n",
        "records      " + std::to_string(b.recordStarts().size()) + " (17 calls, 9 stream records), " + std::to_string(b.size()) + " bytes\n",
        "frames       3; calls per frame: min 3, median 5, max 7; 2 calls after the last swap\n",
        "threads      2: 10, 20\n",
        "calls by thread:\n          16   94.1%  thread 10\n           1    5.9%  thread 20\ncontexts",
        "contexts     3: 0x100, 0x300, 0x200\n",
        "bytes by kind:\n" + PaddedNumber(stats.volume()[DataKind::Calls].bytes),
        "           0    0.0%  buffer data (0 uploads)\n",
        "           0       -  frame images (not in the capture: the recorder saves them as PNG files)\n",
        "           3  thread switch (72 bytes)\n",
        "top functions by count:\n           6  glVertex3f\n           3  wglSwapBuffers\ntop functions by bytes:\n         168  glVertex3f\n          72  wglSwapBuffers\n",
    });
    // Each row begins with its byte count padded to 12 columns.
    EXPECT_EQ(LineWith(text, "calls (17 calls)").substr(0, 12), PaddedNumber(stats.volume()[DataKind::Calls].bytes));
    EXPECT_EQ(LineWith(text, "client arrays (1 block)").substr(0, 12), PaddedNumber(16 + 12 + 100));
}

TEST(Stats, TheReportGivesTimesInSecondsAndMilliseconds) {
    // At 10000 ticks per second, 830 ticks give 0.083 s. The swap-to-swap frames of 170 and 500
    // ticks give 17 and 50 ms with a mean of 33.5 ms, and 1000 / 33.5 prints as 29.9 frames/s.
    ExpectLines(Report(ThreeTimedFrames(), {10000, true}),
                {"duration     0.083 s at 10000 ticks/s (--clock-hz)\n", "time stamps  0 to 830\n",
                 "frame times  mean 33.500 ms (29.9 frames/s), median 33.500 ms, 95th percentile 50.000 ms, "
                 "99th percentile 50.000 ms (frames 2 to 3, swap to swap)\n",
                 "worst frames 50.000 ms (frame 3), 17.000 ms (frame 2)\n",
                 "first frame  16.000 ms from the start of the capture to the first swap"});
    // A rate that the capture did not record is still used but labelled as this machine's. At
    // 10000000 ticks per second, 830 ticks round to 0.000 s.
    ExpectLines(Report(ThreeTimedFrames(), {10000000, false}),
                {"duration     0.000 s at 10000000 ticks/s, this machine's rate (the capture records none",
                 "frame times  mean 0.03"});
    // Without a rate the figures stay in ticks rather than in made-up units.
    ExpectLines(Report(ThreeTimedFrames(), {}),
                {"duration     830 ticks (the capture records no clock rate", "median 335 ticks, 95th percentile 500 ticks",
                 "worst frames 500 ticks (frame 3)", "first frame  160 ticks"});
    CaptureBuilder one;
    // A single swap at 90 ticks gives no swap-to-swap frame, but it still times the first frame at
    // 9 ms.
    one.At(0).Opening().At(90).Call("wglSwapBuffers", Payload().U32(0xD1).U32(1));
    ExpectLines(Report(one, {10000, true}), {"frame times  none from swap to swap: the capture has one frame\n"
                                             "first frame  9.000 ms from the start"});
}

TEST(Stats, TheReportOfACaptureWithoutCalls) {
    CaptureBuilder b;
    b.Opening();
    // With no calls, every section says so instead of showing empty rows, and the opening's 344
    // bytes are the whole capture.
    const std::string text = Report(b, {1000, true}, 10);
    ExpectLines(text, {"frames       0; 0 calls and no swap\n", "frame times  none: no frame was ended by a swap\n",
                       "threads      0\n", "calls by thread:\n  (no calls)\n", "top functions by count:\n  (no calls)\n",
                       "         344  100.0%  other stream records (4 records)\n"});
}

TEST(Stats, TheReportListsTheBusiestThreadsAndSumsTheRest) {
    CaptureBuilder b;
    // This flush comes before any switch, so it appears as the 1 call "before any thread switch".
    b.Opening().Call("glFlush");
    for (std::uint32_t thread = 1; thread <= StatsReport::kListedValues + 2; ++thread) {
        b.ThreadSwitch(thread, 0);
        // Thread k makes k calls, so the last thread leads, and the two least busy threads, with 1
        // and 2 calls, are summed into one row of 3.
        for (std::uint32_t i = 0; i < thread; ++i) b.Call("glFlush");
    }
    const std::string text = Report(b, {1000, true});
    const std::size_t n = StatsReport::kListedValues + 2;
    // Most calls first: the last thread leads, threads 1 and 2 are summed.
    ExpectLines(text, {"calls by thread:\n" + std::string(10, ' ') + std::to_string(n) + " ",
                       "thread 3\n           3    ", "  in 2 more threads\n           1    ", "  before any thread switch\n"});
    // Thread 2 is folded into the summed row and must not get a row of its own.
    EXPECT_EQ(text.find("thread 2\n"), std::string::npos) << text;
}

TEST(Stats, ReadsItsOptions) {
    struct Case {
        std::vector<std::string> words;
        bool ok;
        std::size_t top;
        std::uint64_t clockHz;
        const char* error;
    };
    // A value may follow its option as a separate word or after "=", and the path may come
    // anywhere among them. A zero rate, an exponent form and an overly large rate are each
    // rejected, and an option at the end with no value has its own message.
    const Case cases[] = {
        {{"a.kcap"}, true, StatsOptions::kDefaultTop, 0, ""},
        {{"a.kcap", "--clock-hz", "10000000"}, true, StatsOptions::kDefaultTop, 10000000, ""},
        {{"--clock-hz=3579545", "a.kcap", "--top=3"}, true, 3, 3579545, ""},
        {{"a.kcap", "--clock-hz", "0"}, false, 0, 0, "--clock-hz takes ticks per second"},
        {{"a.kcap", "--clock-hz=1e7"}, false, 0, 0, "not '1e7'"},
        {{"a.kcap", "--clock-hz", "100000000001"}, false, 0, 0, "--clock-hz takes"},
        {{"a.kcap", "--clock-hz"}, false, 0, 0, "--clock-hz needs a value"},
        {{"a.kcap", "--top"}, false, 0, 0, "--top needs a value"},
    };
    for (const Case& c : cases) {
        // The last word names each case in failure messages.
        SCOPED_TRACE(c.words.back());
        StatsOptions options;
        std::string error;
        EXPECT_EQ(options.Parse(c.words, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.top, c.top);
            EXPECT_EQ(options.clockHz, c.clockHz);
            EXPECT_EQ(options.path, "a.kcap");
        } else {
            // Only part of the message is matched, so each case checks the words that tell its
            // failure apart.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace kestrel::test
