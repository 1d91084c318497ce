// A persistent mapping handed to the application as a shadow that the system watches for writes
// (where it does so cheaply; elsewhere every page of the shadow is compared at every point).
// The GL may read a persistent mapping at any time while it stays mapped, so what the application
// writes must reach the capture at every point where the GL may read it. Page protection would
// raise faults inside the application; a write-watched shadow costs nothing while it is written and
// one query at each point where the GL reads. A second copy, as the GL last received the bytes,
// lets only the bytes that changed be recorded (a ring written in part keeps its record small) and
// lets bytes the GL wrote be told from bytes the application wrote. Only bytes the application
// changed ever reach the real mapping: a byte between two of them may hold what the GL wrote there
// since, which the copy does not know.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

// A run of bytes, relative to the start of a mapping.
struct WrittenRun {
    std::uint32_t offset;
    std::uint32_t length;
};

// Appends to `runs` the runs of bytes in [begin, end) where `now` differs from `before`; a run that
// starts where the last one in `runs` ends lengthens it. No run holds an equal byte. Stops before a
// run that would make `runs` longer than `limit` and returns where it stopped; `end` when it got
// there. `runs` never grows past `limit`, so with that room reserved it never allocates.
std::uint32_t DiffRuns(const std::uint8_t* now, const std::uint8_t* before, std::uint32_t begin, std::uint32_t end,
                       std::vector<WrittenRun>& runs, std::size_t limit);

class PersistentMapping {
public:
    // Runs taken at once: more make another batch (another record) at the same point.
    static constexpr std::size_t kBatchRuns = 4096;

    // The shadow of `length` bytes at `real`, filled from it; null when memory for it cannot be had.
    static std::unique_ptr<PersistentMapping> Create(std::uint32_t group, std::uint32_t buffer, std::uint32_t offset,
                                                     std::uint32_t length, std::uint8_t* real, bool readable);
    ~PersistentMapping();
    PersistentMapping(const PersistentMapping&) = delete;
    PersistentMapping& operator=(const PersistentMapping&) = delete;

    // The runs the application changed since the last take, now copied into the real mapping, in
    // batches of at most kBatchRuns: TakeWrites starts a take and gives the first batch, MoreWrites
    // each next one, empty when there are no more. A batch's bytes are at copy() + run.offset until
    // the next call.
    const std::vector<WrittenRun>& TakeWrites();
    const std::vector<WrittenRun>& MoreWrites();
    // The GL wrote `length` known bytes at `offset` of the mapping (an upload or a clear of the
    // buffer), `pattern` repeated every `period` bytes: they become what the GL last received, and
    // the shadow's where the application has not written since, so that neither an older shadow
    // byte is sent over them nor the application's next write of the old value is missed.
    void GLWrote(std::uint32_t offset, std::uint32_t length, const std::uint8_t* pattern, std::uint32_t period);
    // The bytes the GL changed in the real mapping since it last received ours, copied into the
    // shadow where the application has not written since. Mappings without read access are never
    // read by the application: nothing to do. Returns the bytes copied.
    std::uint64_t CopyBack();
    // The shadow stays allocated: the application may hold the pointer past the point where the
    // mapping is forgotten (its contexts deleted while the application still holds the pointer).
    void Abandon() { abandoned_ = true; }

    std::uint32_t group() const { return group_; }
    std::uint32_t buffer() const { return buffer_; }
    std::uint32_t offset() const { return offset_; }
    std::uint32_t length() const { return length_; }
    std::uint8_t* shadow() const { return shadow_; }
    const std::uint8_t* real() const { return real_; }
    const std::uint8_t* copy() const { return copy_.get(); }

private:
    PersistentMapping() = default;

    std::uint32_t group_ = 0;  // the share group of the contexts that reach the buffer
    std::uint32_t buffer_ = 0, offset_ = 0, length_ = 0;
    std::uint8_t* real_ = nullptr;
    std::uint8_t* shadow_ = nullptr;        // write-watched
    std::unique_ptr<std::uint8_t[]> copy_;  // what the real mapping last received from us
    std::vector<void*> pages_;              // room for every page of the shadow
    std::vector<WrittenRun> runs_;          // room for kBatchRuns, reserved
    // The take under way: the written pages (or the whole shadow), the one being compared and where.
    std::uintptr_t takePages_ = 0;
    std::uint32_t takePage_ = 0, takeAt_ = 0, pageSize_ = 0;
    bool takeWhole_ = false;
    bool readable_ = false;
    bool watched_ = false;  // allocated with a write watch
    bool abandoned_ = false;
};

}  // namespace kestrel
