// Persistent mappings: the shadows handed to the application and the points where the GL may read
// or write them (draws and dispatches, copies, uploads, clears, read-backs and pixel transfers of
// buffers, flushes of a mapped range, barriers, fences, glFlush and glFinish, swaps, unmaps; the
// generated ones are derived in codegen/kgen/read_points.py). At each point the pages written since
// the last one are compared with what the GL last received; exactly the bytes that changed go into
// the real mapping and, ahead of the call's own record, into a mapped-write record per buffer (per
// batch of runs). An upload into such a buffer hands its bytes to the shadow and the second copy too.
//
// What the GL writes into a persistent buffer (transform feedback, image and storage writes,
// copies, query results) is copied back into the shadow after the waits the application can
// observe: a client wait that reports the fence signalled, a query of the fence's status that
// finds it signalled, and glFinish. Which ranges a shader
// wrote cannot be known here, so every persistent mapping of the context made with read access is
// compared whole with the second copy: a byte that differs was written by the GL, and it goes into
// the shadow unless the application changed that byte since (then the application's value stands
// and reaches the GL at the next point). A mapping without read access is never read by the
// application, so the GL's writes need not reach its shadow.
#include "capture/GLKestrel.h"
#include "gen/ApiTable.h"
#include "glrecord/MappedBuffers.h"
#include "glrecord/RealGL.h"
#include "glrecord/RecorderSupport.h"
#include "glrecord/ShadowPlan.h"
#include "stream/MappedWritePayload.h"

namespace kestrel {

namespace {
constexpr kgl::GLbitfield kMapRead = 0x0001, kMapWrite = 0x0002, kMapPersistent = 0x0040;
constexpr kgl::GLenum kAlreadySignaled = 0x911A, kConditionSatisfied = 0x911C;
constexpr kgl::GLenum kSyncStatus = 0x9114, kSignaled = 0x9119;
}  // namespace

void* GLKestrel::HandMapping(std::uint32_t apiId, kgl::GLuint buffer, void* mapped, std::int64_t offset,
                             std::int64_t length, kgl::GLbitfield access) {
    if (!mapped || buffer == 0 || (access & (kMapPersistent | kMapWrite)) != (kMapPersistent | kMapWrite))
        return mapped;
    ContextState* state = CurrentState();
    if (!state) return mapped;
    // A mapping the mapped-write record cannot place keeps the real pointer: never a shadow shorter
    // than the mapping. Its writes reach the GL unrecorded, and the capture says so.
    const ShadowPlan plan = PlanShadow(offset, length);
    if (!plan.shadowed) {
        if (length > 0)
            NoteLeftOut(kLeftOutMapping, apiId, buffer, static_cast<std::uint64_t>(offset),
                        static_cast<std::uint64_t>(length));
        return mapped;
    }
    // Without a shadow the application writes the real mapping, as it would without a capture.
    std::uint8_t* shadow = persistent_.Add(state->shareGroup, buffer, plan.offset, plan.length,
                                           static_cast<std::uint8_t*>(mapped), (access & kMapRead) != 0);
    return shadow ? shadow : mapped;
}

void GLKestrel::EndPersistentMapping(ContextState* state, kgl::GLuint buffer) {
    if (persistent_.empty() || !state) return;
    // The unmap's own record carries every byte: the batches are only copied.
    if (PersistentMapping* mapping = persistent_.Find(state->shareGroup, buffer))
        for (bool more = !mapping->TakeWrites().empty(); more; more = !mapping->MoreWrites().empty()) {
        }
    persistent_.Remove(state->shareGroup, buffer);
}

void GLKestrel::WritePersistentMappings() {
    // A call inside another is covered by the outer one's point.
    if (!OutermostRunning()) return;
    ContextState* state = CurrentState();
    if (!state) return;
    persistent_.ForGroup(state->shareGroup, [this](PersistentMapping& mapping) {
        // A record a batch: more than one only for a mapping written in more than kBatchRuns places.
        for (const std::vector<WrittenRun>* runs = &mapping.TakeWrites(); !runs->empty();
             runs = &mapping.MoreWrites()) {
            std::uint64_t bytes = 0;
            for (const WrittenRun& run : *runs) bytes += run.length;
            const std::uint64_t size = sizeof(MappedWriteHead) + runs->size() * sizeof(MappedWriteRun) + bytes;
            if (size > 0xFFFFFFF0u) continue;  // more than a record holds: a mapping is at most 4 GiB here
            const MappedWriteHead head{mapping.buffer(), static_cast<std::uint32_t>(runs->size())};
            BeginRecord(kMappedWriteRecord, static_cast<std::uint32_t>(size));
            WriteData(sizeof head, &head);
            for (const WrittenRun& run : *runs) {
                const MappedWriteRun at{mapping.offset() + run.offset, run.length};
                WriteData(sizeof at, &at);
            }
            for (const WrittenRun& run : *runs) WriteData(run.length, mapping.copy() + run.offset);
        }
    });
}

void GLKestrel::NotePersistentGLWrite(kgl::GLenum target, kgl::GLuint buffer, std::intptr_t offset,
                                      std::intptr_t size, const void* pattern, std::uint32_t period) {
    ContextState* state = CurrentState();
    if (!state || offset < 0 || size <= 0 || !pattern) return;
    if (target) {
        const std::uint32_t binding = MappedBufferTable::BindingQuery(target);
        buffer = binding ? static_cast<kgl::GLuint>(realgl::GetInteger(binding)) : 0u;
    }
    PersistentMapping* mapping = buffer ? persistent_.Find(state->shareGroup, buffer) : nullptr;
    if (!mapping) return;
    // The part of the write that the mapping covers, the pattern taken up where it falls there.
    const std::uint64_t begin = static_cast<std::uint64_t>(offset), end = begin + static_cast<std::uint64_t>(size);
    const std::uint64_t from = begin > mapping->offset() ? begin : mapping->offset();
    const std::uint64_t to = end < std::uint64_t{mapping->offset()} + mapping->length()
                                 ? end
                                 : std::uint64_t{mapping->offset()} + mapping->length();
    if (from >= to) return;
    const auto* bytes = static_cast<const std::uint8_t*>(pattern);
    if (period == 0 || period >= end - begin) {
        mapping->GLWrote(static_cast<std::uint32_t>(from - mapping->offset()), static_cast<std::uint32_t>(to - from),
                         bytes + (from - begin), static_cast<std::uint32_t>(to - from));
    } else {
        // A repeated pattern starts in step with the write; whole periods only reach the mapping.
        const std::uint64_t skip = (period - (from - begin) % period) % period;
        if (from + skip >= to) return;
        mapping->GLWrote(static_cast<std::uint32_t>(from + skip - mapping->offset()),
                         static_cast<std::uint32_t>(to - from - skip), bytes, period);
    }
}

void GLKestrel::CopyPersistentBack() {
    if (!OutermostRunning()) return;
    if (ContextState* state = CurrentState())
        persistent_.ForGroup(state->shareGroup, [](PersistentMapping& mapping) { mapping.CopyBack(); });
}

// A signalled wait makes the GL's writes visible to the application.

kgl::GLenum GLKestrel::glClientWaitSync(kgl::GLsync sync, kgl::GLbitfield flags, kgl::GLuint64 timeout) {
    EnterCall();
    const kgl::GLenum result =
        CallReal<kgl::GLenum>(*this, fn::glClientWaitSync, api::glClientWaitSync, sync, flags, timeout);
    if (result == kAlreadySignaled || result == kConditionSatisfied) AfterGLWait();
    if (ShouldRecordOrLeave()) return result;
    RecordValues(*this, api::glClientWaitSync, sync, flags, timeout, result);
    LeaveCall();
    return result;
}

// A fence polled instead of waited for: found signalled, it is a wait the application observes.
void GLKestrel::glGetSynciv(kgl::GLsync sync, kgl::GLenum pname, kgl::GLsizei count, kgl::GLsizei* length,
                            kgl::GLint* values) {
    EnterCall();
    CallReal<void>(*this, fn::glGetSynciv, api::glGetSynciv, sync, pname, count, length, values);
    if (pname == kSyncStatus && values && count > 0 && values[0] == static_cast<kgl::GLint>(kSignaled)) AfterGLWait();
    if (ShouldRecordOrLeave()) return;
    RecordValues(*this, api::glGetSynciv, sync, pname, count, length, values);
    LeaveCall();
}

// The pointer of a mapping, asked again: the shadow the application was handed, not the real one.

void GLKestrel::ShadowOfMapping(void** pointer) {
    if (persistent_.empty() || !pointer || !*pointer) return;
    if (ContextState* state = CurrentState())
        persistent_.ForGroup(state->shareGroup, [pointer](PersistentMapping& mapping) {
            if (mapping.real() == *pointer) *pointer = mapping.shadow();
        });
}

// The target's or the buffer's mapping pointer, recorded as the generated recorders record it.
template <class Object>
void GLKestrel::MappingPointerQuery(unsigned index, std::uint32_t apiId, Object object, kgl::GLenum pname,
                                    void** params) {
    EnterCall();
    CallReal<void>(*this, index, apiId, object, pname, params);
    ShadowOfMapping(params);
    if (ShouldRecordOrLeave()) return;
    RecordValues(*this, apiId, object, pname, params);
    LeaveCall();
}

void GLKestrel::glGetBufferPointervARB(kgl::GLenum target, kgl::GLenum pname, void** params) {
    MappingPointerQuery(fn::glGetBufferPointervARB, api::glGetBufferPointervARB, target, pname, params);
}

void GLKestrel::glGetNamedBufferPointerv(kgl::GLuint buffer, kgl::GLenum pname, void** params) {
    MappingPointerQuery(fn::glGetNamedBufferPointerv, api::glGetNamedBufferPointerv, buffer, pname, params);
}

void GLKestrel::glGetNamedBufferPointervEXT(kgl::GLuint buffer, kgl::GLenum pname, void** params) {
    MappingPointerQuery(fn::glGetNamedBufferPointervEXT, api::glGetNamedBufferPointervEXT, buffer, pname, params);
}

}  // namespace kestrel
