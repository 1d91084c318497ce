// The replay's object names: a sync of a 64-bit process is a pointer whose low 32 bits alone may be
// the same as another's, and a range of names from one call (display lists) may be as long as the
// capture says without the map growing with it.
#include <windows.h>

#include <gtest/gtest.h>

#include "controller/replay/ObjectNames.h"
#include "tests/support/ChildProcess.h"

namespace kestrel::replay {
namespace {

TEST(ObjectNames, SyncsAreKeptByEveryBitOfTheirHandle) {
    ObjectNames names;
    names.SetScope(1, 1);
    const std::uint64_t first = 0x0000000100000010ull, second = 0x0000000200000010ull;
    names.Made(ObjectKind::Sync, first, 0xA0);
    names.Made(ObjectKind::Sync, second, 0xB0);
    EXPECT_EQ(names.Map(ObjectKind::Sync, first), 0xA0u);
    EXPECT_EQ(names.Map(ObjectKind::Sync, second), 0xB0u);
    // One the replay never made stands for itself, whole.
    EXPECT_EQ(names.Map(ObjectKind::Sync, 0x0000000300000010ull), 0x0000000300000010ull);
    // Other kinds are 32-bit names: the high half of a wider field is not theirs.
    names.Made(ObjectKind::Texture, 5, 50);
    EXPECT_EQ(names.Map(ObjectKind::Texture, 0x0000000700000005ull), 50u);
}

TEST(ObjectNames, ARangeAsLongAsTheCaptureSaysIsOneEntry) {
    ObjectNames names;
    names.SetScope(1, 1);
    const std::uint64_t before = PeakMemory(GetCurrentProcess());
    names.Made(ObjectKind::DisplayList, 1, 1000, 1u << 24);
    EXPECT_LT(PeakMemory(GetCurrentProcess()), before + (16u << 20)) << "the range was kept name by name";
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 1), 1000u);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 5), 1004u);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 1u << 24), 1000u + (1u << 24) - 1);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, (1u << 24) + 1), (1u << 24) + 1) << "past the range";
    // A name made again on its own afterwards is that one; another scope has none of the range.
    names.Made(ObjectKind::DisplayList, 5, 77);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 5), 77u);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 6), 1005u);
    names.SetScope(2, 2);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 5), 5u);
    // A range made over names made one by one takes them back.
    names.SetScope(1, 1);
    names.Made(ObjectKind::DisplayList, 4, 2000, 3);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 5), 2001u);
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 3), 1002u) << "before the new range: the first one's";
    EXPECT_EQ(names.Map(ObjectKind::DisplayList, 10), 1009u) << "after it: the first one's still";
}

}  // namespace
}  // namespace kestrel::replay
