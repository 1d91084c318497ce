// Client arrays and draws. A pointer into client memory is held back and set again at each draw from
// the client memory records before it; index data comes from the draw's record unless an element
// buffer is bound, when the recorded value is an offset into it.
#include <cstring>
#include <string>
#include <vector>

#include "controller/replay/ArrayBindings.h"
#include "controller/replay/Replayer.h"
#include "gen/ApiTable.h"
#include "glrecord/SizeRules.h"

namespace kestrel::replay {

namespace {
constexpr std::uint32_t kTexture0 = 0x84C0;

// Size of one index for the recorded index type. Any other type gives 0, so the byte count at 207
// becomes 0 and both index checks are skipped. For example, 6 unsigned-short indices need 6 * 2 =
// 12 bytes.
std::uint32_t IndexBytes(std::uint32_t type) {
    switch (type) {
    case 0x1401: return 1;  // unsigned byte
    case 0x1403: return 2;  // unsigned short
    case 0x1405: return 4;  // unsigned int
    default: return 0;
    }
}

// Turns a recorded 64-bit value (a buffer offset, or 0) into a pointer value for the GL. Where
// uintptr_t is 32 bits wide, the cast drops the high half.
const void* AsPointer(std::uint64_t value) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)); }
}  // namespace

// Returns false only for calls this handler does not own, so the caller can try another handler.
// Every pointer call returns true, whether it reached the GL or was reported as not replayed.
bool Replayer::ReplayArrayCall(const Call& call) {
    switch (call.id) {
    case api::glVertexPointer:
    case api::glColorPointer:
    case api::glNormalPointer:
    case api::glTexCoordPointer:
    case api::glMultiTexCoordPointerEXT:
    case api::glIndexPointer:
    case api::glEdgeFlagPointer:
    case api::glSecondaryColorPointerEXT:
    case api::glFogCoordPointerEXT:
    case api::glWeightPointerARB:
    case api::glVertexAttribPointerARB:
    case api::glVertexAttribIPointerEXT:
    case api::glVertexAttribLPointer:
    case api::glInterleavedArrays:
        if (!call.entry) {
            NotReplayed(call.name, "the system OpenGL does not have it");
            return true;
        }
        SetArrayPointer(call);
        Issued();
        return true;
    default:
        return false;
    }
}

// Keeps the call's fixed fields and its pointer apart, works out which array slot the call sets,
// and updates what a held interleaved array still stands for. It then either issues the call now
// (a buffer is bound, the pointer is null, or the call is glInterleavedArrays) or holds it under
// its key for the draws that follow.
void Replayer::SetArrayPointer(const Call& call) {
    // The pointer is the last field of every pointer call: the fields before it lie where a 32-bit
    // capture has them.
    const std::uint32_t fixed = call.FixedSize();
    ClientArrays::Array array;
    array.id = call.id;
    array.entry = call.entry;
    // Only the fixed part is copied; the pointer value is kept on its own in array.pointer, so it
    // can be replaced at issue time.
    array.payload.assign(call.payload, call.payload + fixed);
    array.pointer = call.Field("pointer");
    const bool attribute = call.id == api::glVertexAttribPointerARB || call.id == api::glVertexAttribIPointerEXT ||
                           call.id == api::glVertexAttribLPointer;
    if (attribute) {
        // The attribute index is overwritten in the copied payload, so the key built below and the
        // later issued call both use AttributeIndex's result, not the recorded index.
        const std::uint32_t index = AttributeIndex(call.U32(0));
        std::memcpy(array.payload.data(), &index, 4);
    }
    // Read when the pointer is set, because IssuePointer may run later with another client unit
    // active. Every other array records unit 0.
    array.unit = call.id == api::glTexCoordPointer ? Integer(kClientActiveTexture) : 0;
    // Which array it sets: generic attributes and texture units each have their own.
    std::uint64_t key = static_cast<std::uint64_t>(call.id) << 32;
    // High 32 bits hold the call id; low 32 bits hold the attribute index, the first payload field
    // of glMultiTexCoordPointerEXT, or the client unit. For example, glTexCoordPointer on unit
    // kTexture0 gives (id << 32) | kTexture0, the same key as the last entry of covered at 101.
    if (attribute || call.id == api::glMultiTexCoordPointerEXT) {
        std::uint32_t index = 0;
        std::memcpy(&index, array.payload.data(), 4);
        key |= index;
    }
    else if (call.id == api::glTexCoordPointer)
        key |= array.unit;
    // The interleaved array stands for the vertex, colour, normal and unit 0 texture arrays it sets
    // until a pointer call of their own takes one back, as the recorder counts them.
    const std::uint64_t interleavedKey = static_cast<std::uint64_t>(api::glInterleavedArrays) << 32;
    // Bit for the array this call replaces: 1 vertex, 2 colour, 4 normal, 8 unit-0 texture
    // coordinates (set by either texture call). These bits are in the order of covered at 101. Any
    // other call gives 0 and leaves the coverage alone.
    const std::uint32_t takesBack = call.id == api::glVertexPointer                                     ? 1u
                                    : call.id == api::glColorPointer                                    ? 2u
                                    : call.id == api::glNormalPointer                                   ? 4u
                                    : (call.id == api::glTexCoordPointer && array.unit == kTexture0) ||
                                              (call.id == api::glMultiTexCoordPointerEXT && (key & 0xFFFFFFFFu) == kTexture0)
                                        ? 8u
                                        : 0u;
    // For example, a held interleaved array with covers 0b1011 that meets glColorPointer
    // (takesBack 2) is left with covers 0b1001.
    if (ClientArrays::Array* interleaved = arrays_.Interleaved(current_.context, interleavedKey))
        interleaved->covers &= ~takesBack;
    if (call.id == api::glInterleavedArrays) {
        // It sets the arrays it covers: what was held for them is replaced.
        std::uint32_t format = 0;
        // The interleaved format is the first 4-byte field of the payload.
        std::memcpy(&format, array.payload.data(), 4);
        array.covers = rules::InterleavedLayout(format).coverage;
        const std::uint64_t covered[] = {static_cast<std::uint64_t>(api::glVertexPointer) << 32,
                                         static_cast<std::uint64_t>(api::glColorPointer) << 32,
                                         static_cast<std::uint64_t>(api::glNormalPointer) << 32,
                                         static_cast<std::uint64_t>(api::glTexCoordPointer) << 32 | kTexture0};
        // Bit i of covers matches covered[i]. Each covered array that was held separately is
        // released, so its older client pointer is not set again over the interleaved one.
        for (unsigned bit = 0; bit < 4; ++bit)
            if (array.covers & (1u << bit)) arrays_.Release(current_.context, covered[bit]);
    }
    // A bound array buffer makes the recorded value an offset. Any client array held under the
    // same key is released, because the GL now holds the offset.
    if (Integer(kArrayBufferBinding) != 0) {
        // A buffer offset: the value means the same to the replay.
        arrays_.Release(current_.context, key);
        IssuePointer(array, AsPointer(array.pointer));
        return;
    }
    // Client memory, or none (a null pointer): held, so that a draw that reads it is checked. The
    // interleaved call also enables and disables arrays as it is made: issued now without its memory,
    // so that a draw finds the arrays enabled as the application's did.
    if (array.pointer == 0 || call.id == api::glInterleavedArrays) IssuePointer(array, nullptr);
    // MeasureArray runs before the move on the next line leaves array moved-from.
    MeasureArray(array);
    arrays_.Hold(current_.context, key, std::move(array));
}

// Makes one pointer call from the held fields. The at lambda reads a 4-byte field at a byte
// offset, and gives 0 for a field that would run past the payload. For example, with a 12-byte
// payload, at(8) reads bytes 8 to 11 and at(12) gives 0.
void Replayer::IssuePointer(const ClientArrays::Array& array, const void* pointer) {
    auto at = [&array](std::uint32_t offset) {
        std::uint32_t value = 0;
        if (offset + 4 <= array.payload.size()) std::memcpy(&value, array.payload.data() + offset, 4);
        return value;
    };
    using Four = void(__stdcall*)(std::uint32_t, std::uint32_t, std::uint32_t, const void*);
    using Three = void(__stdcall*)(std::uint32_t, std::uint32_t, const void*);
    using Two = void(__stdcall*)(std::uint32_t, const void*);
    using Five = void(__stdcall*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const void*);
    // The call id picks the argument list. An id not listed here issues nothing.
    switch (array.id) {
    case api::glTexCoordPointer: {
        // Texture coordinate arrays belong to the client texture unit they were set for.
        auto clientActive = gl_.Get<void(__stdcall*)(unsigned)>("glClientActiveTexture");
        const std::uint32_t unit = Integer(kClientActiveTexture);
        // The client unit is switched only when it differs from the array's unit, and is put back
        // at 139. Later calls therefore see the unit the replay had before. Without
        // glClientActiveTexture, the array goes to whatever unit is current.
        if (clientActive && unit != array.unit) clientActive(array.unit);
        reinterpret_cast<Four>(array.entry)(at(0), at(4), at(8), pointer);
        if (clientActive && unit != array.unit) clientActive(unit);
        break;
    }
    case api::glVertexPointer:
    case api::glColorPointer:
    case api::glSecondaryColorPointerEXT:
    case api::glWeightPointerARB:
        // size, type, stride, pointer.
        reinterpret_cast<Four>(array.entry)(at(0), at(4), at(8), pointer);
        break;
    case api::glNormalPointer:
    case api::glIndexPointer:
    case api::glFogCoordPointerEXT:
    case api::glInterleavedArrays:
        // Two fields, then the pointer (for glInterleavedArrays, the format and the stride).
        reinterpret_cast<Three>(array.entry)(at(0), at(4), pointer);
        break;
    case api::glEdgeFlagPointer:
        // Only the stride comes before the pointer.
        reinterpret_cast<Two>(array.entry)(at(0), pointer);
        break;
    case api::glMultiTexCoordPointerEXT:
    case api::glVertexAttribIPointerEXT:
    case api::glVertexAttribLPointer:
        // Four fields: the unit comes first for glMultiTexCoordPointerEXT, the index first for the
        // two attribute calls.
        reinterpret_cast<Five>(array.entry)(at(0), at(4), at(8), at(12), pointer);
        break;
    case api::glVertexAttribPointerARB: {
        // index, size, type, the 1-byte normalized flag, stride, pointer
        const std::uint8_t normalized = array.payload.size() > 12 ? array.payload[12] : 0;
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::int32_t, std::uint32_t, std::uint8_t, std::int32_t,
                                          const void*)>(array.entry)(at(0), static_cast<std::int32_t>(at(4)), at(8),
                                                                     normalized, static_cast<std::int32_t>(at(13)), pointer);
        break;
    }
    default:
        break;
    }
}

// Handles only the draws listed. Draws that are not listed return false, so glDrawArrays-style
// calls go elsewhere. A call that is not replayed, or that sets error_, still returns true but
// skips Issued().
bool Replayer::ReplayDrawCall(const Call& call) {
    switch (call.id) {
    case api::glDrawElements:
    case api::glDrawElementsBaseVertex:
    case api::glDrawElementsInstancedARB:
    case api::glDrawElementsInstancedBaseVertex:
    case api::glDrawRangeElementsEXT:
    case api::glDrawRangeElementsBaseVertex:
    case api::glMultiDrawArraysEXT:
    case api::glMultiDrawElementsEXT:
    case api::glMultiDrawElementsBaseVertex:
    case api::glDrawArraysIndirect:
    case api::glDrawElementsIndirect:
        break;
    default:
        return false;
    }
    if (!call.entry) {
        NotReplayed(call.name, "the system OpenGL does not have it");
        return true;
    }
    // Whether an element buffer is bound decides what the recorded indices field means.
    const bool elementBuffer = Integer(kElementBufferBinding) != 0;
    const std::uint32_t fixed = call.FixedSize();
    // Index data after the fixed part: the indices, or the offset again when a buffer holds them.
    const void* indices = nullptr;
    // Each single-list case below calls this before issuing. With an element buffer, the pointer
    // is the recorded offset; without one, it points at the index bytes recorded after the fixed
    // part.
    auto single = [&]() { indices = elementBuffer ? AsPointer(call.Field("indices")) : call.After(fixed); };
    // Indices from the record must be as many as the draw reads.
    const bool multi = call.id == api::glMultiDrawArraysEXT || call.id == api::glMultiDrawElementsEXT ||
                       call.id == api::glMultiDrawElementsBaseVertex || call.id == api::glDrawArraysIndirect ||
                       call.id == api::glDrawElementsIndirect;
    // Only one-list draws from client memory are checked here; the multi and indirect draws check
    // their own data below.
    if (!multi && !elementBuffer) {
        const std::int32_t count = call.Int("count");
        // A count of 0 or less, or an unknown type, needs 0 bytes.
        const std::uint64_t bytes = count > 0 ? static_cast<std::uint64_t>(count) * IndexBytes(call.Handle("type")) : 0;
        if (bytes > 0 && call.Field("indices") == 0) {
            NotReplayed(call.name, "it draws from a null index pointer");
            return true;
        }
        // Sets error_ instead of NotReplayed. For example: "glDrawElements: 8 bytes of indices,
        // fewer than the 12 it draws".
        if (call.SizeAfter(fixed) < bytes) {
            error_ = std::string(call.name) + ": " + std::to_string(call.SizeAfter(fixed)) +
                     " bytes of indices, fewer than the " + std::to_string(bytes) + " it draws";
            return true;
        }
    }
    // v gives a field as 32-bit unsigned, i as signed. Both read by field name from the call.
    auto v = [&call](const char* field) { return static_cast<std::uint32_t>(call.Field(field)); };
    auto i = [&call](const char* field) { return call.Int(field); };
    switch (call.id) {
    case api::glDrawElements:
        single();
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::int32_t, std::uint32_t, const void*)>(call.entry)(
            v("mode"), i("count"), v("type"), indices);
        break;
    case api::glDrawElementsBaseVertex:
    case api::glDrawElementsInstancedARB:
        single();
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::int32_t, std::uint32_t, const void*, std::int32_t)>(
            call.entry)(v("mode"), i("count"), v("type"), indices,
                        i(call.id == api::glDrawElementsBaseVertex ? "basevertex" : "primcount"));
        break;
    case api::glDrawElementsInstancedBaseVertex:
        single();
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::int32_t, std::uint32_t, const void*, std::int32_t,
                                          std::int32_t)>(call.entry)(v("mode"), i("count"), v("type"), indices,
                                                                     i("instancecount"), i("basevertex"));
        break;
    case api::glDrawRangeElementsEXT:
        single();
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t,
                                          const void*)>(call.entry)(v("mode"), v("start"), v("end"), i("count"),
                                                                    v("type"), indices);
        break;
    case api::glDrawRangeElementsBaseVertex:
        single();
        reinterpret_cast<void(__stdcall*)(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t,
                                          const void*, std::int32_t)>(call.entry)(v("mode"), v("start"), v("end"),
                                                                                  i("count"), v("type"), indices,
                                                                                  i("basevertex"));
        break;
    case api::glMultiDrawArraysEXT: {
        // After the fixed part come primcount firsts, then primcount counts, each 4 bytes. For
        // example, primcount 3 needs 24 bytes, and the counts start at fixed + 12.
        const std::int32_t count = i("primcount");
        if (count > 0 && call.SizeAfter(fixed) < 8ull * static_cast<std::uint32_t>(count))
            return NotReplayed(call.name, "its firsts and counts are cut short"), true;
        // A primcount of 0 or less issues nothing but still reaches Issued().
        if (count > 0)
            reinterpret_cast<void(__stdcall*)(std::uint32_t, const void*, const void*, std::int32_t)>(call.entry)(
                v("mode"), call.After(fixed), call.After(fixed + 4 * count), count);
        break;
    }
    case api::glMultiDrawElementsEXT:
    case api::glMultiDrawElementsBaseVertex: {
        const bool baseVertex = call.id == api::glMultiDrawElementsBaseVertex;
        const std::int32_t draws = i(baseVertex ? "drawcount" : "primcount");
        // No draws: nothing is issued, and the break still reaches Issued().
        if (draws <= 0) break;
        // The counts come first, one 4-byte value for each draw.
        if (call.SizeAfter(fixed) < 4ull * static_cast<std::uint32_t>(draws))
            return NotReplayed(call.name, "its counts are cut short"), true;
        const std::uint32_t type = v("type");
        // An offset into the element buffer is recorded as the pointer it was passed as.
        const std::uint32_t offsetBytes = call.pointerBits / 8;
        std::vector<std::int32_t> counts(draws);
        std::memcpy(counts.data(), call.After(fixed), 4u * draws);
        std::vector<const void*> lists(draws);
        // at walks the record list by list. For example, 2 draws with counts {3, 6} of unsigned
        // short from client memory put the lists at fixed + 8 and fixed + 14, and at ends at fixed
        // + 26.
        std::uint32_t at = fixed + 4u * draws;
        for (std::int32_t d = 0; d < draws; ++d) {
            // A negative count is treated as 0 bytes. With an element buffer, each list is one
            // recorded offset, whatever its count.
            const std::uint64_t bytes = elementBuffer ? offsetBytes : std::uint64_t(counts[d] > 0 ? counts[d] : 0) * IndexBytes(type);
            if (call.SizeAfter(at) < bytes) return NotReplayed(call.name, "its index data is cut short"), true;
            std::uint64_t offset = 0;
            if (elementBuffer) std::memcpy(&offset, call.After(at), offsetBytes);
            lists[d] = elementBuffer ? AsPointer(offset) : call.After(at);
            at += static_cast<std::uint32_t>(bytes);
        }
        if (baseVertex) {
            // The base vertices follow the last list, one 4-byte value for each draw.
            if (call.SizeAfter(at) < 4ull * static_cast<std::uint32_t>(draws)) return NotReplayed(call.name, "its base vertices are cut short"), true;
            reinterpret_cast<void(__stdcall*)(std::uint32_t, const void*, std::uint32_t, const void* const*, std::int32_t,
                                              const void*)>(call.entry)(v("mode"), counts.data(), type, lists.data(), draws,
                                                                        call.After(at));
        } else {
            reinterpret_cast<void(__stdcall*)(std::uint32_t, const void*, std::uint32_t, const void* const*,
                                              std::int32_t)>(call.entry)(v("mode"), counts.data(), type, lists.data(), draws);
        }
        break;
    }
    case api::glDrawArraysIndirect:
    case api::glDrawElementsIndirect: {
        // The command is in the record when it came from client memory, else in the bound buffer.
        const bool elements = call.id == api::glDrawElementsIndirect;
        // An element command has five 4-byte fields, an arrays command four.
        const std::uint32_t commandBytes = elements ? 20 : 16;
        // With a draw-indirect buffer bound, the field is an offset into it. Otherwise the command
        // must be in the record, or the call is not replayed.
        const void* command = Integer(kDrawIndirectBinding) != 0 ? AsPointer(call.Field("indirect"))
                              : call.SizeAfter(fixed) >= commandBytes ? call.After(fixed)
                                                                       : nullptr;
        if (!command) return NotReplayed(call.name, "the capture does not hold its command"), true;
        if (elements)
            reinterpret_cast<void(__stdcall*)(std::uint32_t, std::uint32_t, const void*)>(call.entry)(v("mode"), v("type"), command);
        else
            reinterpret_cast<void(__stdcall*)(std::uint32_t, const void*)>(call.entry)(v("mode"), command);
        break;
    }
    default:
        break;
    }
    // Reached only after a draw was issued, or after a multi draw with nothing to draw.
    Issued();
    return true;
}

}  // namespace kestrel::replay
