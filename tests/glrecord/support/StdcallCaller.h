// Calls an exported function of any shape with its argument bytes laid out as
// tests/glrecord/support/CallShapes.h lays them out: the i686 stack of a stdcall function, or the
// 8-byte slots of the Microsoft x64 convention.
#pragma once
#include <cstdint>

// The integer result registers: edx:eax, or rax.
extern "C" std::uint64_t __cdecl CallStdcall(const void* function, const void* args, std::uint32_t argBytes);
// For a function with a floating result: on i686 it comes back on the x87 stack, which must be
// popped; at 64 bits it is xmm0 as the callee left it (a float in its low four bytes).
extern "C" double __cdecl CallStdcallFloat(const void* function, const void* args, std::uint32_t argBytes);
