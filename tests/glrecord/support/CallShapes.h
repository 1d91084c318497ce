// The call shape of every entry point (generated from the API table): how to call it generically
// and what its record must be.
#pragma once
#include <cstdint>
#include <string>

struct CallShape {
    std::uint32_t index;      // function index = real-entry slot; pass-through exports follow
    const char* name;
    std::uint32_t argBytes;   // on the i686 stack; ArgumentBytes gives them at the process's width
    const char* params;       // one class per argument: p z b s i f d q
    char result;              // v b s i f d q p z
    std::uint32_t apiId;      // 0 for a pass-through export
    std::int32_t aliasNumber; // -1 unless an alias
    bool passThrough;
    bool handWritten;         // runs a hand-written recorder, which has tests of its own
};

extern const CallShape kCallShapes[];
extern const std::uint32_t kCallShapeCount;

const CallShape* FindShape(const std::string& name);

// How arguments are passed, at the width of this process: on the i686 stack by their size (a double
// or 8-byte integer takes two words), or one 8-byte slot each in the Microsoft x64 convention.
inline constexpr bool kSlotPerArgument = sizeof(void*) == 8;
constexpr std::uint32_t SlotBytes(char argumentClass) {
    return kSlotPerArgument || argumentClass == 'd' || argumentClass == 'q' ? 8 : 4;
}
// Bytes of its value: what callee and record see of it.
constexpr std::uint32_t ValueBytes(char argumentClass) {
    switch (argumentClass) {
    case 'b': return 1;
    case 's': return 2;
    case 'p':
    case 'z': return sizeof(void*);
    case 'd':
    case 'q': return 8;
    default: return 4;
    }
}
// Floating arguments among the first four of a 64-bit call come in XMM registers, the others in
// general registers, one register per slot position.
constexpr bool IsFloating(char argumentClass) { return argumentClass == 'f' || argumentClass == 'd'; }
constexpr std::uint32_t kRegisterSlots = 4;

// The bytes of all arguments of a call, laid out as above. The exports that pass straight through
// have no classes: each of their arguments is a word of the i686 stack.
constexpr std::uint32_t ArgumentBytes(const CallShape& shape) {
    if (shape.passThrough) return kSlotPerArgument ? shape.argBytes / 4 * 8 : shape.argBytes;
    std::uint32_t bytes = 0;
    for (const char* p = shape.params; *p; ++p) bytes += SlotBytes(*p);
    return bytes;
}
// Where an argument starts among them.
constexpr std::uint32_t ArgumentOffset(const CallShape& shape, std::uint32_t position) {
    std::uint32_t at = 0;
    for (std::uint32_t k = 0; k < position && shape.params[k]; ++k) at += SlotBytes(shape.params[k]);
    return at;
}
