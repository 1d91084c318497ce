// The fake system library. Every export is a stub of two instructions that hands its index to one
// common routine: log the argument bytes, run the programmed hook and output write, then return
// the programmed result (and on i686 pop the arguments as the stdcall function would).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/glrecord/fake/FakeControl.h"
#include "tests/glrecord/support/CallShapes.h"

namespace {

// Every function and pass-through export; kCallShapes describes each.
constexpr std::uint32_t kSlots = 0
#define KESTREL_CALL_SHAPE(index, name, bytes, params, result, id, alias, hand) +1
#define KESTREL_PASS_SHAPE(slot, name, bytes) +1
#include "test/CallShapes.inc"
#undef KESTREL_CALL_SHAPE
#undef KESTREL_PASS_SHAPE
    ;

// Read by the common routine: the result registers, the bytes to pop (i686), and a floating result.
struct Return {
    std::uint32_t low, high, argBytes, floatKind;  // floatKind: 0 none, 1 float, 2 double
    double value;
};

struct Output {
    std::uint32_t argOffset;  // of the pointer argument among the logged argument bytes
    std::vector<std::uint8_t> bytes;
};

struct State {
    CRITICAL_SECTION lock;
    Return returns[kSlots];
    void(__cdecl* hooks[kSlots])() = {};
    std::map<std::uint32_t, Output> outputs;
    std::vector<fakegl::LogEntry> log;
    std::map<std::string, std::uint32_t> byName;

    State() {
        InitializeCriticalSection(&lock);
        for (std::uint32_t i = 0; i < kSlots; ++i) {
            const std::uint64_t value = fakegl::DefaultResult(i);
            const CallShape& shape = kCallShapes[i];
            returns[i] = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32),
                          ArgumentBytes(shape), shape.result == 'f' ? 1u : shape.result == 'd' ? 2u : 0u,
                          fakegl::DefaultFloatResult(i)};
            byName[shape.name] = i;
        }
        // The string queries hand out a real string, as a driver's are: a recorder reads them.
        static const char kVersion[] = "1.1 fake";
        for (const char* name : {"glGetString", "glGetStringi"}) {
            const auto found = byName.find(name);
            if (found == byName.end()) continue;
            const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(kVersion));
            returns[found->second].low = static_cast<std::uint32_t>(address);
            returns[found->second].high = static_cast<std::uint32_t>(address >> 32);
        }
    }
};

State& state() {
    static State s;
    return s;
}

void Log(std::uint32_t index, const std::uint8_t* args) {
    State& s = state();
    fakegl::LogEntry entry{};
    entry.index = index;
    entry.argBytes = std::min(ArgumentBytes(kCallShapes[index]), fakegl::kMaxArgBytes);
    std::memcpy(entry.args, args, entry.argBytes);
    EnterCriticalSection(&s.lock);
    s.log.push_back(entry);
    LeaveCriticalSection(&s.lock);
}

}  // namespace

extern "C" const Return* __cdecl FakeCall(std::uint32_t index, const std::uint8_t* args) {
    State& s = state();
    Log(index, args);
    if (s.hooks[index]) s.hooks[index]();
    EnterCriticalSection(&s.lock);
    auto output = s.outputs.find(index);
    if (output != s.outputs.end()) {
        void* destination = nullptr;
        std::memcpy(&destination, args + output->second.argOffset, sizeof destination);
        if (destination) std::memcpy(destination, output->second.bytes.data(), output->second.bytes.size());
    }
    LeaveCriticalSection(&s.lock);
    return &s.returns[index];
}

#if defined(__x86_64__)
// The Microsoft x64 convention: the first four arguments come in RCX, RDX, R8, R9 or XMM0-3 by the
// class of each, the rest on the stack above the caller's 32 bytes of home space. Spilled by the
// common routine, the general registers in the home space and the XMM registers in xmm; the logged
// slots take each of the first four from the register its class uses.
extern "C" const Return* FakeCall64(std::uint32_t index, const std::uint64_t* stack, const std::uint64_t* xmm) {
    const CallShape& shape = kCallShapes[index];
    std::uint64_t slots[fakegl::kMaxArgBytes / 8] = {};
    const std::uint32_t count = std::min(ArgumentBytes(shape), fakegl::kMaxArgBytes) / 8;
    const std::size_t classes = std::strlen(shape.params);
    for (std::uint32_t k = 0; k < count; ++k)
        slots[k] = k < kRegisterSlots && k < classes && IsFloating(shape.params[k]) ? xmm[k] : stack[k];
    return FakeCall(index, reinterpret_cast<const std::uint8_t*>(slots));
}

// eax: the stub's index. On return: rax, or xmm0 for a floating result; the caller pops nothing.
asm(".text\n"
    ".globl fake_common\n"
    ".seh_proc fake_common\n"
    "fake_common:\n"
    "    movq %rcx, 8(%rsp)\n"         // the home space, right below the stack arguments
    "    movq %rdx, 16(%rsp)\n"
    "    movq %r8, 24(%rsp)\n"
    "    movq %r9, 32(%rsp)\n"
    "    subq $72, %rsp\n"             // home space of the call below, the XMM spill, alignment
    "    .seh_stackalloc 72\n"
    "    .seh_endprologue\n"
    "    movq %xmm0, 32(%rsp)\n"
    "    movq %xmm1, 40(%rsp)\n"
    "    movq %xmm2, 48(%rsp)\n"
    "    movq %xmm3, 56(%rsp)\n"
    "    movl %eax, %ecx\n"
    "    leaq 80(%rsp), %rdx\n"
    "    leaq 32(%rsp), %r8\n"
    "    call FakeCall64\n"
    "    movl 12(%rax), %ecx\n"
    "    cmpl $1, %ecx\n"
    "    jne 1f\n"
    "    cvtsd2ss 16(%rax), %xmm0\n"
    "    jmp 2f\n"
    "1:  cmpl $2, %ecx\n"
    "    jne 2f\n"
    "    movsd 16(%rax), %xmm0\n"
    "2:  movq 0(%rax), %rax\n"         // low and high: the whole 64-bit result
    "    addq $72, %rsp\n"
    "    ret\n"
    ".seh_endproc\n");

#define FAKE_STUB(index)                     \
    asm(".text\n"                            \
        ".globl fake_stub_" #index "\n"      \
        "fake_stub_" #index ":\n"            \
        "    movl $" #index ", %eax\n"       \
        "    jmp fake_common\n");
#else
// eax: the stub's index. On return: eax:edx (and st(0) for a floating result), arguments popped.
asm(".text\n"
    ".globl _fake_common\n"
    "_fake_common:\n"
    "    leal 4(%esp), %ecx\n"        // the arguments, above the return address
    "    pushl %ecx\n"
    "    pushl %eax\n"
    "    call _FakeCall\n"
    "    addl $8, %esp\n"
    "    movl %eax, %ecx\n"
    "    cmpl $0, 12(%ecx)\n"
    "    je 1f\n"
    "    fldl 16(%ecx)\n"             // x87 results are extended: the caller rounds a float itself
    "1:  popl %eax\n"                 // return address
    "    addl 8(%ecx), %esp\n"        // drop the arguments
    "    pushl %eax\n"
    "    movl 4(%ecx), %edx\n"
    "    movl 0(%ecx), %eax\n"
    "    ret\n");

#define FAKE_STUB(index)                     \
    asm(".text\n"                            \
        ".globl _fake_stub_" #index "\n"     \
        "_fake_stub_" #index ":\n"           \
        "    movl $" #index ", %eax\n"       \
        "    jmp _fake_common\n");
#endif
#define KESTREL_CALL_SHAPE(index, name, bytes, params, result, id, alias, hand) FAKE_STUB(index)
#define KESTREL_PASS_SHAPE(slot, name, bytes) FAKE_STUB(slot)
#include "test/CallShapes.inc"
#undef KESTREL_CALL_SHAPE
#undef KESTREL_PASS_SHAPE

#define KESTREL_CALL_SHAPE(index, name, bytes, params, result, id, alias, hand) extern "C" void fake_stub_##index();
#define KESTREL_PASS_SHAPE(slot, name, bytes) extern "C" void fake_stub_##slot();
#include "test/CallShapes.inc"
#undef KESTREL_CALL_SHAPE
#undef KESTREL_PASS_SHAPE

namespace {
void* const kStubs[kSlots] = {
#define KESTREL_CALL_SHAPE(index, name, bytes, params, result, id, alias, hand) reinterpret_cast<void*>(&fake_stub_##index),
#define KESTREL_PASS_SHAPE(slot, name, bytes) reinterpret_cast<void*>(&fake_stub_##slot),
#include "test/CallShapes.inc"
#undef KESTREL_CALL_SHAPE
#undef KESTREL_PASS_SHAPE
};
}  // namespace

// Answers with the fake's own stub for every name of the table, null for any other name.
extern "C" void* __stdcall FakeWglGetProcAddress(const char* name) {
    State& s = state();
    const std::uint32_t self = s.byName.at("wglGetProcAddress");
    Log(self, reinterpret_cast<const std::uint8_t*>(&name));
    if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) return nullptr;
    auto found = s.byName.find(name);
    return found == s.byName.end() ? nullptr : kStubs[found->second];
}

extern "C" std::uint32_t __cdecl FakeTakeLog(fakegl::LogEntry* out, std::uint32_t capacity) {
    State& s = state();
    EnterCriticalSection(&s.lock);
    const std::uint32_t count = static_cast<std::uint32_t>(s.log.size());
    if (out) std::copy_n(s.log.begin(), std::min(count, capacity), out);
    s.log.clear();
    LeaveCriticalSection(&s.lock);
    return count;
}

extern "C" void __cdecl FakeSetResult(std::uint32_t index, std::uint64_t value, double floatValue) {
    if (index >= kSlots) return;
    Return& r = state().returns[index];
    r.low = static_cast<std::uint32_t>(value);
    r.high = static_cast<std::uint32_t>(value >> 32);
    r.value = floatValue;
}

extern "C" void __cdecl FakeSetOutput(std::uint32_t index, std::uint32_t argument, const void* bytes, std::uint32_t size) {
    if (index >= kSlots) return;
    State& s = state();
    EnterCriticalSection(&s.lock);
    if (bytes) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        s.outputs[index] = {ArgumentOffset(kCallShapes[index], argument), std::vector<std::uint8_t>(first, first + size)};
    } else {
        s.outputs.erase(index);
    }
    LeaveCriticalSection(&s.lock);
}

extern "C" void __cdecl FakeSetHook(std::uint32_t index, void(__cdecl* hook)()) {
    if (index < kSlots) state().hooks[index] = hook;
}

extern "C" void* __cdecl FakeStubAddress(std::uint32_t index) { return index < kSlots ? kStubs[index] : nullptr; }
