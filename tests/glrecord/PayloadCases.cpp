/*
 * Holds the table of payload cases for the GL call recorder, plus two small helpers. Each case has
 * a name, a string of the calls it expects (a name, or a name with *N for N calls), an action and
 * an expectation. The action drives functions through c.recorder, scripts the fake GL's results
 * and output buffers by function index, and stores addresses with Put. The expectation uses Bytes
 * to build, field by field, the CallRecords the stream should hold, and fetches the stored
 * addresses back through Report::Address. Scripted outputs are cleared once their call is done, so
 * the table's order and each case's cleanup both count.
 */
#include "tests/glrecord/PayloadCases.h"

#include <cstdint>
#include <cstring>

#include "gen/ApiTable.h"
#include "glrecord/GLTypes.h"
#include "stream/StreamRecordId.h"
#include "tests/glrecord/support/Bytes.h"
#include "tests/glrecord/support/CallShapes.h"

using namespace kgl;
namespace api = kestrel::api;

// Turns a function name into the index the fake's setResult and setOutput take. A name without a
// call shape gives 0xFFFFFFFF instead of a valid index.
std::uint32_t CaseContext::FakeIndex(const char* name) const {
    const CallShape* shape = FindShape(name);
    return shape ? shape->index : 0xFFFFFFFFu;
}

namespace {

using Records = std::vector<CallRecord>;

// Builds an expected record from a stream id and the bytes the Bytes builder has gathered so far.
CallRecord Rec(std::uint32_t id, const Bytes& payload) { return {id, payload.data()}; }
// The expected alias marker that goes before a record written under another function's id. Its
// payload is that id and then the alias number, each as a 32-bit value. It is used here for
// glUniform4fv (recorded as glUniform4fvARB, alias 244) and for glBeginQuery (alias 275).
CallRecord Marker(std::uint32_t targetId, std::uint32_t aliasNumber) {
    return {kestrel::kAliasMarkerRecord, Bytes().u32(targetId).u32(aliasNumber).data()};
}

// Addresses that nothing may read: rule 2 records output and unnamed input pointers as they are.
template <class T = void>
T* Unread(std::uintptr_t address) {
    // Makes a pointer of any type from a bare integer. Cases pass these where the recorder must
    // keep the address and not read through it. Nothing is stored at these addresses, so any read
    // would fault.
    return reinterpret_cast<T*>(address);
}
template <class Handle>
Handle HandleOf(std::uintptr_t value) {
    // Like Unread, but for opaque handle types such as HDC and HGLRC. The expected record can then
    // carry the same integer through addr().
    return reinterpret_cast<Handle>(value);
}

// Stands in the expected records of lookups that the real library answered (the first
// glActiveTextureARB lookup and glAccum). Those records use this constant instead of the stub
// address that the action compares against.
constexpr std::uint32_t kRealHandedOut = 0xDEADBEEFu;

// What every case needs to call a function by its export or its interceptor.
#define GL(signature, name) c.recorder.Gl<signature>(name)
// Both macros use a variable named c, so they only work inside the case lambdas whose CaseContext
// parameter has that name. They are undefined after the table.
#define EXT(signature, name) c.recorder.Ext<signature>(name)

// Every Lookup is a wglGetProcAddress call through the recorder's export, and each one leaves its
// own record. That is why the lookup cases list wglGetProcAddress in their call strings.
PROC Lookup(CaseContext& c, const char* name) { return GL(PROC(LPCSTR), "wglGetProcAddress")(name); }

// Cases keep their table order, and the lookup cases depend on it. The cases before the
// wglMakeCurrent entry expect the real function on the first lookup, and the case after it expects
// the interceptor at once. Moving the activation entry would change what those lookups return.
const std::vector<PayloadCase> kCases = {
    // Extension lookup, first before any context was made current.
    {"lookup before the first activation", "wglGetProcAddress*2",
     [](CaseContext& c) {
         // Before any activation, the recorder only hands out its interceptor on a repeat lookup
         // of the same name. So the two lookups of one name must give different answers.
         void* first = reinterpret_cast<void*>(Lookup(c, "glActiveTextureARB"));
         void* second = reinterpret_cast<void*>(Lookup(c, "glActiveTextureARB"));
         // Finds the interceptor's address through the exported name that InterceptorName builds
         // from the function name and the number given. The action can then compare it with what
         // the second lookup returned.
         void* interceptor = c.recorder.Export(c.recorder.InterceptorName("glActiveTextureARB", 4));
         c.Expect(first == c.FakeStub("glActiveTextureARB"), "the first lookup hands out the real function");
         c.Expect(second == interceptor, "the second lookup hands out the interceptor");
         // The key is stored for this case only. The later "lookup after the first activation"
         // case also uses "interceptor", and Report::Address tells the two apart by the scope
         // string passed to the expectation.
         c.Put("interceptor", interceptor);
     },
     [](const Report& r, const std::string& s) -> Records {
         // Each lookup record is the address handed out, followed by the name as a string. The
         // first record carries the fixed constant, and the second carries the interceptor address
         // captured during the run.
         return {Rec(api::wglGetProcAddress, Bytes().addr(kRealHandedOut).str("glActiveTextureARB")),
                 Rec(api::wglGetProcAddress, Bytes().addr(r.Address(s, "interceptor")).str("glActiveTextureARB"))};
     }},
    {"lookup of an OpenGL 1.1 name", "wglGetProcAddress",
     [](CaseContext& c) {
         // An OpenGL 1.1 name goes straight to the real library's stub and never to an
         // interceptor.
         c.Expect(reinterpret_cast<void*>(Lookup(c, "glAccum")) == c.FakeStub("glAccum"),
                  "glAccum is answered by the real library");
     },
     [](const Report&, const std::string&) -> Records {
         // As with the first extension lookup, the real answer is written as kRealHandedOut and
         // not as the stub's address.
         return {Rec(api::wglGetProcAddress, Bytes().addr(kRealHandedOut).str("glAccum"))};
     }},
    {"lookup of an unknown name", "wglGetProcAddress",
     [](CaseContext& c) { c.Expect(Lookup(c, "glNoSuchEntryPointKST") == nullptr, "an unknown name gives null"); },
     [](const Report&, const std::string&) -> Records {
         // A lookup that found nothing still leaves a record: a zero address and the name asked
         // for.
         return {Rec(api::wglGetProcAddress, Bytes().addr(0).str("glNoSuchEntryPointKST"))};
     }},
    {"lookup of a ten-character name", "wglGetProcAddress",
     [](CaseContext& c) { Lookup(c, "glUnknownX"); },
     [](const Report&, const std::string&) -> Records {
         // The name has ten characters. The payload must be one address and then the characters
         // with one terminating zero byte, which is kPointerBytes + 11 bytes. If str wrote
         // anything else, the empty list would make the case fail.
         const Bytes payload = Bytes().addr(0).str("glUnknownX");
         if (payload.size() != kPointerBytes + 11) return {};  // the case itself is wrong
         return {Rec(api::wglGetProcAddress, payload)};
     }},
    // The first activation resolves every extension entry point through the real lookup, then learns
    // the context's version and extensions and asks only the limits those say it has: this GL's
    // version string cannot be read, so it has none, and the error queue is never touched.
    {"wglMakeCurrent", "wglMakeCurrent wglGetProcAddress*2435 glGetString*2",
     [](CaseContext& c) {
         // Makes the fake wglMakeCurrent return 1, so the recorder treats the call as a successful
         // first activation. That activation then makes the 2435 lookups and two glGetString calls
         // listed in the call string. The fake counts them, but only the wglMakeCurrent record is
         // expected in the stream.
         c.recorder.fake().setResult(c.FakeIndex("wglMakeCurrent"), 1, 0);
         // The device context and context handles are plain integers. The expectation writes the
         // same two numbers as addresses.
         GL(BOOL(HDC, HGLRC), "wglMakeCurrent")(HandleOf<HDC>(0x0DC0), HandleOf<HGLRC>(0x0C70));
     },
     [](const Report&, const std::string&) -> Records {
         // Payload: the device context, then the context handle, then the BOOL result as a full
         // 32-bit value.
         return {Rec(api::wglMakeCurrent, Bytes().addr(0x0DC0).addr(0x0C70).u32(1))};
     }},
    {"lookup after the first activation", "",
     [](CaseContext& c) {
         // As in the first case, the interceptor is found by its generated export name, this time
         // with the number 16.
         void* interceptor = c.recorder.Export(c.recorder.InterceptorName("glBlendColorEXT", 16));
         // The call string for this case is empty, so the fake wglGetProcAddress must not be
         // reached. The interceptor answers the lookup itself.
         c.Expect(reinterpret_cast<void*>(Lookup(c, "glBlendColorEXT")) == interceptor,
                  "the interceptor is handed out at once");
         c.Put("interceptor", interceptor);
     },
     [](const Report& r, const std::string& s) -> Records {
         return {Rec(api::wglGetProcAddress, Bytes().addr(r.Address(s, "interceptor")).str("glBlendColorEXT"))};
     }},

    // Fixed parts: arguments at their widths, then the result.
    {"glAccum", "glAccum", [](CaseContext& c) { GL(void(GLenum, GLfloat), "glAccum")(0x0100, 0.5f); },
     [](const Report&, const std::string&) -> Records {
         // A void call with fixed arguments: the enum as 32 bits and the float as 32 bits, with
         // nothing after them.
         return {Rec(api::glAccum, Bytes().u32(0x0100).f32(0.5f))};
     }},
    {"glIsEnabled", "glIsEnabled",
     [](CaseContext& c) {
         // The scripted result decides what comes back. The check proves the recorder passes the
         // real GLboolean back to the caller unchanged.
         c.recorder.fake().setResult(c.FakeIndex("glIsEnabled"), 1, 0);
         c.Expect(GL(GLboolean(GLenum), "glIsEnabled")(0x0B71) == 1, "the real result is returned");
     },
     [](const Report&, const std::string&) -> Records {
         // The GLboolean result follows the arguments and takes a single byte.
         return {Rec(api::glIsEnabled, Bytes().u32(0x0B71).u8(1))};
     }},
    {"glGetString", "glGetString",
     [](CaseContext& c) {
         // The result is a pointer the fake makes up. Only that address is recorded, not the
         // string it would point to.
         c.recorder.fake().setResult(c.FakeIndex("glGetString"), 0x00C0FFEE, 0);
         GL(const GLubyte*(GLenum), "glGetString")(0x1F00);
     },
     [](const Report&, const std::string&) -> Records {
         // The enum, then the returned pointer as an address, with no characters after it.
         return {Rec(api::glGetString, Bytes().u32(0x1F00).addr(0x00C0FFEE))};
     }},
    {"glGetError", "glGetError",
     [](CaseContext& c) {
         // A call with no arguments, so the record holds only the 32-bit error value the fake
         // returned.
         c.recorder.fake().setResult(c.FakeIndex("glGetError"), 0x0502, 0);
         c.Expect(GL(GLenum(), "glGetError")() == 0x0502, "the real result is returned");
     },
     [](const Report&, const std::string&) -> Records { return {Rec(api::glGetError, Bytes().u32(0x0502))}; }},
    {"glAreTexturesResident", "glAreTexturesResident",
     [](CaseContext& c) {
         // Both arrays are Unread addresses. The recorder keeps them as addresses and does not
         // read the input names or the output flags.
         c.recorder.fake().setResult(c.FakeIndex("glAreTexturesResident"), 1, 0);
         GL(GLboolean(GLsizei, const GLuint*, GLboolean*), "glAreTexturesResident")(
             2, Unread<const GLuint>(0x00A10000), Unread<GLboolean>(0x00A20000));
     },
     [](const Report&, const std::string&) -> Records {
         // Payload: the count, both addresses, and the one-byte result. There are no array
         // contents.
         return {Rec(api::glAreTexturesResident, Bytes().u32(2).addr(0x00A10000).addr(0x00A20000).u8(1))};
     }},
    {"glGetTextureHandleNV", "glGetTextureHandleNV",
     [](CaseContext& c) {
         // The scripted result fills all 64 bits. The check shows that the upper half survives the
         // interceptor's return path.
         c.recorder.fake().setResult(c.FakeIndex("glGetTextureHandleNV"), 0x1122334455667788ull, 0);
         c.Expect(EXT(GLuint64(GLuint), "glGetTextureHandleNV")(7) == 0x1122334455667788ull,
                  "the 64-bit result is returned whole");
     },
     [](const Report&, const std::string&) -> Records {
         // The texture name as 32 bits, then the 64-bit handle as a single u64 field.
         return {Rec(api::glGetTextureHandleNV, Bytes().u32(7).u64(0x1122334455667788ull))};
     }},
    {"glColor3b", "glColor3b", [](CaseContext& c) { GL(void(GLbyte, GLbyte, GLbyte), "glColor3b")(1, -2, 3); },
     [](const Report&, const std::string&) -> Records {
         // Each GLbyte takes one byte, and the sign is kept: -2 is written as i8(-2), not widened
         // to 32 bits.
         return {Rec(api::glColor3b, Bytes().i8(1).i8(-2).i8(3))};
     }},
    {"glDepthMask", "glDepthMask", [](CaseContext& c) { GL(void(GLboolean), "glDepthMask")(1); },
     [](const Report&, const std::string&) -> Records { return {Rec(api::glDepthMask, Bytes().u8(1))}; }},
    {"glBindImageTextureEXT", "glBindImageTextureEXT",
     [](CaseContext& c) {
         // A GLboolean between 32-bit arguments, which tests that the record has no padding around
         // it.
         EXT(void(GLuint, GLuint, GLint, GLboolean, GLint, GLenum, GLint), "glBindImageTextureEXT")(1, 2, 3, 1, 4, 0x88BA,
                                                                                                   0x8058);
     },
     [](const Report&, const std::string&) -> Records {
         // The widths are 4, 4, 4, 1, 4, 4 and 4, so the payload is 25 bytes with the boolean
         // packed in the middle.
         return {Rec(api::glBindImageTextureEXT, Bytes().u32(1).u32(2).i32(3).u8(1).i32(4).u32(0x88BA).i32(0x8058))};
     }},

    // Fixed-count vector forms: the values in place of the pointer.
    {"glColor3fv", "glColor3fv",
     [](CaseContext& c) {
         // The array is static, so its storage stays valid through the call.
         static const GLfloat v[3] = {0.25f, 0.5f, 0.75f};
         GL(void(const GLfloat*), "glColor3fv")(v);
     },
     [](const Report&, const std::string&) -> Records {
         // For a fixed-count vector form, the three floats stand where the pointer would be. No
         // address is recorded.
         return {Rec(api::glColor3fv, Bytes().f32(0.25f).f32(0.5f).f32(0.75f))};
     }},
    {"glColor3fv with a null pointer", "glColor3fv",
     [](CaseContext& c) { GL(void(const GLfloat*), "glColor3fv")(nullptr); },
     [](const Report&, const std::string&) -> Records { return {Rec(api::glColor3fv, Bytes().zeros(12))}; }},
    {"glClipPlane", "glClipPlane",
     [](CaseContext& c) {
         // Four doubles are read from the pointer, because a clip plane always has four
         // coefficients.
         static const GLdouble plane[4] = {1.0, -2.0, 3.5, 4.25};
         GL(void(GLenum, const GLdouble*), "glClipPlane")(0x3000, plane);
     },
     [](const Report&, const std::string&) -> Records {
         // The plane enum, then the four doubles as 8-byte fields in array order.
         return {Rec(api::glClipPlane, Bytes().u32(0x3000).f64(1.0).f64(-2.0).f64(3.5).f64(4.25))};
     }},
    {"glLoadMatrixd", "glLoadMatrixd",
     [](CaseContext& c) {
         // The matrix is filled with 0.5, 1.5, up to 15.5, so that every element differs and a
         // swapped or missed element would show.
         static GLdouble m[16];
         for (int i = 0; i < 16; ++i) m[i] = i + 0.5;
         GL(void(const GLdouble*), "glLoadMatrixd")(m);
     },
     [](const Report&, const std::string&) -> Records {
         Bytes b;
         // The expectation rebuilds the same sixteen values rather than reading the action's
         // array.
         for (int i = 0; i < 16; ++i) b.f64(i + 0.5);
         return {Rec(api::glLoadMatrixd, b)};
     }},
    {"glMultiTexCoord2fvARB", "glMultiTexCoord2fvARB",
     [](CaseContext& c) {
         // An ARB name called through its interceptor. The record uses the ARB function's own id.
         static const GLfloat v[2] = {1.5f, 2.5f};
         EXT(void(GLenum, const GLfloat*), "glMultiTexCoord2fvARB")(0x84C1, v);
     },
     [](const Report&, const std::string&) -> Records {
         // The texture unit enum, then the two floats in place of the pointer.
         return {Rec(api::glMultiTexCoord2fvARB, Bytes().u32(0x84C1).f32(1.5f).f32(2.5f))};
     }},
    {"glVertexAttribP4uiv", "glVertexAttribP4uiv",
     [](CaseContext& c) {
         // Only one packed 32-bit value is read behind the pointer.
         static const GLuint packed = 0x12345678u;
         EXT(void(GLuint, GLenum, GLboolean, const GLuint*), "glVertexAttribP4uiv")(1, 0x8368, 0, &packed);
     },
     [](const Report&, const std::string&) -> Records {
         // The index, the type enum, the one-byte normalized flag, then the packed value itself.
         return {Rec(api::glVertexAttribP4uiv, Bytes().u32(1).u32(0x8368).u8(0).u32(0x12345678u))};
     }},
    {"glVertexAttribL2i64vNV keeps the address", "glVertexAttribL2i64vNV",
     [](CaseContext& c) {
         // The pointer is an Unread address. The case name says that this function's values are
         // not read: only the address is kept.
         EXT(void(GLuint, const GLint64EXT*), "glVertexAttribL2i64vNV")(3, Unread<const GLint64EXT>(0x00A30000));
     },
     [](const Report&, const std::string&) -> Records {
         // Just the index and the address, with no 64-bit values after them.
         return {Rec(api::glVertexAttribL2i64vNV, Bytes().u32(3).addr(0x00A30000))};
     }},

    // Data blocks of the families.
    {"glCallLists with an unknown type", "glCallLists",
     [](CaseContext& c) { GL(void(GLsizei, GLenum, const void*), "glCallLists")(2, 0x9999, Unread(0x00A40000)); },
     [](const Report&, const std::string&) -> Records {
         // An unknown type has no known element size, so no list names can be read. The record
         // stops at the address.
         return {Rec(api::glCallLists, Bytes().u32(2).u32(0x9999).addr(0x00A40000))};
     }},
    {"glCallLists of unsigned shorts", "glCallLists",
     [](CaseContext& c) {
         // The type given is unsigned short, so three names at 2 bytes each are read.
         static const GLushort lists[3] = {10, 20, 30};
         GL(void(GLsizei, GLenum, const void*), "glCallLists")(3, 0x1403, lists);
         // The real static address is stored, because the expectation needs it. For this family
         // the address comes before the data.
         c.Put("lists", static_cast<const void*>(lists));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The count, the type, the address, then 10, 20 and 30 as 16-bit values: 6 data bytes in
         // all.
         return {Rec(api::glCallLists, Bytes().u32(3).u32(0x1403).addr(r.Address(s, "lists")).u16(10).u16(20).u16(30))};
     }},
    {"glMultiDrawElementsEXT whose indices together are more than a record holds", "glMultiDrawElementsEXT",
     [](CaseContext& c) {
         // Two draws of 4 GiB of indices each: their sum wraps 32 bits. Never read: the record leaves them out.
         static const GLsizei counts[2] = {0x40000000, 0x40000000};
         // The pointer array is static and real, so its own address can be recorded. The index
         // addresses it holds are Unread and are never dereferenced.
         static const void* const indices[2] = {Unread<const void>(0x00A60000), Unread<const void>(0x00A60000)};
         EXT(void(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei), "glMultiDrawElementsEXT")(4, counts, 0x1405,
                                                                                                       indices, 2);
         // The stored addresses are the counts array and the array of index pointers, not the
         // index data.
         c.Put("counts", static_cast<const void*>(counts));
         c.Put("indices", static_cast<const void*>(indices));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The call alone, without its draws (the left-out note before it is no call record).
         return {Rec(api::glMultiDrawElementsEXT,
                     Bytes().u32(4).addr(r.Address(s, "counts")).u32(0x1405).addr(r.Address(s, "indices")).i32(2))};
     }},
    {"glLightfv with an unknown name", "glLightfv",
     [](CaseContext& c) { GL(void(GLenum, GLenum, const GLfloat*), "glLightfv")(0x4000, 0x9999, Unread<const GLfloat>(0x00A50000)); },
     [](const Report&, const std::string&) -> Records {
         // An unknown parameter name has no known size, so only the address follows the light and
         // parameter enums.
         return {Rec(api::glLightfv, Bytes().u32(0x4000).u32(0x9999).addr(0x00A50000))};
     }},
    {"glLightfv position and spot direction", "glLightfv*2",
     [](CaseContext& c) {
         // One array of four floats serves both calls. The parameter name, not the array, decides
         // how many values the recorder reads.
         static const GLfloat v[4] = {1.0f, 2.0f, 3.0f, 0.0f};
         GL(void(GLenum, GLenum, const GLfloat*), "glLightfv")(0x4000, 0x1203, v);
         GL(void(GLenum, GLenum, const GLfloat*), "glLightfv")(0x4001, 0x1204, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // Both records carry the same address, because both calls passed v.
         const std::uint64_t v = r.Address(s, "v");
         // The first record has four floats and the second has three. The second call reads only
         // 1, 2 and 3 from the same array.
         return {Rec(api::glLightfv, Bytes().u32(0x4000).u32(0x1203).addr(v).f32(1).f32(2).f32(3).f32(0)),
                 Rec(api::glLightfv, Bytes().u32(0x4001).u32(0x1204).addr(v).f32(1).f32(2).f32(3))};
     }},
    {"glUniform4fv with count 0", "glUniform4fv",
     [](CaseContext& c) { EXT(void(GLint, GLsizei, const GLfloat*), "glUniform4fv")(5, 0, Unread<const GLfloat>(0x00A60000)); },
     [](const Report&, const std::string&) -> Records {
         // The call goes through glUniform4fv, but the record uses glUniform4fvARB's id, so an
         // alias marker comes first. A count of 0 leaves only the location, the count and the
         // address.
         return {Marker(api::glUniform4fvARB, 244), Rec(api::glUniform4fvARB, Bytes().u32(5).u32(0).addr(0x00A60000))};
     }},
    {"glUniform4fv with count 2", "glUniform4fv",
     [](CaseContext& c) {
         // A count of 2 with four components each is 8 floats: 0, 0.25, up to 1.75.
         static GLfloat v[8];
         for (int i = 0; i < 8; ++i) v[i] = i * 0.25f;
         EXT(void(GLint, GLsizei, const GLfloat*), "glUniform4fv")(5, 2, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The address is followed by all 2 x 4 values. The loop rebuilds them the same way the
         // action filled them.
         Bytes b = Bytes().u32(5).u32(2).addr(r.Address(s, "v"));
         for (int i = 0; i < 8; ++i) b.f32(i * 0.25f);
         return {Marker(api::glUniform4fvARB, 244), Rec(api::glUniform4fvARB, b)};
     }},
    {"glUniform1fvARB with a negative count", "glUniform1fvARB",
     [](CaseContext& c) { EXT(void(GLint, GLsizei, const GLfloat*), "glUniform1fvARB")(5, -1, Unread<const GLfloat>(0x00A60000)); },
     [](const Report&, const std::string&) -> Records {
         // A negative count is recorded as given, as a signed value, and no values are read.
         return {Rec(api::glUniform1fvARB, Bytes().u32(5).i32(-1).addr(0x00A60000))};
     }},
    {"glUniform1fvARB with a null pointer", "glUniform1fvARB",
     [](CaseContext& c) { EXT(void(GLint, GLsizei, const GLfloat*), "glUniform1fvARB")(5, 2, nullptr); },
     [](const Report&, const std::string&) -> Records {
         // A null pointer with count 2 still gives the full block size. The recorder writes 2 x 1
         // x 4 = 8 zero bytes after the zero address, so the record size depends only on the
         // count.
         return {Rec(api::glUniform1fvARB, Bytes().u32(5).u32(2).addr(0).zeros(8))};
     }},
    {"glProgramUniform3fv", "glProgramUniform3fv",
     [](CaseContext& c) {
         // The location and count come after the program name. One three-component uniform means
         // three floats.
         static const GLfloat v[3] = {7.0f, 8.0f, 9.0f};
         EXT(void(GLuint, GLint, GLsizei, const GLfloat*), "glProgramUniform3fv")(9, 2, 1, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The program, the location, the count 1, the address, then the three floats.
         return {Rec(api::glProgramUniform3fv, Bytes().u32(9).u32(2).u32(1).addr(r.Address(s, "v")).f32(7).f32(8).f32(9))};
     }},
    {"glUniformMatrix2x3fv", "glUniformMatrix2x3fv",
     [](CaseContext& c) {
         // A 2x3 matrix is 6 floats per matrix. With count 1, all six are read.
         static const GLfloat m[6] = {1, 2, 3, 4, 5, 6};
         EXT(void(GLint, GLsizei, GLboolean, const GLfloat*), "glUniformMatrix2x3fv")(1, 1, 1, m);
         c.Put("m", static_cast<const void*>(m));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The transpose flag is one byte, between the count and the address. The six floats
         // follow in array order.
         return {Rec(api::glUniformMatrix2x3fv,
                     Bytes().u32(1).u32(1).u8(1).addr(r.Address(s, "m")).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6))};
     }},
    {"glTexEnvfv of the point sprite", "glTexEnvfv",
     [](CaseContext& c) { GL(void(GLenum, GLenum, const GLfloat*), "glTexEnvfv")(0x8861, 0x8862, Unread<const GLfloat>(0x00A70000)); },
     [](const Report&, const std::string&) -> Records {
         // With this target, the parameter has no size the recorder knows, so only the address is
         // kept. Compare the next case, where the same parameter name under another target gives
         // one float.
         return {Rec(api::glTexEnvfv, Bytes().u32(0x8861).u32(0x8862).addr(0x00A70000))};
     }},
    {"glTexEnvfv of the texture environment", "glTexEnvfv*2",
     [](CaseContext& c) {
         // One array is used under the same target with two parameter names. One of them takes a
         // single value and the other takes four.
         static const GLfloat v[4] = {1.0f, 0.5f, 0.25f, 0.125f};
         GL(void(GLenum, GLenum, const GLfloat*), "glTexEnvfv")(0x2300, 0x8862, v);
         GL(void(GLenum, GLenum, const GLfloat*), "glTexEnvfv")(0x2300, 0x2201, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // Both records carry the same address, because both calls passed the same array.
         const std::uint64_t v = r.Address(s, "v");
         // Worked sizes: parameter 0x8862 under target 0x2300 reads one float (1.0). Parameter
         // 0x2201 reads all four floats.
         return {Rec(api::glTexEnvfv, Bytes().u32(0x2300).u32(0x8862).addr(v).f32(1.0f)),
                 Rec(api::glTexEnvfv, Bytes().u32(0x2300).u32(0x2201).addr(v).f32(1.0f).f32(0.5f).f32(0.25f).f32(0.125f))};
     }},
    {"glTexGendv object plane", "glTexGendv",
     [](CaseContext& c) {
         // All four double coefficients of the plane are read.
         static const GLdouble v[4] = {1.0, 2.0, 3.0, 4.0};
         GL(void(GLenum, GLenum, const GLdouble*), "glTexGendv")(0x2000, 0x2501, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The two enums, the address, then four 8-byte doubles.
         return {Rec(api::glTexGendv, Bytes().u32(0x2000).u32(0x2501).addr(r.Address(s, "v")).f64(1).f64(2).f64(3).f64(4))};
     }},
    {"glSamplerParameterIuiv border colour", "glSamplerParameterIuiv",
     [](CaseContext& c) {
         // A four-component integer value: four unsigned 32-bit values are read.
         static const GLuint v[4] = {1, 2, 3, 4};
         EXT(void(GLuint, GLenum, const GLuint*), "glSamplerParameterIuiv")(6, 0x1004, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The sampler, the parameter, the address, then the four values.
         return {Rec(api::glSamplerParameterIuiv, Bytes().u32(6).u32(0x1004).addr(r.Address(s, "v")).u32(1).u32(2).u32(3).u32(4))};
     }},
    {"glGenTextures", "glGenTextures",
     [](CaseContext& c) {
         // The names are preset to a pattern, so the check below can tell that the fake wrote
         // them.
         static GLuint names[2];
         names[0] = names[1] = 0xAAAAAAAAu;
         const GLuint generated[2] = {7, 9};
         // The second argument of setOutput is the zero-based position of the output pointer, here
         // names at position 1. The fake copies generated there during the call.
         c.recorder.fake().setOutput(c.FakeIndex("glGenTextures"), 1, generated, sizeof generated);
         GL(void(GLsizei, GLuint*), "glGenTextures")(2, names);
         // The scripted output is cleared, so later glGenTextures calls leave their buffers alone.
         c.recorder.fake().setOutput(c.FakeIndex("glGenTextures"), 0, nullptr, 0);
         // This check proves that the values the GL wrote get through the interceptor to the
         // caller's array.
         c.Expect(names[0] == 7 && names[1] == 9, "the names the GL generated reach the application");
         c.Put("names", static_cast<const void*>(names));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The output is read after the real call: the record holds 7 and 9, not the preset
         // pattern.
         return {Rec(api::glGenTextures, Bytes().u32(2).addr(r.Address(s, "names")).u32(7).u32(9))};
     }},
    {"glDeleteTextures", "glDeleteTextures",
     [](CaseContext& c) {
         // Input names are read before they are passed on. Two names give two 32-bit values in the
         // record.
         static const GLuint names[2] = {5, 6};
         GL(void(GLsizei, const GLuint*), "glDeleteTextures")(2, names);
         c.Put("names", static_cast<const void*>(names));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The count, the address, then names 5 and 6.
         return {Rec(api::glDeleteTextures, Bytes().u32(2).addr(r.Address(s, "names")).u32(5).u32(6))};
     }},
    {"glBeginQuery", "glBeginQuery",
     [](CaseContext& c) { EXT(void(GLenum, GLuint), "glBeginQuery")(0x8914, 3); },
     [](const Report&, const std::string&) -> Records {
         // glBeginQuery is recorded under a raw id, with a marker naming alias 275 before it. The
         // payload is the target and the query name.
         return {Marker(0x40000214u, 275), Rec(0x40000214u, Bytes().u32(0x8914).u32(3))};
     }},
    {"glGetUniformLocationARB", "glGetUniformLocationARB",
     [](CaseContext& c) {
         // The result is scripted before the call, so the record can hold it.
         c.recorder.fake().setResult(c.FakeIndex("glGetUniformLocationARB"), 11, 0);
         static const char name[] = "color";
         // This check shows that the location the fake returned reaches the caller.
         c.Expect(EXT(GLint(GLhandleARB, const GLcharARB*), "glGetUniformLocationARB")(4, name) == 11,
                  "the location is returned");
         c.Put("name", static_cast<const void*>(name));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The result comes before the string. The order is handle, address, location, then
         // "color" with its terminating byte.
         return {Rec(api::glGetUniformLocationARB, Bytes().u32(4).addr(r.Address(s, "name")).i32(11).str("color"))};
     }},
    {"glBindAttribLocationARB", "glBindAttribLocationARB",
     [](CaseContext& c) {
         // An input string with no length argument, read up to its terminator.
         static const char name[] = "pos";
         EXT(void(GLhandleARB, GLuint, const GLcharARB*), "glBindAttribLocationARB")(4, 2, name);
         c.Put("name", static_cast<const void*>(name));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The handle, the index, the address, then "pos" as a string.
         return {Rec(api::glBindAttribLocationARB, Bytes().u32(4).u32(2).addr(r.Address(s, "name")).str("pos"))};
     }},
    {"glPixelMapusv", "glPixelMapusv",
     [](CaseContext& c) {
         // The map size 3 decides how many 16-bit values are read.
         static const GLushort v[3] = {10, 20, 30};
         GL(void(GLenum, GLsizei, const GLushort*), "glPixelMapusv")(0x0C72, 3, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The enum, the size, the address, then the three unsigned shorts.
         return {Rec(api::glPixelMapusv, Bytes().u32(0x0C72).u32(3).addr(r.Address(s, "v")).u16(10).u16(20).u16(30))};
     }},
    {"glColorTableEXT", "glColorTableEXT*3",
     [](CaseContext& c) {
         // One six-byte table is used with three formats. The format and type decide how many
         // bytes each record reads from it.
         static const GLubyte table[6] = {1, 2, 3, 4, 5, 6};
         auto fn = EXT(void(GLenum, GLenum, GLsizei, GLenum, GLenum, const void*), "glColorTableEXT");
         fn(0x80D2, 0x1907, 2, 0x1907, 0x1401, table);  // RGB, unsigned bytes: 2 x 3 x 1
         fn(0x80D2, 0x1907, 2, 0x8228, 0x1401, table);  // RG integer: two components, 2 x 2 x 1
         fn(0x80D2, 0x1907, 2, 0x8229, 0x1401, table);  // a format outside the components table
         c.Put("table", static_cast<const void*>(table));
     },
     [](const Report& r, const std::string& s) -> Records {
         // All three records carry the same address. Their data blocks are 6 bytes, 4 bytes and
         // none, following the component counts in the comments above.
         const std::uint64_t t = r.Address(s, "table");
         return {Rec(api::glColorTableEXT, Bytes().u32(0x80D2).u32(0x1907).u32(2).u32(0x1907).u32(0x1401).addr(t).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6)),
                 Rec(api::glColorTableEXT, Bytes().u32(0x80D2).u32(0x1907).u32(2).u32(0x8228).u32(0x1401).addr(t).u8(1).u8(2).u8(3).u8(4)),
                 Rec(api::glColorTableEXT, Bytes().u32(0x80D2).u32(0x1907).u32(2).u32(0x8229).u32(0x1401).addr(t))};
     }},
    {"glMap1f", "glMap1f",
     [](CaseContext& c) {
         // Stride 3 times order 2 gives six floats to read.
         static const GLfloat points[6] = {1, 2, 3, 4, 5, 6};
         GL(void(GLenum, GLfloat, GLfloat, GLint, GLint, const GLfloat*), "glMap1f")(0x0D97, 0.0f, 1.0f, 3, 2, points);
         c.Put("points", static_cast<const void*>(points));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The target, the two domain ends, the stride, the order and the address come first.
         Bytes b = Bytes().u32(0x0D97).f32(0).f32(1).i32(3).i32(2).addr(r.Address(s, "points"));
         // The values then follow as 1 to 6.
         for (int i = 1; i <= 6; ++i) b.f32(static_cast<float>(i));
         return {Rec(api::glMap1f, b)};
     }},
    {"glMap2d", "glMap2d",
     [](CaseContext& c) {
         // Twelve doubles, from 0 to 11, cover what the two strides and orders require.
         static GLdouble points[12];
         for (int i = 0; i < 12; ++i) points[i] = i;
         GL(void(GLenum, GLdouble, GLdouble, GLint, GLint, GLdouble, GLdouble, GLint, GLint, const GLdouble*), "glMap2d")(
             0x0DB7, 0.0, 1.0, 3, 2, 0.0, 1.0, 6, 2, points);
         c.Put("points", static_cast<const void*>(points));
     },
     [](const Report& r, const std::string& s) -> Records {
         // vstride 6 is the larger: 6 x vorder 2 doubles.
         Bytes b = Bytes().u32(0x0DB7).f64(0).f64(1).i32(3).i32(2).f64(0).f64(1).i32(6).i32(2).addr(r.Address(s, "points"));
         for (int i = 0; i < 12; ++i) b.f64(i);
         return {Rec(api::glMap2d, b)};
     }},
    {"glProgramStringARB", "glProgramStringARB",
     [](CaseContext& c) {
         // The length passed is 5. The string is longer, so the record shows that the length
         // argument limits the read.
         static const char text[] = "ABCDEFG";
         EXT(void(GLenum, GLenum, GLsizei, const void*), "glProgramStringARB")(0x8620, 0x8875, 5, text);
         c.Put("text", static_cast<const void*>(text));
     },
     [](const Report& r, const std::string& s) -> Records {
         // raw writes exactly five bytes with no terminator, unlike str.
         return {Rec(api::glProgramStringARB, Bytes().u32(0x8620).u32(0x8875).u32(5).addr(r.Address(s, "text")).raw("ABCDE", 5))};
     }},
    {"glGetTextureImage", "glGetTextureImage",
     [](CaseContext& c) {
         // The buffer is prefilled with 0xEE bytes, so the recorded bytes can only have come from
         // the fake's write.
         static GLubyte pixels[8];
         std::memset(pixels, 0xEE, sizeof pixels);
         const GLubyte filled[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         // The output pointer is at position 5, and the fake writes 8 bytes there during the call.
         c.recorder.fake().setOutput(c.FakeIndex("glGetTextureImage"), 5, filled, sizeof filled);
         EXT(void(GLuint, GLint, GLenum, GLenum, GLsizei, void*), "glGetTextureImage")(1, 0, 0x1908, 0x1401, 8, pixels);
         // The scripted output is cleared again right after the one call that needs it.
         c.recorder.fake().setOutput(c.FakeIndex("glGetTextureImage"), 0, nullptr, 0);
         c.Put("pixels", static_cast<const void*>(pixels));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The buffer size, 8, is how many bytes are read back after the call. They are the fake's
         // 1 to 8, not the prefill.
         return {Rec(api::glGetTextureImage, Bytes().u32(1).u32(0).u32(0x1908).u32(0x1401).u32(8).addr(r.Address(s, "pixels"))
                                                 .u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8))};
     }},
    // While a pixel buffer is bound the pointer is an offset into it: reading it as an address would
    // fault (16 is never mapped), so only the fixed part is recorded, with the offset.
    {"pixel transfers with a bound pixel buffer", "glBindBufferARB*2 glColorTableEXT glPixelMapfv glPixelMapusv "
                                                  "glGetTextureImage glGetCompressedTextureImage glBindBufferARB*2",
     [](CaseContext& c) {
         // The bind call is kept as a local so the later unbinds go through the same interceptor.
         auto bind = EXT(void(GLenum, GLuint), "glBindBufferARB");
         bind(0x88EC, 5);  // pixel unpack
         bind(0x88EB, 6);  // pixel pack
         EXT(void(GLenum, GLenum, GLsizei, GLenum, GLenum, const void*), "glColorTableEXT")(
             0x80D2, 0x1907, 2, 0x1907, 0x1401, Unread(16));
         // Both pixel-map forms are given the offset 16 with size 4. Neither may read through it
         // while the unpack buffer is bound.
         GL(void(GLenum, GLsizei, const GLfloat*), "glPixelMapfv")(0x0C72, 4, Unread<const GLfloat>(16));
         GL(void(GLenum, GLsizei, const GLushort*), "glPixelMapusv")(0x0C72, 4, Unread<const GLushort>(16));
         // The read-back calls take offsets into the bound pack buffer. The offset is recorded,
         // and no bytes are copied out.
         EXT(void(GLuint, GLint, GLenum, GLenum, GLsizei, void*), "glGetTextureImage")(1, 0, 0x1908, 0x1401, 64,
                                                                                       Unread(16));
         EXT(void(GLuint, GLint, GLsizei, void*), "glGetCompressedTextureImage")(1, 0, 64, Unread(16));
         // Both bindings go back to 0. The later cases that expect data blocks read from client
         // memory depend on this.
         bind(0x88EC, 0);
         bind(0x88EB, 0);
     },
     [](const Report&, const std::string&) -> Records {
         // All nine calls are recorded in call order. Every pixel-transfer record stops at the
         // offset 16, written as an address.
         return {Rec(api::glBindBufferARB, Bytes().u32(0x88EC).u32(5)),
                 Rec(api::glBindBufferARB, Bytes().u32(0x88EB).u32(6)),
                 Rec(api::glColorTableEXT, Bytes().u32(0x80D2).u32(0x1907).u32(2).u32(0x1907).u32(0x1401).addr(16)),
                 Rec(api::glPixelMapfv, Bytes().u32(0x0C72).u32(4).addr(16)),
                 Rec(api::glPixelMapusv, Bytes().u32(0x0C72).u32(4).addr(16)),
                 Rec(api::glGetTextureImage, Bytes().u32(1).u32(0).u32(0x1908).u32(0x1401).u32(64).addr(16)),
                 Rec(api::glGetCompressedTextureImage, Bytes().u32(1).u32(0).u32(64).addr(16)),
                 Rec(api::glBindBufferARB, Bytes().u32(0x88EC).u32(0)),
                 Rec(api::glBindBufferARB, Bytes().u32(0x88EB).u32(0))};
     }},
    // The unpack state comes from the GL at every call (here every query answers 1: row length 1,
    // alignment 1, one skipped pixel and row), so a 2 x 2 RGB image reads 3 + 3 skipped bytes, a row
    // of 3 and a last row of 6. The texture-object form asks no unpack buffer binding of a GL whose
    // context the recorder has not learnt (it may lack pixel buffers): it reads the pixels the same way.
    {"uploads ask the GL", "glTexSubImage2D glGetIntegerv*4 glTextureSubImage2D glGetIntegerv*4",
     [](CaseContext& c) {
         // The pixels are numbered 1 to 32, so the recorded slice shows exactly where reading
         // starts and stops.
         static GLubyte pixels[32];
         for (int i = 0; i < 32; ++i) pixels[i] = static_cast<GLubyte>(i + 1);
         const GLint one = 1;
         // Every glGetIntegerv the recorder makes now writes 1 into its output at position 1. This
         // answers all four unpack queries of each upload.
         c.recorder.fake().setOutput(c.FakeIndex("glGetIntegerv"), 1, &one, sizeof one);
         GL(void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*), "glTexSubImage2D")(
             0x0DE1, 0, 0, 0, 2, 2, 0x1907, 0x1401, pixels);
         EXT(void(GLuint, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*), "glTextureSubImage2D")(
             5, 0, 0, 0, 2, 2, 0x1907, 0x1401, pixels);
         // The answer is cleared so later glGetIntegerv calls are not affected.
         c.recorder.fake().setOutput(c.FakeIndex("glGetIntegerv"), 0, nullptr, 0);
         c.Put("pixels", static_cast<const void*>(pixels));
     },
     [](const Report& r, const std::string& s) -> Records {
         // Both uploads passed the same array, so both records carry its address.
         const std::uint64_t p = r.Address(s, "pixels");
         Bytes sub = Bytes().u32(0x0DE1).i32(0).i32(0).i32(0).i32(2).i32(2).u32(0x1907).u32(0x1401).addr(p);
         // Fifteen bytes, 1 to 15, are read from the start of the array: the 6 skipped bytes, a
         // row of 3, and a last row of 6.
         for (int i = 1; i <= 15; ++i) sub.u8(static_cast<std::uint8_t>(i));
         Bytes object = Bytes().u32(5).i32(0).i32(0).i32(0).i32(2).i32(2).u32(0x1907).u32(0x1401).addr(p);
         // The texture-object form reads the same 15 bytes. It follows the same unpack answers
         // without asking for a buffer binding.
         for (int i = 1; i <= 15; ++i) object.u8(static_cast<std::uint8_t>(i));
         return {Rec(api::glTexSubImage2D, sub), Rec(api::glTextureSubImage2D, object)};
     }},
    // A map learns the bound buffer (3), its map pointer (none, so the returned one), its access and
    // size (8 for both here) from the GL; its unmap copies the 8 bytes written before the real unmap
    // and records them with the real result. An unmap with nothing mapped, before the context has any
    // mapping or after the one it had was spent, records target and result only: the GL's own, even
    // when it failed.
    {"buffer mappings",
     "glGetIntegerv glUnmapBufferARB glMapBufferARB glGetIntegerv glGetBufferPointerv glGetBufferParameteriv*2 "
     "glGetIntegerv glUnmapBufferARB glGetIntegerv glUnmapBufferARB",
     [](CaseContext& c) {
         // This static array stands for the buffer memory that the fake "maps".
         static GLubyte mapped[8];
         const GLint three = 3, eight = 8;
         auto unmap = EXT(GLboolean(GLenum), "glUnmapBufferARB");
         // With result 0 and nothing mapped yet, the first unmap shows that a failed result is
         // recorded as the GL gave it.
         c.recorder.fake().setResult(c.FakeIndex("glUnmapBufferARB"), 0, 0);
         unmap(0x8892);
         // The result is switched to 1 before the map, so the later unmaps succeed.
         c.recorder.fake().setResult(c.FakeIndex("glUnmapBufferARB"), 1, 0);
         c.recorder.fake().setResult(c.FakeIndex("glMapBufferARB"), reinterpret_cast<std::uintptr_t>(mapped), 0);
         // The recorder's glGetIntegerv answers 3 for the bound buffer. glGetBufferParameteriv
         // answers 8 at position 2, for both the access query and the size query.
         c.recorder.fake().setOutput(c.FakeIndex("glGetIntegerv"), 1, &three, sizeof three);
         c.recorder.fake().setOutput(c.FakeIndex("glGetBufferParameteriv"), 2, &eight, sizeof eight);
         auto* p = static_cast<GLubyte*>(EXT(void*(GLenum, GLenum), "glMapBufferARB")(0x8892, 0x88B9));
         c.Expect(p == mapped, "the real pointer is returned");
         // The application writes 0x30 to 0x37 into the mapped memory. The unmap must pick these
         // up.
         for (int i = 0; i < 8; ++i) mapped[i] = static_cast<GLubyte>(0x30 + i);
         // The first unmap after the map copies the 8 bytes.
         unmap(0x8892);
         // The second unmap finds nothing mapped, because the mapping was spent by the first.
         unmap(0x8892);
         // Both scripted outputs are cleared once all the calls that use them are done.
         c.recorder.fake().setOutput(c.FakeIndex("glGetIntegerv"), 0, nullptr, 0);
         c.recorder.fake().setOutput(c.FakeIndex("glGetBufferParameteriv"), 0, nullptr, 0);
         c.Put("mapped", static_cast<const void*>(mapped));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The target, the one-byte result 1, then the eight bytes written through the mapping.
         Bytes written = Bytes().u32(0x8892).u8(1);
         for (int i = 0; i < 8; ++i) written.u8(static_cast<std::uint8_t>(0x30 + i));
         // The records come in call order: a failed unmap with no data, the map with its returned
         // address, the unmap with data, and the second unmap with target and result only.
         return {Rec(api::glUnmapBufferARB, Bytes().u32(0x8892).u8(0)),
                 Rec(api::glMapBufferARB, Bytes().u32(0x8892).u32(0x88B9).addr(r.Address(s, "mapped"))),
                 Rec(api::glUnmapBufferARB, written),
                 Rec(api::glUnmapBufferARB, Bytes().u32(0x8892).u8(1))};
     }},
    // The vendor's object buffers: data on creation and update, and at unmap the bytes of the whole
    // mapped buffer, its size asked from the GL.
    {"object buffers", "glNewObjectBufferATI glUpdateObjectBufferATI glMapObjectBufferATI glGetObjectBufferivATI "
                       "glUnmapObjectBufferATI*2 glFreeObjectBufferATI",
     [](CaseContext& c) {
         // The data is six bytes. Creation copies all of it, and the update copies the first four.
         static const GLubyte data[6] = {1, 2, 3, 4, 5, 6};
         static GLubyte mapped[8];
         // The mapped size, 8, is what glGetObjectBufferivATI answers at position 2. It tells the
         // unmap how many bytes to copy.
         const GLint size = sizeof mapped;
         // glNewObjectBufferATI returns 9, and every later call in this case uses that name.
         c.recorder.fake().setResult(c.FakeIndex("glNewObjectBufferATI"), 9, 0);
         c.recorder.fake().setResult(c.FakeIndex("glMapObjectBufferATI"), reinterpret_cast<std::uintptr_t>(mapped), 0);
         c.recorder.fake().setOutput(c.FakeIndex("glGetObjectBufferivATI"), 2, &size, sizeof size);
         EXT(GLuint(GLsizei, const void*, GLenum), "glNewObjectBufferATI")(6, data, 0x8760);
         EXT(void(GLuint, GLuint, GLsizei, const void*, GLenum), "glUpdateObjectBufferATI")(9, 2, 4, data, 0x8763);
         auto* p = static_cast<GLubyte*>(EXT(void*(GLuint), "glMapObjectBufferATI")(9));
         // The mapped memory is filled with 0xA0 to 0xA7 before the unmap reads it.
         for (int i = 0; i < 8; ++i) p[i] = static_cast<GLubyte>(0xA0 + i);
         EXT(void(GLuint), "glUnmapObjectBufferATI")(9);
         EXT(void(GLuint), "glUnmapObjectBufferATI")(9);  // nothing left mapped
         EXT(void(GLuint), "glFreeObjectBufferATI")(9);
         // The size answer is cleared after the buffer is freed.
         c.recorder.fake().setOutput(c.FakeIndex("glGetObjectBufferivATI"), 0, nullptr, 0);
         c.Put("data", static_cast<const void*>(data));
         c.Put("mapped", static_cast<const void*>(mapped));
     },
     [](const Report& r, const std::string& s) -> Records {
         const std::uint64_t d = r.Address(s, "data");
         // The creation record writes the size and the address, then the usage and the returned
         // name 9, and then the six data bytes.
         return {Rec(api::glNewObjectBufferATI, Bytes().i32(6).addr(d).u32(0x8760).u32(9).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6)),
                 Rec(api::glUpdateObjectBufferATI, Bytes().u32(9).u32(2).i32(4).addr(d).u32(0x8763).u8(1).u8(2).u8(3).u8(4)),
                 Rec(api::glMapObjectBufferATI, Bytes().u32(9).addr(r.Address(s, "mapped"))),
                 Rec(api::glUnmapObjectBufferATI, Bytes().u32(9).u8(0xA0).u8(0xA1).u8(0xA2).u8(0xA3).u8(0xA4).u8(0xA5)
                                                      .u8(0xA6).u8(0xA7)),
                 Rec(api::glUnmapObjectBufferATI, Bytes().u32(9)),
                 Rec(api::glFreeObjectBufferATI, Bytes().u32(9))};
     }},
    {"glViewportArrayv", "glViewportArrayv",
     [](CaseContext& c) {
         // Two viewports of four floats each: 8 values in all.
         static const GLfloat v[8] = {0, 0, 64, 32, 1, 2, 3, 4};
         EXT(void(GLuint, GLsizei, const GLfloat*), "glViewportArrayv")(0, 2, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The first index, the count 2, the address, then all eight floats.
         Bytes b = Bytes().u32(0).u32(2).addr(r.Address(s, "v"));
         for (float f : {0.f, 0.f, 64.f, 32.f, 1.f, 2.f, 3.f, 4.f}) b.f32(f);
         return {Rec(api::glViewportArrayv, b)};
     }},
    {"glDrawBuffersATI and glWeightbvARB", "glDrawBuffersATI glWeightbvARB",
     [](CaseContext& c) {
         // Two enums for the draw buffers and three signed bytes for the weights.
         static const GLenum buffers[2] = {0x8CE0, 0x8CE1};
         static const GLbyte weights[3] = {1, -1, 2};
         EXT(void(GLsizei, const GLenum*), "glDrawBuffersATI")(2, buffers);
         EXT(void(GLint, const GLbyte*), "glWeightbvARB")(3, weights);
         c.Put("buffers", static_cast<const void*>(buffers));
         c.Put("weights", static_cast<const void*>(weights));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The enums are written as 32-bit values, and the weights as signed bytes that keep -1.
         return {Rec(api::glDrawBuffersATI, Bytes().u32(2).addr(r.Address(s, "buffers")).u32(0x8CE0).u32(0x8CE1)),
                 Rec(api::glWeightbvARB, Bytes().u32(3).addr(r.Address(s, "weights")).i8(1).i8(-1).i8(2))};
     }},
    {"glVertexAttribs2hvNV", "glVertexAttribs2hvNV",
     [](CaseContext& c) {
         // Four raw 16-bit values for two attributes of two components each.
         static const GLhalfNV v[4] = {0x3C00, 0x4000, 0x4200, 0x4400};
         EXT(void(GLuint, GLsizei, const GLhalfNV*), "glVertexAttribs2hvNV")(1, 2, v);
         c.Put("v", static_cast<const void*>(v));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The index, the count, the address, then the four values written as unsigned 16-bit
         // fields, unchanged.
         return {Rec(api::glVertexAttribs2hvNV, Bytes().u32(1).u32(2).addr(r.Address(s, "v")).u16(0x3C00).u16(0x4000).u16(0x4200).u16(0x4400))};
     }},

    // The parallel-array functions forward and record their fixed part.
    {"INTEL parallel arrays", "glVertexPointervINTEL glNormalPointervINTEL glColorPointervINTEL glTexCoordPointervINTEL",
     [](CaseContext& c) {
         // A single Unread address stands for the array of pointers. No call reads through it.
         const void** arrays = Unread<const void*>(0x00A80000);
         EXT(void(GLint, GLenum, const void**), "glVertexPointervINTEL")(3, 0x1406, arrays);
         EXT(void(GLenum, const void**), "glNormalPointervINTEL")(0x1406, arrays);
         EXT(void(GLint, GLenum, const void**), "glColorPointervINTEL")(4, 0x1401, arrays);
         EXT(void(GLint, GLenum, const void**), "glTexCoordPointervINTEL")(2, 0x1406, arrays);
     },
     [](const Report&, const std::string&) -> Records {
         // Each record holds the size and the type (normal has no size), then the address.
         return {Rec(api::glVertexPointervINTEL, Bytes().u32(3).u32(0x1406).addr(0x00A80000)),
                 Rec(api::glNormalPointervINTEL, Bytes().u32(0x1406).addr(0x00A80000)),
                 Rec(api::glColorPointervINTEL, Bytes().u32(4).u32(0x1401).addr(0x00A80000)),
                 Rec(api::glTexCoordPointervINTEL, Bytes().u32(2).u32(0x1406).addr(0x00A80000))};
     }},
    {"glPopDebugGroup", "glPopDebugGroup", [](CaseContext& c) { EXT(void(), "glPopDebugGroup")(); },
     [](const Report&, const std::string&) -> Records { return {Rec(0x4000632Eu, Bytes())}; }},

    // Source strings: the lengths as given (or found), each string's characters and a zero byte.
    {"glShaderSourceARB without lengths", "glShaderSourceARB",
     [](CaseContext& c) {
         // With a null lengths array, the recorder finds each string's length itself.
         static const char* const strings[] = {"ab", "cde"};
         EXT(void(GLuint, GLsizei, const char* const*, const GLint*), "glShaderSourceARB")(7, 2, strings, nullptr);
         c.Put("strings", static_cast<const void*>(strings));
     },
     [](const Report& r, const std::string& s) -> Records {
         // A zero for the lengths address, the lengths found (2 and 3), then each string with its
         // terminating byte.
         return {Rec(api::glShaderSourceARB, Bytes().u32(7).u32(2).addr(r.Address(s, "strings")).addr(0).u32(2).u32(3)
                                                 .str("ab").str("cde"))};
     }},
    {"glShaderSourceARB with a negative length", "glShaderSourceARB",
     [](CaseContext& c) {
         static const char* const strings[] = {"ab", "cde"};
         // A length of -1 is kept as given, and the second string is read up to its terminator.
         static const GLint lengths[] = {2, -1};
         EXT(void(GLuint, GLsizei, const char* const*, const GLint*), "glShaderSourceARB")(7, 2, strings, lengths);
         c.Put("strings", static_cast<const void*>(strings));
         c.Put("lengths", static_cast<const void*>(lengths));
     },
     [](const Report& r, const std::string& s) -> Records {
         // Both lengths are written signed, as passed, and both strings in full.
         return {Rec(api::glShaderSourceARB, Bytes().u32(7).u32(2).addr(r.Address(s, "strings")).addr(r.Address(s, "lengths"))
                                                 .i32(2).i32(-1).str("ab").str("cde"))};
     }},
    {"glShaderSourceARB with a length shorter than its string", "glShaderSourceARB",
     [](CaseContext& c) {
         // A length of 3 limits the read: only "abc" of the six-character string is taken.
         static const char* const strings[] = {"abcdef"};
         static const GLint lengths[] = {3};
         EXT(void(GLuint, GLsizei, const char* const*, const GLint*), "glShaderSourceARB")(9, 1, strings, lengths);
         c.Put("strings", static_cast<const void*>(strings));
         c.Put("lengths", static_cast<const void*>(lengths));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The length 3, then "abc" with one terminating byte added by str.
         return {Rec(api::glShaderSourceARB, Bytes().u32(9).u32(1).addr(r.Address(s, "strings")).addr(r.Address(s, "lengths"))
                                                 .i32(3).str("abc"))};
     }},

    // Program binaries carry the table hash of their bytes ("123456789" hashes to 0x55CE33CE).
    {"glProgramBinary", "glProgramBinary",
     [](CaseContext& c) {
         // Nine characters are passed as the binary length, so the array's own terminator is not
         // part of the data.
         static const char binary[] = "123456789";
         EXT(void(GLuint, GLenum, const void*, GLsizei), "glProgramBinary")(4, 0x8D64, binary, 9);
         c.Put("binary", static_cast<const void*>(binary));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The program, the format, the address, the length 9, the hash, then the nine raw bytes
         // with no terminator.
         return {Rec(api::glProgramBinary, Bytes().u32(4).u32(0x8D64).addr(r.Address(s, "binary")).u32(9).u32(0x55CE33CE)
                                               .raw("123456789", 9))};
     }},
    {"glGetProgramBinary without a binary", "glGetProgramBinary",
     [](CaseContext& c) {
         // The output length and format are static, so their addresses stay valid for the
         // expectation. The binary pointer is null.
         static GLsizei length = 0;
         static GLenum format = 0;
         EXT(void(GLuint, GLsizei, GLsizei*, GLenum*, void*), "glGetProgramBinary")(4, 64, &length, &format, nullptr);
         c.Put("length", static_cast<const void*>(&length));
         c.Put("format", static_cast<const void*>(&format));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The three output addresses (the last is 0), then a zero 32-bit field. No binary bytes
         // follow.
         return {Rec(api::glGetProgramBinary,
                     Bytes().u32(4).u32(64).addr(r.Address(s, "length")).addr(r.Address(s, "format")).addr(0).u32(0))};
     }},

    // Debug output.
    {"glDebugMessageInsertARB without a message", "glDebugMessageInsertARB",
     [](CaseContext& c) {
         // A null message with length -1 gives no characters to read.
         EXT(void(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*), "glDebugMessageInsertARB")(
             0x824A, 0x824C, 7, 0x9146, -1, nullptr);
     },
     [](const Report&, const std::string&) -> Records {
         // The five fixed arguments, then a zero address, and no string after it.
         return {Rec(api::glDebugMessageInsertARB, Bytes().u32(0x824A).u32(0x824C).u32(7).u32(0x9146).i32(-1).addr(0))};
     }},
    // A message with a length need not end in a NUL: no more than its length is read.
    {"glDebugMessageInsertARB with a length", "glDebugMessageInsertARB",
     [](CaseContext& c) {
         static const char text[] = "abcdef";
         EXT(void(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*), "glDebugMessageInsertARB")(
             0x824A, 0x824C, 7, 0x9146, 3, text);
         // The address is stored because the expectation writes it before the characters.
         c.Put("text", static_cast<const void*>(text));
     },
     [](const Report& r, const std::string& s) -> Records {
         // Three characters and the zero byte from str. The rest of "abcdef" is not recorded.
         return {Rec(api::glDebugMessageInsertARB,
                     Bytes().u32(0x824A).u32(0x824C).u32(7).u32(0x9146).i32(3).addr(r.Address(s, "text")).str("abc"))};
     }},
    {"glDebugMessageControlARB", "glDebugMessageControlARB",
     [](CaseContext& c) {
         // Two ids, which the record writes after the flag.
         static const GLuint ids[] = {3, 4};
         EXT(void(GLenum, GLenum, GLenum, GLsizei, const GLuint*, GLboolean), "glDebugMessageControlARB")(
             0x1100, 0x1100, 0x1100, 2, ids, 1);
         c.Put("ids", static_cast<const void*>(ids));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The three enums, the count 2, the address, the enabled flag, then ids 3 and 4.
         return {Rec(api::glDebugMessageControlARB,
                     Bytes().u32(0x1100).u32(0x1100).u32(0x1100).u32(2).addr(r.Address(s, "ids")).u32(1).u32(3).u32(4))};
     }},

    // Vertex shader symbols: the data type an id was generated with sets how many values it carries.
    {"glVariantfvEXT", "glGenSymbolsEXT glVariantfvEXT*2",
     [](CaseContext& c) {
         // glGenSymbolsEXT returns 5 for a range of 2, so ids 5 and 6 are known.
         c.recorder.fake().setResult(c.FakeIndex("glGenSymbolsEXT"), 5, 0);
         EXT(GLuint(GLenum, GLenum, GLenum, GLuint), "glGenSymbolsEXT")(0x87BF, 0x87C1, 2, 0);
         static const GLfloat values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
         auto variant = EXT(void(GLuint, const GLfloat*), "glVariantfvEXT");
         // For id 6 the recorder reads four floats.
         variant(6, values);   // the second id of the range: a vector
         // For id 99, which was never generated, it reads none.
         variant(99, values);  // never generated: no values
         // The values address is stored for both variant records.
         c.Put("values", static_cast<const void*>(values));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The expectation has its own copy of the four values, because values() needs an array.
         const GLfloat values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
         // The generation record ends with the returned first id 5. The id 6 record carries all
         // four floats, and the id 99 record only the address.
         return {Rec(api::glGenSymbolsEXT, Bytes().u32(0x87BF).u32(0x87C1).u32(2).u32(0).u32(5)),
                 Rec(api::glVariantfvEXT, Bytes().u32(6).addr(r.Address(s, "values")).values(values)),
                 Rec(api::glVariantfvEXT, Bytes().u32(99).addr(r.Address(s, "values")))};
     }},

    // Direct-state-access: the names created, the first value a query returned.
    {"glCreateTextures", "glCreateTextures",
     [](CaseContext& c) {
         static GLuint names[2] = {0, 0};
         const GLuint created[2] = {11, 12};
         // The created names are written at output position 2, and the recorder reads them after
         // the call.
         c.recorder.fake().setOutput(c.FakeIndex("glCreateTextures"), 2, created, sizeof created);
         EXT(void(GLenum, GLsizei, GLuint*), "glCreateTextures")(0x0DE1, 2, names);
         // The output is cleared straight after the call that needs it.
         c.recorder.fake().setOutput(c.FakeIndex("glCreateTextures"), 0, nullptr, 0);
         c.Put("names", static_cast<const void*>(names));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The target, the count, the address, then names 11 and 12.
         return {Rec(api::glCreateTextures, Bytes().u32(0x0DE1).u32(2).addr(r.Address(s, "names")).u32(11).u32(12))};
     }},
    {"glGetVertexArrayIndexed64iv", "glGetVertexArrayIndexed64iv",
     [](CaseContext& c) {
         static GLint64 value = 0;
         // The returned value sets both 32-bit halves, so a record that kept only 32 bits would
         // show the difference.
         const GLint64 returned = 0x0000000500000007LL;
         // The value is written at output position 3.
         c.recorder.fake().setOutput(c.FakeIndex("glGetVertexArrayIndexed64iv"), 3, &returned, sizeof returned);
         EXT(void(GLuint, GLuint, GLenum, GLint64*), "glGetVertexArrayIndexed64iv")(2, 1, 0x82D2, &value);
         c.recorder.fake().setOutput(c.FakeIndex("glGetVertexArrayIndexed64iv"), 0, nullptr, 0);
         c.Put("value", static_cast<const void*>(&value));
     },
     [](const Report& r, const std::string& s) -> Records {
         // The query result is recorded as one 64-bit field after the address.
         return {Rec(api::glGetVertexArrayIndexed64iv,
                     Bytes().u32(2).u32(1).u32(0x82D2).addr(r.Address(s, "value")).u64(0x0000000500000007ULL))};
     }},
    // Outer tessellation levels are four values.
    {"glPatchParameterfvEXT", "glPatchParameterfvEXT",
     [](CaseContext& c) {
         // Four levels, matching the comment above; all of them are read.
         static const GLfloat levels[4] = {1.0f, 2.0f, 3.0f, 4.0f};
         EXT(void(GLenum, const GLfloat*), "glPatchParameterfvEXT")(0x8E74, levels);
         c.Put("levels", static_cast<const void*>(levels));
     },
     [](const Report& r, const std::string& s) -> Records {
         const GLfloat levels[4] = {1.0f, 2.0f, 3.0f, 4.0f};
         // values() writes the four floats from the expectation's own copy.
         return {Rec(api::glPatchParameterfvEXT, Bytes().u32(0x8E74).addr(r.Address(s, "levels")).values(levels))};
     }},
};

#undef GL
#undef EXT

}  // namespace

// Returns the table itself. It is a namespace-scope constant, so the reference stays valid for the
// whole run.
const std::vector<PayloadCase>& PayloadCases() { return kCases; }

// Replaces each space in a case name with an underscore and keeps every other character. For
// example, "glUniform4fv with count 0" becomes "glUniform4fv_with_count_0".
std::string ScopeOf(const char* caseName) {
    std::string scope = caseName;
    for (char& ch : scope)
        if (ch == ' ') ch = '_';
    return scope;
}
