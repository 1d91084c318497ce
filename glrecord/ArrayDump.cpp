// The client memory that a draw reaches: one client memory block record (id 23) per enabled
// client-memory array, covering exactly the vertices of the draw, written before the draw's record.
#include <algorithm>
#include <new>

#include "capture/GLKestrel.h"
#include "gen/ApiTable.h"
#include "glrecord/RealGL.h"
#include "glrecord/RecorderSupport.h"
#include "glrecord/SizeRules.h"
#include "stream/PointerWidth.h"

namespace kestrel {

void GLKestrel::DumpArrays(ContextState& state, std::uint32_t first, std::uint32_t count, const InstanceRange* instances,
                           std::size_t draws) {
    if (count == 0) return;
    const InstanceRange single;
    if (!instances) {
        instances = &single;
        draws = 1;
    }
    auto dump = [&](const ArrayDescriptor& array, std::uint32_t flags, std::uint32_t divisor = 0) {
        if (!array.enabled || array.pointer == 0 || array.buffer != 0) return;
        // An attribute with a divisor advances by instance, not by vertex.
        std::uint64_t low = first, high = std::uint64_t{first} + count - 1;
        if (divisor != 0) {
            bool any = false;
            for (std::size_t d = 0; d < draws; ++d) {
                if (instances[d].count == 0) continue;
                const std::uint64_t top = std::uint64_t{instances[d].base} + (instances[d].count - 1) / divisor;
                low = any ? std::min<std::uint64_t>(low, instances[d].base) : instances[d].base;
                high = any ? std::max(high, top) : top;
                any = true;
            }
            if (!any) return;
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(array.stride) * low;
        const std::uint64_t length = (high - low) * array.stride + array.elementSize;
        if (!rules::ClientBlockFits(offset, length, kPointerBits)) {
            NoteLeftOut(kLeftOutClientMemory, 0, 0, offset, length);  // the draw is the call that follows
            return;
        }
        const std::uint64_t end = offset + length;
        const auto extent = static_cast<std::uint32_t>(end < 0xFFFFFFFFu ? end : 0xFFFFFFFFu);
        if (const auto entry = extents_.find(array.pointer); entry != extents_.end() && entry->second.extent < extent)
            entry->second.extent = extent;
        const ClientMemoryHead head{array.pointer, static_cast<std::uint32_t>(offset), flags};
        const auto bytes = static_cast<std::uint32_t>(length);
        const void* source = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(array.pointer) + offset);
        BeginRecord(ClientMemoryHead::kId, sizeof head + bytes);
        WriteData(sizeof head, &head);
        // Unreadable memory never stops a draw: its readable prefix, then zeros.
        const std::uint32_t readable = ReadablePrefix(source, bytes, SystemReadable);  // tries the whole first
        WriteData(readable, source);
        WriteBlock(bytes - readable, nullptr);
        ++callsInFrame_;
    };

    state.interleaved.enabled = state.interleavedCoverage != 0 ? 1 : 0;
    const std::uint32_t covered = state.interleavedCoverage;
    dump(state.interleaved, 0);
    if (!(covered & kCoversColour)) dump(state.colour, 0);
    dump(state.edgeFlag, 0);
    dump(state.index, 0);
    if (!(covered & kCoversNormal)) dump(state.normal, 0);
    for (std::size_t unit = 0; unit < state.texCoords.size(); ++unit)
        if (unit != 0 || !(covered & kCoversTexCoord0)) dump(state.texCoords[unit], 0);
    // A divisor is asked of the GL for the client-memory attributes alone, never between glBegin and glEnd.
    auto getAttribute = state.features.instancedArrays && !state.insideBeginEnd
                            ? realgl::Entry<void(__stdcall*)(kgl::GLuint, kgl::GLenum, kgl::GLint*)>(fn::glGetVertexAttribiv)
                            : nullptr;
    for (std::size_t index = 0; index < state.attributes.size(); ++index) {
        const ArrayDescriptor& attribute = state.attributes[index];
        kgl::GLint divisor = 0;
        if (getAttribute && attribute.enabled && attribute.pointer != 0 && attribute.buffer == 0)
            getAttribute(static_cast<kgl::GLuint>(index), 0x88FE, &divisor);
        dump(attribute, 0, divisor > 0 ? static_cast<std::uint32_t>(divisor) : 0);
    }
    if (!(covered & kCoversVertex)) dump(state.vertex, 0);
    dump(state.secondaryColour, 0);
    dump(state.fogCoord, 0);
    dump(state.weight, 0);
    for (std::size_t slot = 0; slot < state.variants.size(); ++slot)
        if (state.VariantInUse(slot)) dump(state.variants[slot], ClientMemoryHead::kVariantFlag);
}

bool GLKestrel::RestartIndex(const ContextState& state, std::uint32_t type, std::uint32_t* index) {
    if (state.primitiveRestartEnabled) {
        *index = state.primitiveRestartIndex;
        return true;
    }
    // The core forms are asked of the GL, and only of a GL that has them (no error for the application).
    auto isEnabled = realgl::Entry<kgl::GLboolean(__stdcall*)(kgl::GLenum)>(fn::glIsEnabled);
    if (!isEnabled) return false;
    if (state.features.version >= 43 && isEnabled(0x8D69)) {  // fixed index: the type's largest value
        *index = type == 0x1401 ? 0xFFu : type == 0x1403 ? 0xFFFFu : 0xFFFFFFFFu;
        return true;
    }
    if (state.features.version >= 31 && isEnabled(0x8F9D)) {
        *index = static_cast<std::uint32_t>(realgl::GetInteger(0x8F9E));
        return true;
    }
    return false;
}

VertexRange GLKestrel::ClientIndexRange(const ContextState& state, std::uint32_t count, std::uint32_t type,
                                        const void* indices, std::int32_t baseVertex) {
    std::uint32_t restartIndex = 0;
    const bool restart = indices && count && RestartIndex(state, type, &restartIndex);
    return RangeOf(ScanIndices(indices, count, type, restart, restartIndex), baseVertex);
}

VertexRange GLKestrel::BufferIndexRange(ContextState& state, std::uint32_t count, std::uint32_t type,
                                        std::uintptr_t offset, std::int32_t baseVertex) {
    const std::uint32_t typeSize = rules::TypeSize(type);
    if (count == 0 || typeSize == 0 || (type != 0x1401 && type != 0x1403 && type != 0x1405)) return {};
    // A buffer the application holds mapped (not persistently) cannot be read back, and the GL
    // refused the draw anyway.
    if (!realgl::BufferReadable(0x8893, state.features.bufferStorage)) return {};
    // The draw's own indices, and never past the buffer's end: the GL reads no others.
    const auto bufferSize = static_cast<std::uint64_t>(realgl::GetBufferParameter(0x8893, 0x8764));
    std::uint64_t bytes = static_cast<std::uint64_t>(count) * typeSize;
    if (offset >= bufferSize) return {};
    if (bytes > bufferSize - offset) bytes = (bufferSize - offset) / typeSize * typeSize;
    std::uint32_t restartIndex = 0;
    const bool restart = bytes != 0 && RestartIndex(state, type, &restartIndex);
    // Read in pieces of a bounded size: the buffer may be far larger than the recorder should hold.
    constexpr std::uint64_t kPiece = 64 * 1024;
    if (!indexReadBack_) indexReadBack_.reset(new (std::nothrow) std::uint8_t[kPiece]);
    if (!indexReadBack_) return {};  // no memory for the read-back: the draw is recorded without its arrays
    IndexScan scan{0, 0, false};
    for (std::uint64_t done = 0; done < bytes;) {
        const std::uint64_t piece = std::min(kPiece, bytes - done);
        std::fill_n(indexReadBack_.get(), static_cast<std::size_t>(piece), std::uint8_t{0});
        realgl::GetBufferSubData(0x8893, static_cast<std::intptr_t>(offset + done), static_cast<std::intptr_t>(piece),
                                 indexReadBack_.get());
        scan.Merge(ScanIndices(indexReadBack_.get(), static_cast<std::uint32_t>(piece / typeSize), type, restart,
                               restartIndex));
        done += piece;
    }
    return RangeOf(scan, baseVertex);
}

void GLKestrel::DumpIndexed(ContextState* state, std::uint32_t count, std::uint32_t type, const void* indices,
                            std::int32_t baseVertex, const InstanceRange* instances) {
    if (!state) return;
    VertexRange range;
    if (state->elementBufferBound) {
        if (state->arrayBufferBound) return;  // vertices in a buffer too: nothing in client memory
        range = BufferIndexRange(*state, count, type, reinterpret_cast<std::uintptr_t>(indices), baseVertex);
    } else {
        range = ClientIndexRange(*state, count, type, indices, baseVertex);
    }
    DumpArrays(*state, range.first, range.count, instances, instances ? 1 : 0);
}

bool GLKestrel::ElementBufferBound(const ContextState* state) const {
    // Without a state the context's features are unknown: a query could raise an error the
    // application sees, so none is made.
    return state && state->elementBufferBound != 0;
}

std::uint32_t GLKestrel::IndexDataSize(bool inBuffer, std::uint32_t count, std::uint32_t type, const void* indices) {
    if (inBuffer) return kPointerBytes;  // the offset, as the pointer it was passed as
    // The GL refuses any other index type without reading; neither is the memory read here.
    const bool indexType = type == 0x1401 || type == 0x1403 || type == 0x1405;
    return indices && indexType ? rules::BlockBytes(count, rules::TypeSize(type)) : 0;
}

std::uint64_t GLKestrel::IndexDataBytes(bool inBuffer, std::uint32_t count, std::uint32_t type, const void* indices) {
    if (inBuffer) return kPointerBytes;
    const bool indexType = type == 0x1401 || type == 0x1403 || type == 0x1405;
    return indices && indexType ? std::uint64_t{count} * rules::TypeSize(type) : 0;
}

void GLKestrel::WriteIndexData(bool inBuffer, std::uint32_t count, std::uint32_t type, const void* indices) {
    if (inBuffer) {
        const Address offset = HandleValue(indices);
        WriteData(sizeof offset, &offset);
        return;
    }
    WriteData(IndexDataSize(false, count, type, indices), indices);
}

}  // namespace kestrel
