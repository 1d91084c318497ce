#include "glrecord/PersistentMapping.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "glrecord/IndexRange.h"

namespace kestrel {

namespace {

std::uint64_t Word(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// A mask with the high bit of every byte of `x` that is zero; its lowest set bit marks the lowest
// zero byte exactly (higher ones may be marked falsely).
std::uint64_t ZeroBytes(std::uint64_t x) {
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// Whether the system keeps write watches cheaply. Windows keeps them with the page tables; Wine
// keeps them by faulting on the first write to each page after every reset (measured here: about
// 75 us a page, against under 1 us to compare the page with the second copy), and under a user-mode
// emulator that fault does not even reach Wine's handler. There every page is compared at every
// point instead: no fault, and the cost follows the mapped size rather than the written pages. Wine
// is told by its own export, never by writing to watched memory.
bool WriteWatchIsCheap() {
    static const bool cheap = [] {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return !ntdll || !GetProcAddress(ntdll, "wine_get_version");
    }();
    return cheap;
}

}  // namespace

std::uint32_t DiffRuns(const std::uint8_t* now, const std::uint8_t* before, std::uint32_t begin, std::uint32_t end,
                       std::vector<WrittenRun>& runs, std::size_t limit) {
    constexpr std::uint32_t kBlock = 64;
    std::uint32_t i = begin;
    while (i < end) {
        // The first differing byte: whole blocks, then words, then bytes.
        while (i + kBlock <= end && std::memcmp(now + i, before + i, kBlock) == 0) i += kBlock;
        while (i + 8 <= end) {
            const std::uint64_t x = Word(now + i) ^ Word(before + i);
            if (x) {
                i += static_cast<std::uint32_t>(__builtin_ctzll(x)) / 8;
                break;
            }
            i += 8;
        }
        if (i + 8 > end)
            while (i < end && now[i] == before[i]) ++i;
        if (i >= end) break;
        const std::uint32_t start = i;
        // The run ends at the first equal byte: whole words while none is, then bytes.
        while (i + 8 <= end) {
            const std::uint64_t equal = ZeroBytes(Word(now + i) ^ Word(before + i));
            if (equal) {
                i += static_cast<std::uint32_t>(__builtin_ctzll(equal)) / 8;
                break;
            }
            i += 8;
        }
        while (i < end && now[i] != before[i]) ++i;
        if (!runs.empty() && runs.back().offset + runs.back().length == start) {
            runs.back().length += i - start;
        } else {
            if (runs.size() >= limit) return start;
            runs.push_back({start, i - start});
        }
    }
    return end;
}

std::unique_ptr<PersistentMapping> PersistentMapping::Create(std::uint32_t group, std::uint32_t buffer,
                                                             std::uint32_t offset, std::uint32_t length,
                                                             std::uint8_t* real, bool readable) {
    if (!real || length == 0) return nullptr;
    std::unique_ptr<PersistentMapping> mapping(new (std::nothrow) PersistentMapping);
    if (!mapping) return nullptr;
    mapping->copy_.reset(new (std::nothrow) std::uint8_t[length]);
    if (!mapping->copy_) return nullptr;
    const DWORD watch = WriteWatchIsCheap() ? MEM_WRITE_WATCH : 0;
    void* shadow = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | watch, PAGE_READWRITE);
    if (!shadow) return nullptr;
    mapping->shadow_ = static_cast<std::uint8_t*>(shadow);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::uint32_t pages = (length + system.dwPageSize - 1) / system.dwPageSize;
    try {
        mapping->pages_.resize(pages);
        mapping->runs_.reserve(kBatchRuns);
    } catch (...) {
        return nullptr;
    }
    mapping->group_ = group;
    mapping->buffer_ = buffer;
    mapping->offset_ = offset;
    mapping->length_ = length;
    mapping->real_ = real;
    mapping->readable_ = readable;
    // A mapping without read access may not be readable: what cannot be read starts as zeros.
    const std::uint32_t can = ReadablePrefix(real, length, DriverMemoryReadable);
    std::memcpy(mapping->copy_.get(), real, can);
    std::memset(mapping->copy_.get() + can, 0, length - can);
    std::memcpy(mapping->shadow_, mapping->copy_.get(), length);
    if (watch) ResetWriteWatch(mapping->shadow_, length);
    mapping->watched_ = watch != 0;
    return mapping;
}

PersistentMapping::~PersistentMapping() {
    if (shadow_ && !abandoned_) VirtualFree(shadow_, 0, MEM_RELEASE);
}

const std::vector<WrittenRun>& PersistentMapping::TakeWrites() {
    takePage_ = 0;
    takeAt_ = 0;
    takeWhole_ = true;
    if (watched_) {
        ULONG_PTR count = pages_.size();
        DWORD pageSize = 0;
        if (GetWriteWatch(WRITE_WATCH_FLAG_RESET, shadow_, length_, pages_.data(), &count, &pageSize) == 0) {
            takeWhole_ = false;
            takePages_ = count;
            pageSize_ = pageSize;
        }
        // Otherwise no answer: the comparison of the whole shadow finds what changed.
    }
    return MoreWrites();
}

const std::vector<WrittenRun>& PersistentMapping::MoreWrites() {
    runs_.clear();
    std::uint8_t* copy = copy_.get();
    const std::uintptr_t regions = takeWhole_ ? 1 : takePages_;
    while (takePage_ < regions) {
        std::uint32_t begin = 0, end = length_;
        if (!takeWhole_) {
            begin = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(pages_[takePage_]) - shadow_);
            end = length_ - begin < pageSize_ ? length_ : begin + pageSize_;
        }
        if (takeAt_ < begin) takeAt_ = begin;
        takeAt_ = DiffRuns(shadow_, copy, takeAt_, end, runs_, kBatchRuns);
        if (takeAt_ < end) break;  // the batch is full: the rest goes in the next
        ++takePage_;
    }
    // The copy first: the real mapping and the record get the same bytes even while another thread
    // goes on writing the shadow (its writes are watched again and found at the next point).
    for (const WrittenRun& run : runs_) {
        std::memcpy(copy + run.offset, shadow_ + run.offset, run.length);
        std::memcpy(real_ + run.offset, copy + run.offset, run.length);
    }
    return runs_;
}

void PersistentMapping::GLWrote(std::uint32_t offset, std::uint32_t length, const std::uint8_t* pattern,
                                std::uint32_t period) {
    if (offset >= length_ || !pattern || period == 0) return;
    const std::uint32_t n = length_ - offset < length ? length_ - offset : length;
    std::uint8_t* copy = copy_.get() + offset;
    std::uint8_t* shadow = shadow_ + offset;
    for (std::uint32_t k = 0, p = 0; k < n; ++k) {
        if (shadow[k] == copy[k]) shadow[k] = pattern[p];
        copy[k] = pattern[p];
        if (++p == period) p = 0;
    }
}

std::uint64_t PersistentMapping::CopyBack() {
    if (!readable_) return 0;
    std::uint64_t copied = 0;
    std::uint8_t* copy = copy_.get();
    for (std::uint32_t i = 0; i < length_; i += 64) {
        const std::uint32_t n = length_ - i < 64 ? length_ - i : 64;
        if (std::memcmp(real_ + i, copy + i, n) == 0) continue;
        for (std::uint32_t k = i; k < i + n; ++k) {
            if (real_[k] == copy[k]) continue;
            // A byte the application changed since keeps its value, and reaches the GL at the next point.
            if (shadow_[k] == copy[k]) {
                shadow_[k] = real_[k];
                ++copied;
            }
            copy[k] = real_[k];
        }
    }
    return copied;
}

}  // namespace kestrel
