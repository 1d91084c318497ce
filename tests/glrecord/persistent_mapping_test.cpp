// Persistent mappings' shadows: the runs an application's writes make, that only changed bytes are
// recorded and copied to the real mapping, and that what the GL wrote reaches the shadow without
// undoing what the application wrote since.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "glrecord/PersistentMapping.h"
#include "glrecord/PersistentMappings.h"

using kestrel::DiffRuns;
using kestrel::PersistentMapping;
using kestrel::PersistentMappings;
using kestrel::WrittenRun;

namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> Pairs(const std::vector<WrittenRun>& runs) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const WrittenRun& r : runs) out.emplace_back(r.offset, r.length);
    return out;
}

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

}  // namespace

// A run holds changed bytes only: an unchanged byte between two may be one the GL wrote since.
TEST(PersistentMapping, DiffRunsFindsExactlyTheChangedBytes) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> changed;  // byte offsets changed in a 256-byte block
        Runs runs;
    } cases[] = {
        {"nothing", {}, {}},
        {"one byte", {77}, {{77, 1}}},
        {"the first and the last byte", {0, 255}, {{0, 1}, {255, 1}}},
        {"two bytes one apart", {10, 12}, {{10, 1}, {12, 1}}},
        {"two bytes 16 apart", {10, 27}, {{10, 1}, {27, 1}}},
        {"a word's low and high byte", {8, 15}, {{8, 1}, {15, 1}}},
        {"a whole word and the next byte", {8, 9, 10, 11, 12, 13, 14, 15, 16}, {{8, 9}}},
        {"a run across 64-byte blocks", {60, 61, 62, 63, 64, 65, 66}, {{60, 7}}},
        {"a run to the end", {250, 251, 252, 253, 254, 255}, {{250, 6}}},
        {"every other byte of a word", {16, 18, 20, 22}, {{16, 1}, {18, 1}, {20, 1}, {22, 1}}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> before(256, 0x5A), now = before;
        for (std::uint32_t at : c.changed) now[at] ^= 0xFF;
        std::vector<WrittenRun> runs;
        EXPECT_EQ(DiffRuns(now.data(), before.data(), 0, 256, runs, 100), 256u) << c.name;
        EXPECT_EQ(Pairs(runs), c.runs) << c.name;
    }
}

TEST(PersistentMapping, DiffRunsGoesOnWithTheRunOfThePageBeforeAndStopsWhenFull) {
    std::vector<std::uint8_t> before(8192, 0), now = before;
    for (std::uint32_t at = 4094; at < 4098; ++at) now[at] = 1;
    now[5000] = 1;
    now[6000] = 1;
    std::vector<WrittenRun> runs;
    EXPECT_EQ(DiffRuns(now.data(), before.data(), 0, 4096, runs, 2), 4096u);
    // The run that goes on lengthens the last one; the second new run would be a third.
    EXPECT_EQ(DiffRuns(now.data(), before.data(), 4096, 8192, runs, 2), 6000u);
    EXPECT_EQ(Pairs(runs), (Runs{{4094, 4}, {5000, 1}}));
}

TEST(PersistentMapping, OnlyTheChangedBytesOfWrittenPagesReachTheRealMapping) {
    constexpr std::uint32_t kSize = 64 * 1024;
    std::vector<std::uint8_t> real(kSize);
    for (std::uint32_t i = 0; i < kSize; ++i) real[i] = static_cast<std::uint8_t>(i * 7);
    PersistentMappings mappings;
    constexpr std::uint32_t kGroup = 1;
    std::uint8_t* shadow = mappings.Add(kGroup, 5, 4096, kSize, real.data(), false);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(mappings.empty());
    EXPECT_EQ(std::memcmp(shadow, real.data(), kSize), 0) << "the shadow starts as the mapping";
    PersistentMapping* mapping = mappings.Find(kGroup, 5);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(mapping->TakeWrites().empty()) << "filling the shadow is not a write";

    shadow[40000] = static_cast<std::uint8_t>(shadow[40000] + 1);
    shadow[100] = shadow[100];  // written, unchanged
    std::memset(shadow + 8190, 0xEE, 4);  // across a page boundary
    const std::vector<WrittenRun> runs = mapping->TakeWrites();
    ASSERT_EQ(Pairs(runs), (Runs{{8190, 4}, {40000, 1}}));
    EXPECT_EQ(real[40000], shadow[40000]);
    EXPECT_EQ(real[8191], 0xEE);
    EXPECT_EQ(mapping->copy()[8190], 0xEE) << "the record's bytes";
    EXPECT_TRUE(mapping->TakeWrites().empty()) << "the watch was reset";

    mappings.Remove(kGroup, 5);
    EXPECT_TRUE(mappings.empty());
}

TEST(PersistentMapping, WhatTheGLWroteReachesAReadableShadowUnlessTheApplicationWroteIt) {
    constexpr std::uint32_t kSize = 8192;
    std::vector<std::uint8_t> real(kSize, 1);
    PersistentMappings mappings;
    constexpr std::uint32_t kGroup = 1;
    std::uint8_t* readable = mappings.Add(kGroup, 1, 0, kSize, real.data(), true);
    ASSERT_NE(readable, nullptr);
    PersistentMapping* mapping = mappings.Find(kGroup, 1);

    real[10] = 9;      // the GL's write
    real[20] = 9;      // the GL's write where the application wrote since
    readable[20] = 4;  // the application's
    EXPECT_EQ(mapping->CopyBack(), 1u);
    EXPECT_EQ(readable[10], 9);
    EXPECT_EQ(readable[20], 4);
    // The application's byte reaches the GL at the next point, the GL's is not sent back to it.
    EXPECT_EQ(Pairs(mapping->TakeWrites()), (Runs{{20, 1}}));
    EXPECT_EQ(real[20], 4);

    std::vector<std::uint8_t> other(kSize, 1);
    std::uint8_t* writeOnly = mappings.Add(kGroup, 2, 0, kSize, other.data(), false);
    ASSERT_NE(writeOnly, nullptr);
    other[0] = 9;
    EXPECT_EQ(mappings.Find(kGroup, 2)->CopyBack(), 0u) << "a mapping without read access is not read back";
    EXPECT_EQ(writeOnly[0], 1);
}

// Between the last copy and the next point the GL may write bytes the application does not (a
// storage or query write into a readable buffer, a count beside CPU fields): those keep the GL's
// value in the real mapping, and no run (so no record) carries them.
TEST(PersistentMapping, BytesTheGLWroteBetweenTheApplicationsAreNotOverwritten) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> application;  // bytes the application changes
        std::vector<std::uint32_t> gl;           // bytes the GL changes in the real mapping meanwhile
        Runs runs;
    } cases[] = {
        {"a byte between two", {0, 10}, {5}, {{0, 1}, {10, 1}}},
        {"a count between two fields", {0, 1, 2, 3, 8, 9, 10, 11}, {4, 5, 6, 7}, {{0, 4}, {8, 4}}},
        {"16 bytes between two", {100, 117}, {101, 108, 116}, {{100, 1}, {117, 1}}},
        {"a byte the application wrote unchanged", {200, 202}, {201}, {{200, 1}, {202, 1}}},
        {"on both sides of a page", {4090, 4102}, {4095, 4096}, {{4090, 1}, {4102, 1}}},
    };
    for (const auto& c : cases) {
        constexpr std::uint32_t kSize = 8192;
        std::vector<std::uint8_t> real(kSize, 0x11);
        PersistentMappings mappings;
        std::uint8_t* shadow = mappings.Add(1, 7, 0, kSize, real.data(), true);
        ASSERT_NE(shadow, nullptr) << c.name;
        PersistentMapping* mapping = mappings.Find(1, 7);
        for (std::uint32_t at : c.application) shadow[at] = 0xA0;
        for (std::uint32_t at : c.gl) real[at] = 0x60;
        shadow[201] = shadow[201];
        const Runs runs = Pairs(mapping->TakeWrites());
        EXPECT_EQ(runs, c.runs) << c.name;
        for (std::uint32_t at : c.gl) EXPECT_EQ(real[at], 0x60) << c.name << ": byte " << at;
        for (std::uint32_t at : c.application) EXPECT_EQ(real[at], 0xA0) << c.name << ": byte " << at;
        for (const auto& [offset, length] : runs)
            for (std::uint32_t at = offset; at < offset + length; ++at)
                EXPECT_EQ(mapping->copy()[at], 0xA0) << c.name << ": the record's byte " << at;
    }
}

// A mapping written in more places than a batch holds: every batch reaches the real mapping, and the
// GL's bytes between them stay.
TEST(PersistentMapping, WritesInMorePlacesThanABatchHoldsGoInSeveralBatches) {
    constexpr std::uint32_t kWrites = static_cast<std::uint32_t>(PersistentMapping::kBatchRuns) * 2 + 10;
    constexpr std::uint32_t kSize = kWrites * 4;
    std::vector<std::uint8_t> real(kSize, 0);
    PersistentMappings mappings;
    std::uint8_t* shadow = mappings.Add(1, 3, 0, kSize, real.data(), true);
    ASSERT_NE(shadow, nullptr);
    PersistentMapping* mapping = mappings.Find(1, 3);
    for (std::uint32_t i = 0; i < kWrites; ++i) {
        shadow[4 * i] = 1;  // the application's byte of every four
        real[4 * i + 2] = 2;  // the GL's
    }
    std::vector<std::size_t> batches;
    std::uint32_t next = 0;
    for (const std::vector<WrittenRun>* runs = &mapping->TakeWrites(); !runs->empty(); runs = &mapping->MoreWrites()) {
        batches.push_back(runs->size());
        for (const WrittenRun& run : *runs) {
            EXPECT_EQ(run.offset, 4 * next);
            EXPECT_EQ(run.length, 1u);
            ++next;
        }
    }
    EXPECT_EQ(batches, (std::vector<std::size_t>{PersistentMapping::kBatchRuns, PersistentMapping::kBatchRuns, 10}));
    for (std::uint32_t i = 0; i < kWrites; ++i) {
        ASSERT_EQ(real[4 * i], 1) << i;
        ASSERT_EQ(real[4 * i + 2], 2) << i;
    }
    EXPECT_TRUE(mapping->TakeWrites().empty());
}

// An upload into the buffer: its bytes are what the GL has now, in the shadow where the application
// has not written, so an older shadow byte never goes over them and a later write of the old value
// is still a write.
TEST(PersistentMapping, BytesTheGLIsGivenBecomeTheShadowsAndTheCopys) {
    constexpr std::uint32_t kSize = 4096;
    std::vector<std::uint8_t> real(kSize, 0x11);
    PersistentMappings mappings;
    std::uint8_t* shadow = mappings.Add(1, 4, 0, kSize, real.data(), false);
    ASSERT_NE(shadow, nullptr);
    PersistentMapping* mapping = mappings.Find(1, 4);
    shadow[104] = 0x33;  // the application's, after the upload was handed over
    const std::uint8_t upload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mapping->GLWrote(100, 8, upload, 8);
    std::memcpy(real.data() + 100, upload, 8);  // the GL carries the upload out
    EXPECT_EQ(shadow[100], 1);
    EXPECT_EQ(shadow[104], 0x33) << "the application's byte stands";
    EXPECT_EQ(Pairs(mapping->TakeWrites()), (Runs{{104, 1}}));
    EXPECT_EQ(real[101], 2);
    shadow[102] = 0x11;  // the old value, written again
    EXPECT_EQ(Pairs(mapping->TakeWrites()), (Runs{{102, 1}}));
    EXPECT_EQ(real[102], 0x11);

    const std::uint8_t zero = 0;
    mapping->GLWrote(1000, 10, &zero, 1);  // a clear to zeros
    EXPECT_EQ(shadow[1009], 0);
    EXPECT_EQ(shadow[1010], 0x11);
    EXPECT_TRUE(mapping->TakeWrites().empty());
}
