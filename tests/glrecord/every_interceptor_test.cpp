// Every interceptor called once under capture against the fake system library: the fake must receive
// exactly the application's arguments (sweep_app checks that), and the capture must hold exactly one
// record per call (after an alias marker for aliases) under the right id, whose fixed part holds the
// arguments and the result as the record description lays them out and whose data block holds the
// bytes its pointer argument points to.
#include <gtest/gtest.h>

#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

#include "controller/reading/PayloadLayout.h"
#include "gen/ApiDescription.h"
#include "gen/ApiTable.h"
#include "stream/PointerWidth.h"
#include "stream/StreamRecordId.h"
#include "tests/glrecord/fake/FakeControl.h"
#include "tests/glrecord/support/Bytes.h"
#include "tests/glrecord/support/CallRecords.h"
#include "tests/glrecord/support/CallShapes.h"
#include "tests/glrecord/support/FakeSystemLibrary.h"
#include "tests/glrecord/support/Report.h"
#include "tests/glrecord/support/SweepArguments.h"
#include "tests/support/TestController.h"

namespace {

namespace description = kestrel::description;

// The capture's pointer width: sweep_app is as wide as this test.
using kestrel::kPointerBits;

// The bytes sweep_app put in the region of argument position `position`, one RegionByte per index.
// A size of zero gives an empty vector.
std::vector<std::uint8_t> RegionBytes(std::uint32_t position, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = sweep::RegionByte(position, i);
    return bytes;
}

// Copies the first `width` bytes at `value`. On x86 these are the low-order bytes, so a 64-bit
// result checked as a 4-byte field keeps its low half: DefaultResult(3) = 0x5A000003A5000003 gives
// 03 00 00 A5.
std::vector<std::uint8_t> Low(const void* value, std::uint32_t width) {
    const auto* p = static_cast<const std::uint8_t*>(value);
    return std::vector<std::uint8_t>(p, p + width);
}

// What the record of a field must hold when the fake returned its default result.
std::vector<std::uint8_t> ExpectedResult(const CallShape& shape, std::uint32_t width) {
    // For wglGetProcAddress the recorded result is expected to be all zeros, not the default
    // pattern.
    if (std::strcmp(shape.name, "wglGetProcAddress") == 0) return std::vector<std::uint8_t>(width, 0);
    if (shape.result == 'f') {
        // The fake returns a double that the caller rounds to float, so the record holds float
        // bytes: index 2 gives 2.5f.
        const float value = static_cast<float>(fakegl::DefaultFloatResult(shape.index));
        return Low(&value, width);
    }
    const std::uint64_t value = fakegl::DefaultResult(shape.index);
    return Low(&value, width);
}

// Returns an empty string when the record matches and otherwise describes the first mismatch. Each
// field is found with PlaceOf at the capture's pointer width and compared with what sweep_app
// passed, what the fake returned, or the region bytes.
std::string CheckPayload(const CallShape& shape, std::uint64_t base, const CallRecord& record) {
    const description::ApiDescription* api = description::FindApi(shape.apiId);
    if (!api) return "no description of its id";
    const std::vector<std::uint8_t>& payload = record.payload;
    const std::uint32_t fixedSize = kestrel::FixedSizeOf(*api, kPointerBits);
    // Every field slice and the block split below rely on the payload holding at least the whole
    // fixed part.
    if (payload.size() < fixedSize) return "payload shorter than its fixed part";
    const std::vector<std::uint8_t> args = sweep::Arguments(shape, base);
    const std::vector<std::uint32_t> offsets = sweep::ArgumentOffsets(shape);
    for (std::uint16_t i = 0; i < api->fieldCount; ++i) {
        const description::FieldDescription& field = api->fields[i];
        const kestrel::FieldPlace place = kestrel::PlaceOf(*api, i, kPointerBits);
        // A field covers its width times its count. For example, a 4-byte field with a count of 3
        // covers 12 bytes.
        const std::uint32_t size = place.width * field.count;
        std::vector<std::uint8_t> expected;
        if (field.isResult && fakegl::ReturnsFakeString(shape.name)) {
            continue;  // the address of the fake's own string, which this process cannot know
        } else if (field.isResult) {
            expected = ExpectedResult(shape, place.width);
        } else {
            const auto k = static_cast<std::uint32_t>(field.parameter);
            // A pointer parameter recorded as a fixed-count vector holds the pointed-to values
            // rather than the address. sweep_app filled those from the region of argument position
            // k.
            if (shape.params[k] == 'p' && field.kind != description::ValueKind::Pointer)
                expected = RegionBytes(k, size);  // the values of a fixed-count vector form
            else
                expected = Low(args.data() + offsets[k], size);
        }
        const std::vector<std::uint8_t> got(payload.begin() + place.offset, payload.begin() + place.offset + size);
        if (got != expected) return std::string("field ") + field.name + " is " + Hex(got) + ", expected " + Hex(expected);
    }
    // Whatever follows the fixed part is the data block. The check above keeps this subtraction
    // from wrapping.
    const std::uint32_t blockSize = static_cast<std::uint32_t>(payload.size()) - fixedSize;
    if (!api->block) return blockSize ? "bytes after the fixed part, which has no data block" : "";
    // The block is compared with region bytes, so it cannot be longer than the region sweep_app
    // filled.
    if (blockSize > sweep::kRegionBytes) return "a data block larger than the arguments allow";
    const std::vector<std::uint8_t> block(payload.begin() + fixedSize, payload.end());
    if (block != RegionBytes(static_cast<std::uint32_t>(api->block->parameter), blockSize))
        return std::string("the data block is not what ") + api->block->source + " points to";
    return "";
}

}  // namespace

// sweep_app calls every interceptor through the recorder with hookMode 1, while the fake serves as
// the system library for sweep_app.exe. It writes its findings to a report file that this test
// reads afterwards.
TEST(EveryInterceptor, ForwardsItsArgumentsAndRecordsOneCallUnderItsId) {
    FakeSystemLibrary fake(KESTREL_FAKE_GL, {"sweep_app.exe"});
    ASSERT_TRUE(fake.error().empty()) << fake.error();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string reportPath = std::string(temp) + "kestrel-sweep-" + std::to_string(GetCurrentProcessId());
    TestController controller;
    controller.policy.settings.hookMode = 1;
    const TestController::Run run =
        controller.RunApp(KESTREL_SWEEP_APP, {TestController::RecorderPath(), reportPath}, false, 120000);
    Report report;
    report.Load(reportPath);
    // The report is deleted before the assertions so that an early return still removes it.
    DeleteFileA(reportPath.c_str());
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0u);
    std::uint32_t handWritten = 0;
    // Each hand-written interceptor is counted from kCallShapes. The report must agree, and called
    // plus hand-written must equal kFunctionCount, so the sweep reached every function.
    for (std::uint32_t i = 0; i < kCallShapeCount; ++i) handWritten += kCallShapes[i].handWritten;
    ASSERT_GT(handWritten, 0u);
    ASSERT_EQ(report.U32("sweep", "handWritten"), handWritten);
    ASSERT_EQ(report.U32("sweep", "called") + handWritten, kestrel::kFunctionCount);

    std::vector<std::string> faults;
    // A "received" entry is the report's note of arguments that reached the fake differently from
    // how they were passed.
    for (std::uint32_t i = 0; i < kCallShapeCount; ++i)
        if (report.Has(kCallShapes[i].name, "received"))
            faults.push_back(std::string(kCallShapes[i].name) + ": " + report.Text(kCallShapes[i].name, "received"));

    bool complete = false;
    const std::vector<CallRecord> calls = CallRecords(controller.Records(&complete));
    EXPECT_TRUE(complete) << "a declared size differs from the bytes written";
    ASSERT_FALSE(calls.empty());
    // The first record is the wglMakeCurrent call, which is why the walk below starts at 1.
    EXPECT_EQ(calls[0].id, kestrel::api::wglMakeCurrent);
    const std::uint64_t base = report.Address("sweep", "base");
    // On 64-bit the argument region lies above 4 GiB, so a pointer truncated to 32 bits would show
    // up as a wrong field.
    if (sizeof(void*) == 8) {
        EXPECT_NE(base >> 32, 0u) << "the arguments' pointers must not fit in 32 bits";
    }
    std::size_t at = 1;
    // Shapes and records advance together. Pass-through and hand-written shapes are skipped
    // because they leave no record in this sweep.
    for (std::uint32_t i = 0; i < kCallShapeCount && at < calls.size(); ++i) {
        const CallShape& shape = kCallShapes[i];
        if (shape.passThrough || shape.handWritten) continue;
        const std::string name = shape.name;
        if (shape.aliasNumber >= 0) {
            const CallRecord marker{kestrel::kAliasMarkerRecord,
                                    Bytes().u32(shape.apiId).u32(static_cast<std::uint32_t>(shape.aliasNumber)).data()};
            if (!(calls[at] == marker)) {
                faults.push_back(name + ": no alias marker but " + Describe(calls[at]));
                break;  // the records no longer line up with the calls
            }
            ++at;
        }
        // After a wrong id the later records cannot be matched to their shapes, so the walk stops.
        if (at >= calls.size() || calls[at].id != shape.apiId) {
            faults.push_back(name + ": the next record is " + (at < calls.size() ? Describe(calls[at]) : "missing"));
            break;
        }
        const std::string payloadFault = CheckPayload(shape, base, calls[at]);
        if (!payloadFault.empty()) faults.push_back(name + ": " + payloadFault);
        ++at;
    }
    // This holds only if every record was consumed by some call.
    EXPECT_EQ(at, calls.size()) << "records beyond the calls";
    std::string listed;
    // At most 40 faults are listed, while the message still reports the full count.
    for (std::size_t i = 0; i < faults.size() && i < 40; ++i) listed += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << listed;
}
