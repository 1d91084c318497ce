/*
 * Replays capture records one at a time. Replay first advances the stream tracker and handles the
 * stream's own records: thread switches, drawable descriptions, client memory blocks, mapped
 * writes, left-out notes, frame ends and pixel formats. Any id from kFirstApiId up goes to
 * ReplayCallRecord, which looks up the call's replay entry and description and checks the fixed
 * part. It then counts the call as a query, skips it with a reason, hands it to the hand-written
 * context, array, draw and object replays, or runs the generated replay through a ReplayCall.
 * Outcomes go into the shared ReplayTally. A damaged record returns Step::Damaged with its record
 * number and offset in error().
 */
#include "controller/replay/Replayer.h"

#include <cstring>

#include "controller/reading/LeftOutNote.h"
#include "controller/reading/PayloadLayout.h"
#include "controller/reading/RecordView.h"
#include "controller/reading/StreamRecordKind.h"
#include "controller/replay/ReplayCall.h"
#include "gen/ApiDescription.h"
#include "gen/ApiTable.h"
#include "gen/ReplayTable.h"
#include "controller/replay/SurfaceDrawing.h"
#include "stream/StreamRecordId.h"

namespace kestrel::replay {

namespace {
// What a pointer with no recorded data reads: uploads of zero bytes and the like.
constexpr std::size_t kEmptyBytes = 64u << 10;
// Record ids from this value up are API calls; below it, Replay takes them as the stream's own
// records and ignores any it has no case for.
constexpr std::uint32_t kFirstApiId = 0x40000000u;
constexpr std::uint64_t kSyncStatus = 0x9114;  // GL_SYNC_STATUS
}  // namespace

// The raw counter value, not converted to time.
std::int64_t Ticks() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Returns 0 when fewer than 4 bytes lie at `at`: with size 12, at 8 is read but at 10 gives 0.
// Testing at <= size first keeps size - at from wrapping.
std::uint32_t Replayer::Call::U32(std::uint32_t at) const {
    std::uint32_t value = 0;
    if (at <= size && size - at >= 4) std::memcpy(&value, payload + at, 4);
    return value;
}

// A linear search by name in the call's description. The offset comes from PlaceOf at the recorded
// pointer width, so a field after a pointer sits later in a 64-bit capture than in a 32-bit one.
std::uint32_t Replayer::Call::At(const char* field) const {
    for (unsigned i = 0; i < api->fieldCount; ++i)
        if (std::strcmp(api->fields[i].name, field) == 0) return PlaceOf(*api, i, pointerBits).offset;
    return size;
}

// An unknown name, or a field whose bytes run past the payload, gives 0; a narrower field fills
// only the low bytes of the zeroed value.
std::uint64_t Replayer::Call::Field(const char* field) const {
    for (unsigned i = 0; i < api->fieldCount; ++i) {
        if (std::strcmp(api->fields[i].name, field) != 0) continue;
        const FieldPlace place = PlaceOf(*api, i, pointerBits);
        std::uint64_t value = 0;
        // Fields wider than 8 bytes are cut to their first 8, so the copy never overruns value.
        const std::uint32_t width = place.width < 8 ? place.width : 8;
        if (place.offset <= size && size - place.offset >= width) std::memcpy(&value, payload + place.offset, width);
        return value;
    }
    return 0;
}

std::uint32_t Replayer::Call::FixedSize() const { return FixedSizeOf(*api, pointerBits); }

// glGetIntegerv is resolved once here; when it is missing, ready() is false and Integer answers 0.
Replayer::Replayer(const ReplaySettings& settings, ReplayTally& tally)
    : settings_(settings), tally_(tally), output_(kOutputBytes), empty_(kEmptyBytes) {
    getIntegerv_ = gl_.Get<decltype(getIntegerv_)>("glGetIntegerv");
}

// Makes no context current first, then deletes every real context the replay made.
Replayer::~Replayer() {
    if (current_.context) {
        auto makeCurrent = gl_.Get<BOOL(__stdcall*)(HDC, HGLRC)>("wglMakeCurrent");
        if (makeCurrent) makeCurrent(nullptr, nullptr);
    }
    auto deleteContext = gl_.Get<BOOL(__stdcall*)(HGLRC)>("wglDeleteContext");
    for (auto& [handle, context] : contexts_)
        if (deleteContext && context.real) deleteContext(context.real);
}

std::uint32_t Replayer::Integer(unsigned name) {
    if (name == 0) return 0;  // a target without a binding query
    int value = 0;
    // Without a current context or the entry, the query is not made and the answer is 0.
    if (getIntegerv_ && current_.context) getIntegerv_(name, &value);
    return static_cast<std::uint32_t>(value);
}

std::uint32_t Replayer::CurrentProgram() { return Integer(0x8B8D); }  // GL_CURRENT_PROGRAM

// Counts per name; the reason kept is the first one given, so a later, different reason for the
// same name is dropped.
void Replayer::NotReplayed(const char* name, const std::string& reason) {
    auto& left = tally_.notReplayed[name];
    ++left.count;
    if (left.reason.empty()) left.reason = reason;
}

// Always returns false; callers pair it with Step::Damaged through the comma operator. records_ is
// already counted, so the first record reads as record 1.
bool Replayer::Damaged(const CaptureRecord& record, const std::string& why) {
    error_ = "record " + std::to_string(records_) + " at offset " + std::to_string(record.offset) + ": " + why;
    return false;
}

Replayer::Step Replayer::Replay(CaptureRecord& record) {
    // Counting and advancing the tracker come first, so messages and frame numbers below refer to
    // this record.
    ++records_;
    tracker_.Advance(RecordView::Of(record));
    // Set once, at the first record whose frame reaches firstFrame; rangeTicks measures from here.
    if (!rangeStart_ && tracker_.frame() >= settings_.firstFrame) rangeStart_ = Ticks();
    switch (record.id) {
    case kThreadSwitchRecord: {
        // The context is a handle at the process's width; the replay keys handles by their low 32
        // bits, which is all that a handle of either width carries.
        const RecordView view = RecordView::Of(record);
        const std::uint32_t size = ThreadSwitchSize(record.pointerBits);
        if (record.payload.size() < size)
            return Damaged(record, "a thread switch shorter than " + std::to_string(size) + " bytes"), Step::Damaged;
        SwitchThread(view.U32(0), static_cast<std::uint32_t>(view.Address(4)));
        return Step::Continue;
    }
    case kDrawableRecord: {
        // handle is the byte width of a recorded handle: 8 for a 64-bit capture, 4 for a 32-bit
        // one. The rectangle follows two handles, and the font starts 4 bytes past the 16-byte
        // rectangle: for 64 bits, the rectangle is at 16 and the font at 36.
        const std::uint32_t size = DrawableSize(record.pointerBits), handle = record.pointerBits / 8;
        if (record.payload.size() < size)
            return Damaged(record, "a drawable record shorter than " + std::to_string(size) + " bytes"), Step::Damaged;
        const RecordView view = RecordView::Of(record);
        std::int32_t rect[4];
        LOGFONTA font{};
        std::memcpy(rect, record.payload.data() + 2 * handle, sizeof rect);
        std::memcpy(&font, record.payload.data() + 2 * handle + 20, sizeof font);
        // The device context is the second handle, at offset handle.
        surfaces_.Describe(static_cast<std::uint32_t>(view.Address(handle)), rect, font);
        return Step::Continue;
    }
    case kClientMemoryBlockRecord:
        // The payload is moved out, so the record is empty afterwards; the blocks last only until
        // the next API call record clears them.
        arrays_.AddBlock(std::move(record.payload), record.pointerBits);
        return Step::Continue;
    case kMappedWriteRecord:
        return ApplyMappedWrite(record);
    case kLeftOutRecord: {
        LeftOutNote note;
        ++tally_.leftOut;
        // Every left-out record is counted, but only the first kDifferencesKept that ReadLeftOut
        // can parse are described.
        if (tally_.firstLeftOut.size() < ReplayTally::kDifferencesKept &&
            ReadLeftOut(record.payload.data(), record.payload.size(), note))
            tally_.firstLeftOut.push_back("frame " + std::to_string(tracker_.frame()) + ": " + DescribeLeftOut(note));
        return Step::Continue;
    }
    case kFrameEndRecord: {
        if (record.payload.size() < kFrameEndMinSize)
            return Damaged(record, "a frame end record shorter than 8 bytes"), Step::Damaged;
        // The 8-byte form, of an earlier 64-bit recorder too, holds a 32-bit handle.
        const RecordView view = RecordView::Of(record);
        // A payload of the full size for its width holds a pointer-width handle; a shorter one, of
        // at least 8 bytes, is read as a 32-bit handle.
        const bool whole = record.payload.size() >= FrameEndSize(record.pointerBits);
        return EndFrame(static_cast<std::uint32_t>(whole ? view.Address(0) : view.U32(0)), false);
    }
    case kPixelFormatRecord: {
        const std::uint32_t size = PixelFormatSize(record.pointerBits), handle = record.pointerBits / 8;
        if (record.payload.size() < size)
            return Damaged(record, "a pixel format record shorter than " + std::to_string(size) + " bytes"),
                   Step::Damaged;
        PIXELFORMATDESCRIPTOR set{};
        // The descriptor follows the device context handle and a 4-byte field: at offset 12 in a
        // 64-bit capture and at 8 in a 32-bit one.
        std::memcpy(&set, record.payload.data() + handle + 4, sizeof set);
        surfaces_.NoteFormatSet(static_cast<std::uint32_t>(RecordView::Of(record).Address(0)), set);
        return Step::Continue;
    }
    default:
        break;
    }
    if (record.id < kFirstApiId) return Step::Continue;  // the stream's own records
    const Step step = ReplayCallRecord(record);
    // Client memory records feed the one draw that follows them.
    arrays_.ClearBlocks();
    return step;
}

void* Replayer::EntryFor(std::uint32_t id, const char* name) {
    // Keyed by id and by the address of the name string, so an alias spelling gets its own entry.
    // Lookups that find nothing are not stored, so they are searched again on each call.
    const std::uint64_t key = static_cast<std::uint64_t>(id) << 32 | reinterpret_cast<std::uintptr_t>(name);
    const auto known = entries_.find(key);
    if (known != entries_.end() && known->second) return known->second;
    // The name the application called first, then every other spelling of the function.
    void* entry = gl_.Find(name);
    const description::ApiDescription* api = description::FindApi(id);
    if (!entry && api) entry = gl_.Find(api->name);
    for (unsigned i = 0; !entry && i < description::kAliasCount; ++i)
        if (description::kAliases[i].targetApiId == id) entry = gl_.Find(description::kAliases[i].name);
    if (entry) entries_[key] = entry;
    return entry;
}

// The replay's own glGetError counts as an issued call. Only the first kDifferencesKept
// differences are kept, with their record and frame.
void Replayer::CheckError(const CaptureRecord& record) {
    auto getError = gl_.Get<unsigned(__stdcall*)()>("glGetError");
    if (!getError) return;
    std::uint32_t captured = 0;
    std::memcpy(&captured, record.payload.data(), 4);  // the fixed part, checked: the result alone
    const std::uint32_t replayed = getError();
    Issued();
    ++tally_.errorsChecked;
    if (captured == replayed) return;
    ++tally_.errorsDiffering;
    if (tally_.firstDifferences.size() < ReplayTally::kDifferencesKept)
        tally_.firstDifferences.push_back({records_, tracker_.frame(), captured, replayed});
}

Replayer::Step Replayer::ReplayCallRecord(CaptureRecord& record) {
    const ReplayEntry* entry = FindReplayEntry(record.id);
    const description::ApiDescription* api = description::FindApi(record.id);
    // Both the replay table and the description must know the id; if either lacks it, the record
    // is damaged rather than skipped.
    if (!entry || !api) return Damaged(record, "unknown call id " + std::to_string(record.id)), Step::Damaged;
    const std::uint32_t fixedSize = FixedSizeOf(*api, record.pointerBits);
    if (record.payload.size() < fixedSize)
        return Damaged(record, std::string(api->name) + " of " + std::to_string(record.payload.size()) +
                                   " bytes, shorter than its " + std::to_string(fixedSize) + "-byte fixed part"),
               Step::Damaged;
    // Reports and lookups use the alias the tracker saw the application call, when there is one.
    const char* name = tracker_.alias() ? tracker_.alias()->name : api->name;
    // Without checkErrors or a current context, glGetError goes on through the roles below.
    if (settings_.checkErrors && record.id == api::glGetError && current_.context) {
        CheckError(record);
        return Step::Continue;
    }
    switch (entry->role) {
    case ReplayRole::Query:
        // Queries are counted but never issued.
        ++tally_.queries;
        // The capture does not hold what a poll of a fence's status found: the application polled
        // until it was signalled before it went on, so the replay waits for it at the first poll.
        if (record.id == api::glGetSynciv && current_.context) {
            const Call poll{record.id, name, record.payload.data(), static_cast<std::uint32_t>(record.payload.size()),
                            nullptr, api, record.pointerBits};
            // Only polls of the sync status wait; other pnames pass by.
            if (poll.Field("pname") == kSyncStatus) WaitUntilSignalled(poll.Field("sync"));
        }
        return Step::Continue;
    case ReplayRole::Skipped:
        NotReplayed(name, entry->reason);
        return Step::Continue;
    case ReplayRole::Engine:
    case ReplayRole::Generated:
        break;
    }
    // Only generated calls are dropped here; engine calls go on, since the hand-written context
    // replays are among them.
    if (!current_.context && record.id != 0 && entry->role == ReplayRole::Generated) {
        // A GL call with no context current did nothing when it was made either.
        NotReplayed(name, "made with no context current");
        return Step::Continue;
    }
    // Marks the context's surface as drawn into since its last frame end, for the final images. It
    // is set before the call is known to be issued.
    if (current_.context && DrawsIntoSurface(record.id)) {
        const auto drawing = contexts_.find(current_.context);
        if (drawing != contexts_.end()) drawing->second.drawn = true;
    }
    // Engine calls whose names start with wgl are not looked up in the GL library; their function
    // stays null.
    void* function = entry->role == ReplayRole::Engine && std::strncmp(name, "wgl", 3) == 0 ? nullptr
                                                                                            : EntryFor(record.id, name);
    const Call call{record.id, name, record.payload.data(), static_cast<std::uint32_t>(record.payload.size()), function,
                    api, record.pointerBits};
    // Arrays held back for a draw point into the client memory records just before it, and only
    // where those hold all that the draw reads.
    if (arrays_.Holds(current_.context)) {
        const std::string refused = FeedArrays(call);
        if (!refused.empty()) {
            NotReplayed(name, refused);
            return Step::Continue;
        }
    }
    // Points the fed arrays at nothing again on every return from here on, before Replay's
    // ClearBlocks drops the blocks they point into.
    struct TakeBack {
        Replayer& replayer;
        ~TakeBack() { replayer.TakeBackArrays(); }
    } takeBack{*this};
    if (record.id == api::glBegin) insideBeginEnd_ = true;
    if (record.id == api::glEnd) insideBeginEnd_ = false;
    if (entry->role == ReplayRole::Engine) {
        Step step = Step::Continue;
        // Tried in this order; the first replay that claims the call decides, and a call none
        // claims is tallied below.
        if (ReplayContextCall(call, step) || ReplayArrayCall(call) || ReplayDrawCall(call) || ReplayObjectCall(call)) {
            // A hand-written replay that finds the record damaged says so in error_.
            if (!error_.empty()) return Damaged(record, error_), Step::Damaged;
            return step;
        }
        NotReplayed(name, "no replay written for it");
        return Step::Continue;
    }
    if (!function) {
        NotReplayed(name, "the system OpenGL does not have it");
        return Step::Continue;
    }
    // The generated replay reads its arguments through ReplayCall, which knows where the fixed
    // part ends and where the data blocks start.
    ReplayCall replay(*this, call.payload, call.size, fixedSize, function, record.pointerBits);
    entry->replay(replay);
    if (replay.damaged())
        return Damaged(record, std::string(name) + ": " + std::to_string(replay.BlockSize()) + " bytes of data for " +
                                   replay.damagedParameter() + ", fewer than the " +
                                   std::to_string(replay.expectedBytes()) + " its arguments give"),
               Step::Damaged;
    // A failed call is tallied as not replayed rather than issued; only a call that neither failed
    // nor was damaged counts as issued.
    if (replay.failed())
        NotReplayed(name, std::string("the capture does not hold the data of ") + replay.failedParameter());
    else
        Issued();
    return Step::Continue;
}

}  // namespace kestrel::replay
