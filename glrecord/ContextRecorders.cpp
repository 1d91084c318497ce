// The wgl recorders of pixel formats, contexts and device contexts, and glViewport: every device
// context they name gets its drawable record brought up to date before their own record.
#include <windows.h>

#include <bit>
#include <cstring>
#include <type_traits>

#include "capture/GLKestrel.h"
#include "gen/ApiTable.h"
#include "glrecord/RealGL.h"
#include "glrecord/RecorderSupport.h"
#include "stream/PixelFormatPayload.h"
#include "stream/PointerWidth.h"

namespace kestrel {

namespace {

// A pointer or handle at the process's pointer width, any other value as its 32 bits.
template <class T>
auto Word(T value) {
    // Pointers and handles go through HandleValue; any other argument must be exactly 4 bytes for
    // bit_cast to compile, so a FLOAT keeps its raw bit pattern rather than being converted to an
    // integer.
    if constexpr (std::is_pointer_v<T>)
        return HandleValue(value);
    else
        return std::bit_cast<std::uint32_t>(value);
}

// The common shape: real call, gate, drawable of the device context, then the arguments and the
// result as 32-bit values, handles and pointers at the pointer width.
template <class R, class... A>
R DeviceContextCall(GLKestrel& k, unsigned index, std::uint32_t apiId, kgl::HDC dc, A... args) {
    // The real function runs first, so the result recorded is the one the application receives; it
    // is looked up by index and cast to a stdcall pointer that takes the device context and then
    // the remaining arguments in order.
    k.EnterCall();
    const R result = reinterpret_cast<R(__stdcall*)(kgl::HDC, A...)>(k.RealEntry(index, apiId))(dc, args...);
    // On true the result is returned unrecorded, and LeaveCall is not reached here.
    if (k.ShouldRecordOrLeave()) return result;
    // Tracking the device context before BeginRecord puts any drawable record it writes ahead of
    // this call's record in the stream.
    k.TrackDrawable(dc);
    // The layout is the device context, each argument in order, then the result; kSize is the byte
    // count that both BeginRecord and WriteData use.
    const Packed payload(HandleValue(dc), Word(args)..., Word(result));
    k.BeginRecord(apiId, payload.kSize);
    k.WriteData(payload.kSize, payload.bytes);
    k.LeaveCall();
    return result;
}

// Copies the bytes of value at offset at and advances at by its size; each caller sizes its array
// to hold every Put it makes.
template <class T, std::size_t N>
void Put(std::uint8_t (&to)[N], std::size_t& at, const T& value) {
    std::memcpy(to + at, &value, sizeof value);
    at += sizeof value;
}

}  // namespace

// DeviceContextCall records only a pointer's address, but this method copies the descriptor's
// contents into the record.
int GLKestrel::wglChoosePixelFormat(kgl::HDC hdc, const kgl::PIXELFORMATDESCRIPTOR* ppfd) {
    EnterCall();
    const int result = reinterpret_cast<int(__stdcall*)(kgl::HDC, const kgl::PIXELFORMATDESCRIPTOR*)>(
        RealEntry(fn::wglChoosePixelFormat, api::wglChoosePixelFormat))(hdc, ppfd);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hdc);
    // The 48 bytes are the 40-byte descriptor, the 4-byte int result and 4 for the handle, with
    // kPointerExtraBytes added for a wider handle; the array is zero-filled, so a null descriptor
    // records as 40 zero bytes.
    std::uint8_t payload[48 + kPointerExtraBytes] = {};
    std::size_t at = 0;
    Put(payload, at, HandleValue(hdc));
    if (ppfd) std::memcpy(payload + at, ppfd, 40);
    // at advances past the descriptor slot even when ppfd is null, so the result always lands at
    // the same offset.
    at += 40;
    Put(payload, at, result);
    BeginRecord(api::wglChoosePixelFormat, sizeof payload);
    WriteData(sizeof payload, payload);
    LeaveCall();
    return result;
}

// A successful set writes two records: a PixelFormatPayload holding the format the driver actually
// set, then the call's own record. A failed set writes only the call's own record.
kgl::BOOL GLKestrel::wglSetPixelFormat(kgl::HDC hdc, int iPixelFormat, const kgl::PIXELFORMATDESCRIPTOR* ppfd) {
    EnterCall();
    const kgl::BOOL result = reinterpret_cast<kgl::BOOL(__stdcall*)(kgl::HDC, int, const kgl::PIXELFORMATDESCRIPTOR*)>(
        RealEntry(fn::wglSetPixelFormat, api::wglSetPixelFormat))(hdc, iPixelFormat, ppfd);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hdc);
    // The descriptor handed in may describe what was asked for rather than the format set (a format
    // chosen by attributes): the buffers the program draws with are the set format's own.
    auto describe =
        realgl::Entry<int(__stdcall*)(kgl::HDC, int, kgl::UINT, kgl::PIXELFORMATDESCRIPTOR*)>(fn::wglDescribePixelFormat);
    PixelFormatPayload set{};
    // describe is checked for null before use, and a zero return from it also skips the extra
    // record; the descriptor is filled in place inside set.
    if (result && describe &&
        describe(hdc, iPixelFormat, sizeof set.descriptor, reinterpret_cast<kgl::PIXELFORMATDESCRIPTOR*>(&set.descriptor))) {
        set.deviceContext = HandleValue(hdc);
        set.format = iPixelFormat;
        BeginRecord(PixelFormatPayload::kId, sizeof set);
        WriteData(sizeof set, &set);
    }
    // The payload is four bytes longer than wglChoosePixelFormat's, for iPixelFormat placed
    // between the handle and the descriptor.
    std::uint8_t payload[52 + kPointerExtraBytes] = {};
    std::size_t at = 0;
    Put(payload, at, HandleValue(hdc));
    Put(payload, at, iPixelFormat);
    if (ppfd) std::memcpy(payload + at, ppfd, 40);
    at += 40;
    Put(payload, at, result);
    BeginRecord(api::wglSetPixelFormat, sizeof payload);
    WriteData(sizeof payload, payload);
    LeaveCall();
    return result;
}

// Pointer arguments are recorded as addresses only: the attribute lists, and the formats written
// back through piFormats and nNumFormats, are not copied.
kgl::BOOL GLKestrel::wglChoosePixelFormatARB(kgl::HDC hdc, const int* piAttribIList, const kgl::FLOAT* pfAttribFList,
                                             kgl::UINT nMaxFormats, int* piFormats, kgl::UINT* nNumFormats) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglChoosePixelFormatARB, api::wglChoosePixelFormatARB, hdc,
                                        piAttribIList, pfAttribFList, nMaxFormats, piFormats, nNumFormats);
}

kgl::HPBUFFERARB GLKestrel::wglCreatePbufferARB(kgl::HDC hDC, int iPixelFormat, int iWidth, int iHeight,
                                                const int* piAttribList) {
    return DeviceContextCall<kgl::HPBUFFERARB>(*this, fn::wglCreatePbufferARB, api::wglCreatePbufferARB, hDC,
                                               iPixelFormat, iWidth, iHeight, piAttribList);
}

int GLKestrel::wglDescribePixelFormat(kgl::HDC hdc, int iPixelFormat, kgl::UINT nBytes, kgl::LPPIXELFORMATDESCRIPTOR ppfd) {
    return DeviceContextCall<int>(*this, fn::wglDescribePixelFormat, api::wglDescribePixelFormat, hdc, iPixelFormat,
                                  nBytes, ppfd);
}

kgl::BOOL GLKestrel::wglDescribeLayerPlane(kgl::HDC hDc, int pixelFormat, int layerPlane, kgl::UINT nBytes,
                                           const kgl::LAYERPLANEDESCRIPTOR* plpd) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglDescribeLayerPlane, api::wglDescribeLayerPlane, hDc, pixelFormat,
                                        layerPlane, nBytes, plpd);
}

int GLKestrel::wglGetPixelFormat(kgl::HDC hdc) {
    return DeviceContextCall<int>(*this, fn::wglGetPixelFormat, api::wglGetPixelFormat, hdc);
}

int GLKestrel::wglGetLayerPaletteEntries(kgl::HDC hdc, int iLayerPlane, int iStart, int cEntries,
                                         const kgl::COLORREF* pcr) {
    return DeviceContextCall<int>(*this, fn::wglGetLayerPaletteEntries, api::wglGetLayerPaletteEntries, hdc,
                                  iLayerPlane, iStart, cEntries, pcr);
}

int GLKestrel::wglSetLayerPaletteEntries(kgl::HDC hdc, int iLayerPlane, int iStart, int cEntries,
                                         const kgl::COLORREF* pcr) {
    return DeviceContextCall<int>(*this, fn::wglSetLayerPaletteEntries, api::wglSetLayerPaletteEntries, hdc,
                                  iLayerPlane, iStart, cEntries, pcr);
}

kgl::BOOL GLKestrel::wglRealizeLayerPalette(kgl::HDC hdc, int iLayerPlane, kgl::BOOL bRealize) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglRealizeLayerPalette, api::wglRealizeLayerPalette, hdc,
                                        iLayerPlane, bRealize);
}

kgl::BOOL GLKestrel::wglUseFontBitmapsA(kgl::HDC hDC, kgl::DWORD first, kgl::DWORD count, kgl::DWORD listBase) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglUseFontBitmapsA, api::wglUseFontBitmapsA, hDC, first, count,
                                        listBase);
}

kgl::BOOL GLKestrel::wglUseFontBitmapsW(kgl::HDC hDC, kgl::DWORD first, kgl::DWORD count, kgl::DWORD listBase) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglUseFontBitmapsW, api::wglUseFontBitmapsW, hDC, first, count,
                                        listBase);
}

kgl::BOOL GLKestrel::wglUseFontOutlinesA(kgl::HDC hDC, kgl::DWORD first, kgl::DWORD count, kgl::DWORD listBase,
                                         kgl::FLOAT deviation, kgl::FLOAT extrusion, int format,
                                         kgl::LPGLYPHMETRICSFLOAT lpgmf) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglUseFontOutlinesA, api::wglUseFontOutlinesA, hDC, first, count,
                                        listBase, deviation, extrusion, format, lpgmf);
}

kgl::BOOL GLKestrel::wglUseFontOutlinesW(kgl::HDC hDC, kgl::DWORD first, kgl::DWORD count, kgl::DWORD listBase,
                                         kgl::FLOAT deviation, kgl::FLOAT extrusion, int format,
                                         kgl::LPGLYPHMETRICSFLOAT lpgmf) {
    return DeviceContextCall<kgl::BOOL>(*this, fn::wglUseFontOutlinesW, api::wglUseFontOutlinesW, hDC, first, count,
                                        listBase, deviation, extrusion, format, lpgmf);
}

// After creating the context, records the drawable, then a pixel format record for a windowless
// surface, then the creation with the probed surface geometry, in that order.
kgl::HGLRC GLKestrel::wglCreateContext(kgl::HDC hDc) {
    EnterCall();
    const kgl::HGLRC result = reinterpret_cast<kgl::HGLRC(__stdcall*)(kgl::HDC)>(
        RealEntry(fn::wglCreateContext, api::wglCreateContext))(hDc);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hDc);
    // WindowFromDC returns NULL for a device context that is not tied to a window; a null hDc
    // skips this block as well.
    if (hDc && !WindowFromDC(hDc)) {
        // A windowless surface's pixel format is shown as if the application had set it.
        std::uint8_t format[52 + kPointerExtraBytes] = {};
        std::size_t at = 0;
        // An index of 0 or below leaves descriptor all zero, and that index is recorded as it is.
        const int index = GetPixelFormat(hDc);
        PIXELFORMATDESCRIPTOR descriptor{};
        if (index > 0) DescribePixelFormat(hDc, index, sizeof descriptor, &descriptor);
        Put(format, at, HandleValue(hDc));
        Put(format, at, index);
        // The record copies wglSetPixelFormat's layout (handle, format index, 40-byte descriptor,
        // result), and the result written is 1 (TRUE).
        Put(format, at, descriptor);
        Put(format, at, std::uint32_t{1});
        BeginRecord(api::wglSetPixelFormat, sizeof format);
        WriteData(sizeof format, format);
        // The extra record is counted in callsInFrame_ as a call of its own.
        ++callsInFrame_;
    }
    // The geometry is probed whether or not creation succeeded; only a non-null context gets a
    // state.
    const Geometry geometry = ProbeGeometry(hDc);
    if (result) CreateState(result);
    // The array is not zero-filled: the Puts below write every byte and must add up to exactly 28
    // plus the extra width of two handles.
    std::uint8_t payload[28 + 2 * kPointerExtraBytes];
    std::size_t at = 0;
    Put(payload, at, HandleValue(hDc));
    Put(payload, at, HandleValue(result));
    Put(payload, at, geometry.rect);
    Put(payload, at, geometry.kind);
    BeginRecord(api::wglCreateContext, sizeof payload);
    WriteData(sizeof payload, payload);
    LeaveCall();
    return result;
}

// Works as wglCreateContext does, without the windowless pixel format record, and with level
// placed after the device context.
kgl::HGLRC GLKestrel::wglCreateLayerContext(kgl::HDC hDc, int level) {
    EnterCall();
    const kgl::HGLRC result = reinterpret_cast<kgl::HGLRC(__stdcall*)(kgl::HDC, int)>(
        RealEntry(fn::wglCreateLayerContext, api::wglCreateLayerContext))(hDc, level);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hDc);
    const Geometry geometry = ProbeGeometry(hDc);
    if (result) CreateState(result);
    std::uint8_t payload[32 + 2 * kPointerExtraBytes];
    std::size_t at = 0;
    Put(payload, at, HandleValue(hDc));
    Put(payload, at, level);
    Put(payload, at, HandleValue(result));
    Put(payload, at, geometry.rect);
    Put(payload, at, geometry.kind);
    BeginRecord(api::wglCreateLayerContext, sizeof payload);
    WriteData(sizeof payload, payload);
    LeaveCall();
    return result;
}

// Works as wglCreateContext does, but the new state is tied to hShareContext, and the attribute
// list's bytes follow the fixed payload in the same record.
kgl::HGLRC GLKestrel::wglCreateContextAttribsARB(kgl::HDC hDC, kgl::HGLRC hShareContext, const int* attribList) {
    EnterCall();
    const kgl::HGLRC result = reinterpret_cast<kgl::HGLRC(__stdcall*)(kgl::HDC, kgl::HGLRC, const int*)>(
        RealEntry(fn::wglCreateContextAttribsARB, api::wglCreateContextAttribsARB))(hDC, hShareContext, attribList);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hDC);
    const Geometry geometry = ProbeGeometry(hDC);
    if (result) CreateState(result, hShareContext);
    std::uint32_t listBytes = 0;
    if (attribList) {
        std::uint32_t pairs = 0;
        while (attribList[2 * pairs] != 0) ++pairs;
        listBytes = 8 * pairs + 4;
    }
    std::uint8_t payload[40 + 4 * kPointerExtraBytes];
    std::size_t at = 0;
    Put(payload, at, HandleValue(hDC));
    Put(payload, at, HandleValue(hShareContext));
    Put(payload, at, HandleValue(attribList));
    Put(payload, at, listBytes);
    Put(payload, at, HandleValue(result));
    Put(payload, at, geometry.rect);
    Put(payload, at, geometry.kind);
    // The size given to BeginRecord covers both writes below; the attribList pointer is also kept
    // in the payload, as an address.
    BeginRecord(api::wglCreateContextAttribsARB, sizeof payload + listBytes);
    WriteData(sizeof payload, payload);
    WriteData(listBytes, attribList);
    LeaveCall();
    return result;
}

// Activates a context on this thread. On success it binds the context's state to the device
// context and sets that state up at its first activation.
kgl::BOOL GLKestrel::wglMakeCurrent(kgl::HDC hDc, kgl::HGLRC newContext) {
    EnterCall();
    // Runs before the real switch, while the outgoing context is still current on this thread.
    BeforeMakeCurrent(hDc, newContext);
    const kgl::BOOL result = reinterpret_cast<kgl::BOOL(__stdcall*)(kgl::HDC, kgl::HGLRC)>(
        RealEntry(fn::wglMakeCurrent, api::wglMakeCurrent))(hDc, newContext);
    if (ShouldRecordOrLeave()) return result;
    TrackDrawable(hDc);
    const Packed payload(HandleValue(hDc), HandleValue(newContext), static_cast<std::uint32_t>(result));
    BeginRecord(api::wglMakeCurrent, payload.kSize);
    WriteData(payload.kSize, payload.bytes);
    // A failed switch changes neither the state nor this thread's entry; a successful release with
    // a null context still stores that null context's handle value for the thread.
    if (result) {
        if (newContext) {
            ContextState* state = nullptr;
            const auto found = contextStates_.find(HandleValue(newContext));
            // A context whose creation was not recorded gets its state now, so that its draws are
            // still captured.
            state = found != contextStates_.end() ? found->second.get() : &CreateState(newContext);
            // InitialiseState runs after ResolveAllExtensions, so the extensions are resolved by
            // the time the state is set up.
            if (!state->initialised()) {
                ResolveAllExtensions();  // does its work at the first activation in the process only
                InitialiseState(*state);
            }
            // What it drew was drawn into the surface it had before.
            if (state->deviceContext != HandleValue(hDc)) state->drawnSinceFrameEnd = false;
            // The device context is stored as a handle value, the form that glViewport turns back
            // into an HDC.
            state->deviceContext = HandleValue(hDc);
        }
        threadContexts_[CurrentThreadId()] = HandleValue(newContext);
    }
    LeaveCall();
    return result;
}

// Contexts that share objects share their buffers' persistent mappings.
kgl::BOOL GLKestrel::wglShareLists(kgl::HGLRC first, kgl::HGLRC second) {
    EnterCall();
    const kgl::BOOL result = CallReal<kgl::BOOL>(*this, fn::wglShareLists, api::wglShareLists, first, second);
    if (ShouldRecordOrLeave()) return result;
    RecordValues(*this, api::wglShareLists, first, second, result);
    // ShareObjects runs only when the real call succeeded, and after the record is written.
    if (result) ShareObjects(first, second);
    LeaveCall();
    return result;
}

kgl::BOOL GLKestrel::wglDeleteContext(kgl::HGLRC oldContext) {
    EnterCall();
    // Called before the real delete, while the context still exists.
    KeepFinalImage(HandleValue(oldContext));
    const kgl::BOOL result = reinterpret_cast<kgl::BOOL(__stdcall*)(kgl::HGLRC)>(
        RealEntry(fn::wglDeleteContext, api::wglDeleteContext))(oldContext);
    if (ShouldRecordOrLeave()) return result;
    const Packed payload(HandleValue(oldContext), static_cast<std::uint32_t>(result));
    BeginRecord(api::wglDeleteContext, payload.kSize);
    WriteData(payload.kSize, payload.bytes);
    // A context the system would not delete lives on, and so does its state.
    if (result) DropState(oldContext);
    LeaveCall();
    return result;
}

kgl::HDC GLKestrel::wglGetPbufferDCARB(kgl::HPBUFFERARB hPbuffer) {
    EnterCall();
    const kgl::HDC result = reinterpret_cast<kgl::HDC(__stdcall*)(kgl::HPBUFFERARB)>(
        RealEntry(fn::wglGetPbufferDCARB, api::wglGetPbufferDCARB))(hPbuffer);
    // This uses ShouldRecord rather than ShouldRecordOrLeave, so control reaches
    // RegisterUntrackedDC and LeaveCall below whether or not the call is recorded.
    if (ShouldRecord()) {
        const Packed payload(HandleValue(hPbuffer), HandleValue(result));
        BeginRecord(api::wglGetPbufferDCARB, payload.kSize);
        WriteData(payload.kSize, payload.bytes);
    }
    // Registered whether or not the call was recorded, but before leaving: the map changes only
    // while this thread holds the record stream's lock.
    if (running()) RegisterUntrackedDC(result);
    LeaveCall();
    return result;
}

// Nothing to forward to when the system library has no such function: the call does nothing and
// is not recorded.
kgl::BOOL GLKestrel::wglSwapIntervalEXT(int interval) {
    EnsureStarted();
    // The system library never exports it: like every extension it comes from the real lookup, which
    // may not have run yet.
    if (!g_realEntries[fn::wglSwapIntervalEXT]) LookupInterceptor("wglSwapIntervalEXT");
    // This early return comes before EnterCall, so no LeaveCall is owed on that path; it returns 0
    // (FALSE).
    if (!g_realEntries[fn::wglSwapIntervalEXT]) return 0;
    EnterCall();
    const kgl::BOOL result = CallReal<kgl::BOOL>(*this, fn::wglSwapIntervalEXT, api::wglSwapIntervalEXT, interval);
    if (ShouldRecordOrLeave()) return result;
    RecordValues(*this, api::wglSwapIntervalEXT, interval, result);
    LeaveCall();
    return result;
}

// Records the viewport after tracking the drawable named by the current context's state.
void GLKestrel::glViewport(kgl::GLint x, kgl::GLint y, kgl::GLsizei width, kgl::GLsizei height) {
    EnterCall();
    reinterpret_cast<void(__stdcall*)(kgl::GLint, kgl::GLint, kgl::GLsizei, kgl::GLsizei)>(
        RealEntry(fn::glViewport, api::glViewport))(x, y, width, height);
    if (ShouldRecordOrLeave()) return;
    // With no current state nothing is tracked, but the viewport is still recorded; deviceContext
    // is an integer handle value and is turned back into an HDC here.
    if (const ContextState* state = CurrentState())
        TrackDrawable(reinterpret_cast<kgl::HDC>(static_cast<std::uintptr_t>(state->deviceContext)));
    // Four 32-bit values, 16 bytes in all, with width and height stored as signed sizes.
    const std::int32_t payload[4] = {x, y, width, height};
    BeginRecord(api::glViewport, sizeof payload);
    WriteData(sizeof payload, payload);
    LeaveCall();
}

}  // namespace kestrel
