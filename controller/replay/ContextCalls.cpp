// Contexts, device contexts and frames: the wgl calls of the capture, re-made on the replay's own
// windows, the swaps and single-buffered frame ends that end its frames, and the final images.
#include <cstdio>
#include <cstring>
#include <string>

#include "controller/replay/Replayer.h"
#include "gen/ApiTable.h"
#include "images/PNG32ImageInterface.h"

namespace kestrel::replay {

namespace {
// The descriptor bytes copied into a PIXELFORMATDESCRIPTOR; the record must hold this many from
// the descriptor's offset on.
constexpr std::uint32_t kDescriptorBytes = 40;
}  // namespace

// Skips the call when the pair is already current. A zero, unknown or unmade context, or a refused
// wglMakeCurrent, leaves nothing current and current_ cleared, so later calls see no context
// rather than a stale one.
void Replayer::MakeCurrent(std::uint32_t dc, std::uint32_t context) {
    if (current_.dc == dc && current_.context == context) return;
    auto makeCurrent = gl_.Get<BOOL(__stdcall*)(HDC, HGLRC)>("wglMakeCurrent");
    if (!makeCurrent) return;
    const auto found = contexts_.find(context);
    if (context == 0 || found == contexts_.end() || !found->second.real) {
        makeCurrent(nullptr, nullptr);
        current_ = {};
        return;
    }
    // A zero dc falls back to the device context the context was made on.
    HDC real = surfaces_.DeviceContext(dc ? dc : found->second.dc);
    if (!real || !makeCurrent(real, found->second.real)) {
        makeCurrent(nullptr, nullptr);
        current_ = {};
        return;
    }
    current_ = {dc, context};
    // Only on success does the name scope move to the context's share group, so object names are
    // mapped per group.
    names_.SetScope(found->second.group, context);
}

// A thread seen before gets back the pair it last made current, whatever context the capture names
// now.
void Replayer::SwitchThread(std::uint32_t thread, std::uint32_t context) {
    thread_ = thread;
    const auto known = threads_.find(thread);
    if (known != threads_.end()) {
        MakeCurrent(known->second.dc, known->second.context);
        return;
    }
    // A thread first seen here has the context the capture says, made current before its capture began.
    const auto found = contexts_.find(context);
    // An unknown context gives dc 0, and MakeCurrent then leaves nothing current.
    MakeCurrent(found != contexts_.end() ? found->second.dc : 0, context);
}

// The attribute list goes to the system unchanged and may be null.
HGLRC Replayer::CreateContextWithAttributes(HDC dc, HGLRC share, const int* attributes) {
    using Create = HGLRC(__stdcall*)(HDC, HGLRC, const int*);
    auto create = gl_.Get<Create>("wglCreateContextAttribsARB");
    if (!create) {
        // The extension is found only through a current context: borrow one on the same surface.
        auto createContext = gl_.Get<HGLRC(__stdcall*)(HDC)>("wglCreateContext");
        auto makeCurrent = gl_.Get<BOOL(__stdcall*)(HDC, HGLRC)>("wglMakeCurrent");
        auto deleteContext = gl_.Get<BOOL(__stdcall*)(HGLRC)>("wglDeleteContext");
        auto currentDC = gl_.Get<HDC(__stdcall*)()>("wglGetCurrentDC");
        auto currentContext = gl_.Get<HGLRC(__stdcall*)()>("wglGetCurrentContext");
        // Without any of these entry points no context is made.
        if (!createContext || !makeCurrent || !deleteContext || !currentDC || !currentContext) return nullptr;
        // The caller's current pair is saved here and restored whether or not the helper worked.
        HDC oldDC = currentDC();
        HGLRC oldContext = currentContext();
        HGLRC helper = createContext(dc);
        // The lookup is retried only once the helper is current on the same device context.
        if (helper && makeCurrent(dc, helper)) create = gl_.Get<Create>("wglCreateContextAttribsARB");
        makeCurrent(oldDC, oldContext);
        // The old pair is restored before the helper is deleted, so the helper is never current
        // when it goes.
        if (helper) deleteContext(helper);
        if (!create) return nullptr;
    }
    return create(dc, share, attributes);
}

// False means the id is not a context call and the caller must handle it. Cases that break are
// counted by Issued; queries and calls reported through NotReplayed return true without it.
bool Replayer::ReplayContextCall(const Call& call, Step& step) {
    switch (call.id) {
    case api::wglCreateContext:
    case api::wglCreateLayerContext: {
        const bool layer = call.id == api::wglCreateLayerContext;
        const std::uint32_t dc = call.Handle("hDc");
        const std::uint32_t recorded = call.Handle("result");
        if (recorded == 0) break;  // it failed when it was made
        // The recorded pixel format is put on the replay surface first, as a context can only be
        // made on a device context that has one.
        surfaces_.EnsurePixelFormat(dc);
        HDC real = surfaces_.DeviceContext(dc);
        HGLRC made = nullptr;
        if (layer) {
            auto create = gl_.Get<HGLRC(__stdcall*)(HDC, int)>("wglCreateLayerContext");
            if (create && real) made = create(real, call.Int("level"));
        } else {
            auto create = gl_.Get<HGLRC(__stdcall*)(HDC)>("wglCreateContext");
            if (create && real) made = create(real);
        }
        if (!made) {
            NotReplayed(call.name, "the system refused to make the context");
            return true;
        }
        // Keyed by the capture's handle; a plain context is its own share group and keeps its
        // device context for MakeCurrent's fallback.
        contexts_[recorded] = {made, recorded, dc};
        break;
    }
    case api::wglCreateContextAttribsARB: {
        const std::uint32_t dc = call.Handle("hDC");
        const std::uint32_t share = call.Handle("hShareContext");
        const std::uint32_t attributeBytes = static_cast<std::uint32_t>(call.Field("attribBytes"));
        const std::uint32_t recorded = call.Handle("result");
        const std::uint32_t fixed = call.FixedSize();
        if (recorded == 0) break;
        surfaces_.EnsurePixelFormat(dc);
        HDC real = surfaces_.DeviceContext(dc);
        std::vector<int> attributes;
        // The list is copied only when the record holds all attributeBytes; the last int is forced
        // to 0 so the list ends. E.g. 20 bytes give five ints, the fifth zeroed; fewer than 4
        // bytes give no list.
        if (attributeBytes >= 4 && call.SizeAfter(fixed) >= attributeBytes) {
            attributes.resize(attributeBytes / 4);
            std::memcpy(attributes.data(), call.After(fixed), attributes.size() * 4);
            attributes.back() = 0;
        }
        const auto shared = contexts_.find(share);
        HGLRC shareReal = shared != contexts_.end() ? shared->second.real : nullptr;
        HGLRC made = real ? CreateContextWithAttributes(real, shareReal, attributes.empty() ? nullptr : attributes.data())
                          : nullptr;
        if (!made) {
            NotReplayed(call.name, "the system refused to make the context");
            return true;
        }
        // A context made sharing a known one joins that one's group, so names made in either map
        // alike.
        contexts_[recorded] = {made, shared != contexts_.end() ? shared->second.group : recorded, dc};
        break;
    }
    case api::wglMakeCurrent:
    case api::wglMakeContextCurrentARB: {
        const bool arb = call.id == api::wglMakeContextCurrentARB;
        const std::uint32_t dc = call.Handle(arb ? "hDrawDC" : "hDc");
        const std::uint32_t context = call.Handle(arb ? "hglrc" : "newContext");
        // Runs even when the recorded call failed, so the image the thread's old context drew may
        // be kept first.
        BeforeMakeCurrent(dc, context);
        if (call.Field("result") == 0) break;  // failed then, changed nothing
        // The thread's binding is stored before MakeCurrent, so SwitchThread restores it even when
        // the replay could not make the pair current.
        threads_[thread_] = {dc, context};
        MakeCurrent(dc, context);
        if (const auto made = contexts_.find(context); made != contexts_.end()) {
            // What it drew was drawn into the surface it had before.
            if (made->second.surface != dc) made->second.drawn = false;
            made->second.surface = dc;
        }
        break;
    }
    case api::wglDeleteContext: {
        const std::uint32_t context = call.Handle("oldContext");
        const auto found = contexts_.find(context);
        if (found == contexts_.end() || call.Field("result") == 0) break;
        // The last image is read while the context still exists, and it is made not current before
        // it is deleted.
        KeepFinalImage(context);
        if (current_.context == context) MakeCurrent(0, 0);
        auto deleteContext = gl_.Get<BOOL(__stdcall*)(HGLRC)>("wglDeleteContext");
        if (deleteContext) deleteContext(found->second.real);
        contexts_.erase(found);
        // Held client arrays and each thread binding to the context are dropped, so switching to
        // such a thread makes nothing current.
        arrays_.ForgetContext(context);
        for (auto& [thread, binding] : threads_)
            if (binding.context == context) binding = {};
        break;
    }
    case api::wglShareLists:
    case api::wglCopyContext: {
        const bool share = call.id == api::wglShareLists;
        const auto first = contexts_.find(call.Handle(share ? "hrcSrvShare" : "hglrcSrc"));
        const auto second = contexts_.find(call.Handle(share ? "hrcSrvSource" : "hglrcDst"));
        if (first == contexts_.end() || second == contexts_.end()) break;
        if (share) {
            auto shareLists = gl_.Get<BOOL(__stdcall*)(HGLRC, HGLRC)>("wglShareLists");
            // The group follows the first context only when both the recorded call and the
            // replay's call succeeded.
            if (call.Field("result") && shareLists && shareLists(first->second.real, second->second.real))
                second->second.group = first->second.group;
        } else {
            auto copy = gl_.Get<BOOL(__stdcall*)(HGLRC, HGLRC, UINT)>("wglCopyContext");
            // The copy is issued whatever the recorded result was.
            if (copy) copy(first->second.real, second->second.real, static_cast<UINT>(call.Field("mask")));
        }
        break;
    }
    case api::wglSetPixelFormat: {
        const std::uint32_t descriptor = call.At("ppfd.nSize");
        // Skipped when the record is shorter than its fixed part, the descriptor would run past
        // the record's end, or the call failed when recorded.
        if (call.size < call.FixedSize() || descriptor + kDescriptorBytes > call.size || call.Field("result") == 0) break;
        PIXELFORMATDESCRIPTOR wanted{};
        std::memcpy(&wanted, call.payload + descriptor, kDescriptorBytes);
        // The surface picks a system format with the recorded buffers, not necessarily the
        // recorded format number.
        if (!surfaces_.SetPixelFormat(call.Handle("hdc"), call.Int("iPixelFormat"), wanted))
            NotReplayed(call.name, "no pixel format of the system has the recorded buffers");
        break;
    }
    case api::wglChoosePixelFormat:
    case api::wglChoosePixelFormatARB:
    case api::wglDescribePixelFormat:
    case api::wglGetProcAddress:
        ++tally_.queries;  // answers questions; the format is taken from the set call
        return true;
    case api::wglUseFontBitmapsA:
    case api::wglUseFontBitmapsW:
    case api::wglUseFontOutlinesA:
    case api::wglUseFontOutlinesW: {
        // The glyphs of the font the device context had, into the replay's lists of the same names.
        const std::uint32_t dc = call.Handle("hDC");
        // Outline calls take two extra floats and a format, and may fill glyph metrics.
        const bool outlines = call.id == api::wglUseFontOutlinesA || call.id == api::wglUseFontOutlinesW;
        if (call.Field("result") == 0) break;  // failed then
        HDC real = surfaces_.DeviceContext(dc);
        // The glyphs must come from the font the capture described for this device context; when
        // it cannot be selected, nothing is made.
        if (!real || !surfaces_.SelectFont(dc)) {
            NotReplayed(call.name, "the capture does not describe the device context's font");
            return true;
        }
        // The A or W entry point, by the name the capture called.
        const char* name = call.id == api::wglUseFontBitmapsA    ? "wglUseFontBitmapsA"
                           : call.id == api::wglUseFontBitmapsW  ? "wglUseFontBitmapsW"
                           : call.id == api::wglUseFontOutlinesA ? "wglUseFontOutlinesA"
                                                                 : "wglUseFontOutlinesW";
        void* entry = gl_.Find(name);
        // The list base is mapped from the capture's names to the replay's, so the glyph lists
        // take the replay's names for the recorded base.
        const std::uint32_t base = names_.Map(ObjectKind::DisplayList, static_cast<std::uint32_t>(call.Field("listBase")));
        const auto first = static_cast<DWORD>(call.Field("first")), count = static_cast<DWORD>(call.Field("count"));
        bool made = false;
        if (entry && outlines) {
            float deviation = 0, extrusion = 0;
            // Both floats are copied from their recorded bytes rather than converted from a field.
            std::memcpy(&deviation, call.payload + call.At("deviation"), 4);
            std::memcpy(&extrusion, call.payload + call.At("extrusion"), 4);
            made = reinterpret_cast<BOOL(__stdcall*)(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, GLYPHMETRICSFLOAT*)>(
                       entry)(real, first, count, base, deviation, extrusion, call.Int("format"),
                              // The metrics go to the application; the replay only needs room for them.
                              call.Field("lpgmf") && count <= kOutputBytes / sizeof(GLYPHMETRICSFLOAT)
                                  ? static_cast<GLYPHMETRICSFLOAT*>(OutputBuffer())
                                  : nullptr);
        } else if (entry) {
            // Bitmap calls need only the range and the base.
            made = reinterpret_cast<BOOL(__stdcall*)(HDC, DWORD, DWORD, DWORD)>(entry)(real, first, count, base);
        }
        if (!made) {
            NotReplayed(call.name, "the system could not make the font's lists");
            return true;
        }
        break;
    }
    case api::wglSwapIntervalEXT: {
        auto swapInterval = gl_.Get<BOOL(__stdcall*)(int)>("wglSwapIntervalEXT");
        // The interval is set only while a replay context is current.
        if (swapInterval && current_.context) swapInterval(call.Int("interval"));
        break;
    }
    case api::wglSwapBuffers:
    case api::wglSwapLayerBuffers:
        // Both swap calls end the frame of the recorded device context; the returned step tells
        // the caller whether to stop.
        step = EndFrame(call.Handle("hdc"));
        break;
    case api::wglSwapMultipleBuffers: {
        // n, the list's address, the result, then n entries of device context and flags.
        const auto n = static_cast<std::uint32_t>(call.Field("n"));
        // The first entry's device context, read right after the fixed part, ends the frame; with
        // no entries the current one does.
        step = EndFrame(n > 0 ? call.U32(call.FixedSize()) : current_.dc);
        break;
    }
    default:
        return false;
    }
    Issued();
    return true;
}

// Frames before firstFrame only update lastFrame. From firstFrame on, the image is saved when a
// prefix is set, the surface is swapped when present is set, and rangeEnd_ takes the time. Each
// context drawing to dc starts undrawn and any final image kept for dc is dropped. Done once frame
// reaches lastFrame, e.g. lastFrame 10 stops after frame 10 ends.
Replayer::Step Replayer::EndFrame(std::uint32_t dc, bool present) {
    const std::uint64_t frame = tracker_.frame();
    tally_.lastFrame = frame;
    if (frame >= settings_.firstFrame) {
        if (!settings_.imagePrefix.empty()) SaveImage(dc, frame);
        HDC real = surfaces_.DeviceContext(dc);
        if (real && present) SwapBuffers(real);
        ++tally_.framesPresented;
        rangeEnd_ = Ticks();
    }
    for (auto& [handle, context] : contexts_)
        if (context.surface == dc) context.drawn = false;
    finalImages_.Drop(dc);
    return frame >= settings_.lastFrame ? Step::Done : Step::Continue;
}

void Replayer::SaveImage(std::uint32_t dc, std::uint64_t frame) {
    // A window the capture recorded with an empty client area has no image, as the recorder took none.
    int width = 0, height = 0;
    // The empty check also gives back the recorded size for the message.
    if (surfaces_.EmptyWhenRecorded(dc, &width, &height)) {
        std::printf("frame %llu: window %dx%d, no image\n", static_cast<unsigned long long>(frame), width, height);
        return;
    }
    const FramePixels pixels = ReadSurface(dc);
    // Nothing is saved when the surface could not be read.
    if (!pixels) return;
    PNG32ImageInterface image(pixels.width, pixels.height);
    image.Attach(pixels.top, pixels.stride);
    // Only a 0 result from save counts as a saved image.
    if (image.save(settings_.imagePrefix.c_str(), static_cast<int>(frame), -1) == 0) ++tally_.imagesSaved;
}

// Keeps the image of the context this thread is leaving, unless the thread had no context, the
// context is unknown, or the same context stays on the same surface.
void Replayer::BeforeMakeCurrent(std::uint32_t dc, std::uint32_t context) {
    const auto binding = threads_.find(thread_);
    if (binding == threads_.end() || binding->second.context == 0) return;
    const auto old = contexts_.find(binding->second.context);
    // The same context on the same surface again changes nothing.
    if (old == contexts_.end() || (binding->second.context == context && old->second.surface == dc)) return;
    KeepFinalImage(binding->second.context);
}

void Replayer::KeepFinalImage(std::uint32_t context) {
    if (settings_.imagePrefix.empty()) return;
    const auto found = contexts_.find(context);
    // An image is read only with a prefix set, and only for a known context that has drawn since
    // its last frame end or surface change and has a surface.
    if (found == contexts_.end() || !found->second.drawn || !found->second.surface) return;
    const std::uint32_t surface = found->second.surface;
    const FramePixels pixels = ReadSurface(surface);
    if (pixels) finalImages_.Keep(surface, pixels);
}

std::uint64_t Replayer::SaveFinalImages() {
    if (settings_.imagePrefix.empty()) return 0;
    // Only what was read where the capture's context left its window, as the recorder reads it: a
    // context still current at the capture's end (another thread's, when a frame limit ended it) was
    // never read by the recorder, whose thread could not make it current.
    const std::uint32_t saved = finalImages_.Save(settings_.imagePrefix.c_str());
    tally_.finalImagesSaved += saved;
    // The count of images written this call, also added to the tally.
    return saved;
}

// Gives an empty result when the window was empty when recorded, any required entry point is
// missing, or no context can read the window.
FramePixels Replayer::ReadSurface(std::uint32_t dc) {
    int width = 0, height = 0;
    if (surfaces_.EmptyWhenRecorded(dc, &width, &height)) return {};
    ReadBackFunctions gl;
    gl.getIntegerv = getIntegerv_;
    gl.readBuffer = gl_.Get<decltype(gl.readBuffer)>("glReadBuffer");
    gl.readPixels = gl_.Get<decltype(gl.readPixels)>("glReadPixels");
    gl.pixelStorei = gl_.Get<decltype(gl.pixelStorei)>("glPixelStorei");
    gl.makeCurrent = gl_.Get<decltype(gl.makeCurrent)>("wglMakeCurrent");
    gl.getCurrentDC = gl_.Get<decltype(gl.getCurrentDC)>("wglGetCurrentDC");
    gl.getCurrentContext = gl_.Get<decltype(gl.getCurrentContext)>("wglGetCurrentContext");
    gl.getPixelFormat = gl_.Get<decltype(gl.getPixelFormat)>("wglGetPixelFormat");
    gl.describePixelFormat = gl_.Get<decltype(gl.describePixelFormat)>("wglDescribePixelFormat");
    if (!gl.complete()) return {};
    // The context that reads: the current one when it draws to this window, else one made for it.
    HDC real = surfaces_.DeviceContext(dc);
    HGLRC reader = nullptr;
    std::uint32_t readerHandle = current_.context;
    // The current context reads only while current on this dc; otherwise the first context made on
    // or drawing to dc is borrowed, and its real device context goes to the reader.
    if (current_.dc != dc || !current_.context) {
        readerHandle = 0;
        for (const auto& [handle, context] : contexts_)
            if (context.dc == dc || context.surface == dc) {
                reader = context.real;
                readerHandle = handle;
                break;
            }
        if (!reader) return {};
    }
    // Buffer and framebuffer bindings are saved and restored only where the context has them.
    const char* version = nullptr;
    auto getString = gl_.Get<const char*(__stdcall*)(unsigned)>("glGetString");
    // The version is asked only when the reader is the current context, so a borrowed reader gets
    // none of the optional bindings.
    if (getString && readerHandle == current_.context) version = getString(0x1F02);  // GL_VERSION
    // Major and minor are the single digits at the version string's start: "4.6.0" gives 4 and 6.
    const int major = version ? version[0] - '0' : 0;
    const int minor = version && version[1] == '.' ? version[2] - '0' : 0;
    // Buffer bindings are taken from 2.1 and framebuffer bindings from 3.0; below 3.2 displayLists
    // keeps its default.
    if (major > 2 || (major == 2 && minor >= 1)) gl.bindBuffer = gl_.Get<decltype(gl.bindBuffer)>("glBindBuffer");
    if (major >= 3) gl.bindFramebuffer = gl_.Get<decltype(gl.bindFramebuffer)>("glBindFramebuffer");
    if (major > 3 || (major == 3 && minor >= 2)) {
        int profile = 0;
        getIntegerv_(0x9126, &profile);  // GL_CONTEXT_PROFILE_MASK: core contexts have no lists
        // Bit 1 of the profile mask marks a core profile.
        gl.displayLists = (profile & 1) == 0;
    }
    // The device context and context are both null when the current context reads.
    return frameReader_.Read(gl, reader ? real : nullptr, reader);
}

}  // namespace kestrel::replay
