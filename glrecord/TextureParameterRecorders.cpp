// Texture parameters and their queries on texture objects, and texture priorities.
#include "capture/GLKestrel.h"
#include "gen/ApiTable.h"
#include "glrecord/RecorderSupport.h"
#include "glrecord/SizeRules.h"

namespace kestrel {

namespace {

// Values a vector parameter setter passes: the border colour and the swizzle of all four channels
// take four, every other name one.
std::uint32_t ParameterBytes(kgl::GLenum pname) { return pname == 0x1004 || pname == 0x8E46 ? 16u : 4u; }

}  // namespace

// Every recorder in this file calls the real GL function before recording, so the application's
// call reaches the GL whether or not a record is made; a true result from ShouldRecordOrLeave ends
// the method there, with no record and no LeaveCall of its own.
void GLKestrel::glTexParameteriv(kgl::GLenum target, kgl::GLenum pname, const kgl::GLint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glTexParameteriv, api::glTexParameteriv, target, pname, params);
    if (ShouldRecordOrLeave()) return;
    // The block is copied from the application's params array, so that array must hold as many
    // values as ParameterBytes asks; the pointer itself is also kept among the fixed arguments
    // after target and pname.
    RecordWithBlock(*this, api::glTexParameteriv, params, ParameterBytes(pname), target, pname, params);
    LeaveCall();
}

void GLKestrel::glTextureParameterfv(kgl::GLuint texture, kgl::GLenum pname, const kgl::GLfloat* param) {
    EnterCall();
    CallReal<void>(*this, fn::glTextureParameterfv, api::glTextureParameterfv, texture, pname, param);
    if (ShouldRecordOrLeave()) return;
    // Keyed by texture name instead of target; a GLfloat is 4 bytes wide, so a four-value border
    // colour fills the 16-byte block exactly.
    RecordWithBlock(*this, api::glTextureParameterfv, param, ParameterBytes(pname), texture, pname, param);
    LeaveCall();
}

void GLKestrel::glTextureParameteriv(kgl::GLuint texture, kgl::GLenum pname, const kgl::GLint* param) {
    EnterCall();
    CallReal<void>(*this, fn::glTextureParameteriv, api::glTextureParameteriv, texture, pname, param);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glTextureParameteriv, param, ParameterBytes(pname), texture, pname, param);
    LeaveCall();
}

void GLKestrel::glTextureParameterIiv(kgl::GLuint texture, kgl::GLenum pname, const kgl::GLint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glTextureParameterIiv, api::glTextureParameterIiv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    // The integer forms share ParameterBytes with the plain ones because their values are also 4
    // bytes wide: the four GLints or GLuints of a swizzle make the 16.
    RecordWithBlock(*this, api::glTextureParameterIiv, params, ParameterBytes(pname), texture, pname, params);
    LeaveCall();
}

void GLKestrel::glTextureParameterIuiv(kgl::GLuint texture, kgl::GLenum pname, const kgl::GLuint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glTextureParameterIuiv, api::glTextureParameterIuiv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glTextureParameterIuiv, params, ParameterBytes(pname), texture, pname, params);
    LeaveCall();
}

// Queries record the first value the GL returned.

void GLKestrel::glGetTextureParameterfv(kgl::GLuint texture, kgl::GLenum pname, kgl::GLfloat* params) {
    EnterCall();
    // CallReal runs first so that params already holds what the GL wrote when RecordWithBlock
    // copies it; the block length is 4 whatever pname is.
    CallReal<void>(*this, fn::glGetTextureParameterfv, api::glGetTextureParameterfv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glGetTextureParameterfv, params, 4, texture, pname, params);
    LeaveCall();
}

void GLKestrel::glGetTextureParameteriv(kgl::GLuint texture, kgl::GLenum pname, kgl::GLint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glGetTextureParameteriv, api::glGetTextureParameteriv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glGetTextureParameteriv, params, 4, texture, pname, params);
    LeaveCall();
}

void GLKestrel::glGetTextureParameterIiv(kgl::GLuint texture, kgl::GLenum pname, kgl::GLint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glGetTextureParameterIiv, api::glGetTextureParameterIiv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glGetTextureParameterIiv, params, 4, texture, pname, params);
    LeaveCall();
}

void GLKestrel::glGetTextureParameterIuiv(kgl::GLuint texture, kgl::GLenum pname, kgl::GLuint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glGetTextureParameterIuiv, api::glGetTextureParameterIuiv, texture, pname, params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glGetTextureParameterIuiv, params, 4, texture, pname, params);
    LeaveCall();
}

void GLKestrel::glGetTextureLevelParameterfv(kgl::GLuint texture, kgl::GLint level, kgl::GLenum pname,
                                             kgl::GLfloat* params) {
    EnterCall();
    CallReal<void>(*this, fn::glGetTextureLevelParameterfv, api::glGetTextureLevelParameterfv, texture, level, pname,
                   params);
    if (ShouldRecordOrLeave()) return;
    // Level queries place level between texture and pname in the fixed arguments; the block is
    // sized as for the other queries.
    RecordWithBlock(*this, api::glGetTextureLevelParameterfv, params, 4, texture, level, pname, params);
    LeaveCall();
}

void GLKestrel::glGetTextureLevelParameteriv(kgl::GLuint texture, kgl::GLint level, kgl::GLenum pname,
                                             kgl::GLint* params) {
    EnterCall();
    CallReal<void>(*this, fn::glGetTextureLevelParameteriv, api::glGetTextureLevelParameteriv, texture, level, pname,
                   params);
    if (ShouldRecordOrLeave()) return;
    RecordWithBlock(*this, api::glGetTextureLevelParameteriv, params, 4, texture, level, pname, params);
    LeaveCall();
}

// The names, then their priorities; a null list is recorded as zeros so the size still holds.
void GLKestrel::glPrioritizeTextures(kgl::GLsizei n, const kgl::GLuint* textures, const kgl::GLfloat* priorities) {
    EnterCall();
    CallReal<void>(*this, fn::glPrioritizeTextures, api::glPrioritizeTextures, n, textures, priorities);
    if (ShouldRecordOrLeave()) return;
    // Both lists within one block's limit, so that the payload's size cannot wrap.
    const std::uint32_t bytes = rules::BlockBytes(n, 8u) ? rules::BlockBytes(n, 4u) : 0u;
    // The fixed part packs n and both pointers as given; the lists' contents follow it as blocks.
    const Packed<kgl::GLsizei, const kgl::GLuint*, const kgl::GLfloat*> fixed(n, textures, priorities);
    // bytes was set by a test at 8 bytes per name, a 4-byte name and its 4-byte priority together;
    // if that test gave 0, both blocks go out empty while n is still recorded. The size given here
    // must equal the sum of the three writes below: the fixed bytes plus two blocks of bytes each.
    BeginRecord(api::glPrioritizeTextures, sizeof fixed.bytes + 2 * bytes);
    WriteData(sizeof fixed.bytes, fixed.bytes);
    // Names are written before priorities, so the record lists them in that order.
    WriteBlock(bytes, textures);
    WriteBlock(bytes, priorities);
    LeaveCall();
}

}  // namespace kestrel
