/*
 * Loads the recorder by path and calls a pass-through export so that it loads the fake system
 * library. The control interface is then bound to that library. A failed load, bind or export
 * lookup prints a message and ends the process with code 3. Interceptor names carry the i686
 * stdcall @N suffix only in 32-bit processes.
 */
#include "tests/glrecord/support/RecorderModule.h"

#include <cstdio>
#include <cstdlib>

#include "glrecord/GLTypes.h"

namespace {
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "recorder module: %s\n", what.c_str());
    std::exit(3);
}
}  // namespace

void RecorderModule::Load(const char* path) {
    module_ = LoadLibraryA(path);
    if (!module_) Fail(std::string("cannot load ") + path);
    // A pass-through export binds the real library first and leaves no record.
    Gl<void(kgl::GLuint, kgl::GLuint)>("glDebugEntry")(0, 0);
    // GetModuleHandleA finds only a library already in the process, so it must follow the
    // glDebugEntry call above.
    fakeModule_ = GetModuleHandleA("OpenGL32-orig.dll");
    if (!fakeModule_ || !fake_.Bind(fakeModule_)) Fail("the recorder did not bind the fake system library");
}

void* RecorderModule::Export(const std::string& name) const {
    void* address = reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
    if (!address) Fail("the recorder does not export " + name);
    return address;
}

std::string RecorderModule::InterceptorName(const char* glName, std::uint32_t argBytes) const {
    // Only i686 decorates stdcall names with their argument bytes.
    if (sizeof(void*) == 8) return "_inttrk_" + std::string(glName);
    // For example, "glFoo" with 8 argument bytes gives "_inttrk_glFoo@8".
    return "_inttrk_" + std::string(glName) + "@" + std::to_string(argBytes);
}
