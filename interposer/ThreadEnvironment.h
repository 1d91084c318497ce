// The calling thread's id and TLS slot values read straight from its thread environment block, as
// GetCurrentThreadId and TlsGetValue read them, without the library call and without TlsGetValue's
// SetLastError: the gate asks for both several times in every recorded call.
#pragma once
#include <windows.h>

namespace kestrel {

inline constexpr DWORD kTebTlsSlotCount = 64;

#if defined(__x86_64__)
// The block is at gs: in a 64-bit process, with 8-byte fields.
inline constexpr unsigned long kTebThreadId = 0x48;     // ClientId.UniqueThread
inline constexpr unsigned long kTebTlsSlots = 0x1480;   // the first 64 TLS slots

// The id never changes on a thread, so repeated reads may be merged.
inline DWORD CurrentThreadId() {
    DWORD id;
    __asm__("movl %%gs:%c1, %0" : "=r"(id) : "i"(kTebThreadId));
    return id;
}

// The value at an offset into the block: a TLS slot's, at TebTlsSlotOffset.
inline void* TebValueAt(unsigned long offset) {
    void* value;
    __asm__ volatile("movq %%gs:(%1), %0" : "=r"(value) : "r"(static_cast<unsigned long long>(offset)) : "memory");
    return value;
}
inline constexpr unsigned long kTebSlotBytes = 8;
#else
inline constexpr unsigned long kTebThreadId = 0x24;     // ClientId.UniqueThread
inline constexpr unsigned long kTebTlsSlots = 0xE10;    // the first 64 TLS slots

// The id never changes on a thread, so repeated reads may be merged.
inline DWORD CurrentThreadId() {
    DWORD id;
    __asm__("movl %%fs:%c1, %0" : "=r"(id) : "i"(kTebThreadId));
    return id;
}

inline void* TebValueAt(unsigned long offset) {
    void* value;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset) : "memory");
    return value;
}
inline constexpr unsigned long kTebSlotBytes = 4;
#endif

// Where the block holds a TLS slot's value; 0 for the expansion slots, which live elsewhere, and
// for no slot.
inline constexpr unsigned long TebTlsSlotOffset(DWORD slot) {
    return slot < kTebTlsSlotCount ? kTebTlsSlots + slot * kTebSlotBytes : 0;
}

inline void* TlsSlotValue(DWORD slot) {
    if (const unsigned long offset = TebTlsSlotOffset(slot)) return TebValueAt(offset);
    return TlsGetValue(slot);
}

}  // namespace kestrel
