#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kestrel {

// 17 to 256 bytes: 16-byte moves, the last one ending exactly at the end. A loop, not unrolled:
// unrolled for every size up to 256, the compiler spills a vector on the way.
__attribute__((always_inline)) inline void CopyVectors(unsigned char* d, const unsigned char* s, uint32_t size) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size - 16));
#pragma GCC unroll 1
    for (uint32_t i = 0; i + 16 < size; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size - 16), last);
}

#if defined(__i386__)
// Out of line in a 32-bit build: a vector register anywhere in a recorder makes it realign its
// stack on every call, also on the calls whose blocks are small.
__attribute__((noinline)) inline void CopyVectorsOutOfLine(unsigned char* d, const unsigned char* s, uint32_t size) {
    CopyVectors(d, s, size);
}
#endif

// msvcrt's memcpy costs ~10 ns for a 64-byte block under Wine; the small blocks that make up most
// records are copied here with loads and stores the compiler inlines. Large blocks go to memcpy.
inline void CopyBytes(void* dest, const void* src, uint32_t size) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(src);
    if (size <= 16) {
        if (size >= 8) {  // two 8-byte moves that overlap in the middle
            uint64_t head, tail;
            __builtin_memcpy(&head, s, 8);
            __builtin_memcpy(&tail, s + size - 8, 8);
            __builtin_memcpy(d, &head, 8);
            __builtin_memcpy(d + size - 8, &tail, 8);
        } else if (size >= 4) {
            uint32_t head, tail;
            __builtin_memcpy(&head, s, 4);
            __builtin_memcpy(&tail, s + size - 4, 4);
            __builtin_memcpy(d, &head, 4);
            __builtin_memcpy(d + size - 4, &tail, 4);
        } else if (size > 0) {
            d[0] = s[0];
            d[size / 2] = s[size / 2];
            d[size - 1] = s[size - 1];
        }
        return;
    }
    if (size <= 256) {
#if defined(__i386__)
        CopyVectorsOutOfLine(d, s, size);
#else
        CopyVectors(d, s, size);
#endif
        return;
    }
    std::memcpy(d, s, size);
}

}  // namespace kestrel
