// Texture image uploads: the pixels each one takes from client memory, sized by the GL's unpack
// state at the call. An upload from a bound pixel unpack buffer, or one that only asks a proxy
// target, reads no client memory and records its fixed part; the unpack buffer may be mapped
// persistently, so each upload is a point where the GL reads mappings.
#include "capture/GLKestrel.h"
#include "gen/ApiTable.h"
#include "glrecord/RealGL.h"
#include "glrecord/RecorderSupport.h"
#include "glrecord/SizeRules.h"

namespace kestrel {

namespace {

// Where an upload learns whether a pixel unpack buffer is bound: the core texture calls from the
// context's flags, the texture-object, multi-texture and compressed forms from the GL at each call.
enum class Unpack { kStateFlag, kAskGL };

// The GL is asked only when the context is known to have pixel buffers: another would raise an
// error in the application's queue.
bool UnpackBufferBound(const ContextState* state) {
    // Each test before the GL query short-circuits it: a null or uninitialised state, or a context
    // without pixel buffers, gives false, and the upload is then taken to read client memory. Only
    // a nonzero answer from realgl::GetInteger counts as bound.
    return state && state->initialised() && state->features.pixelBuffers && realgl::GetInteger(0x88EF) != 0;
}

// True only when the GL reads the upload's pixels from client memory: a non-null pointer, a target
// that is not a proxy, and no pixel unpack buffer bound.
bool ReadsClientPixels(GLKestrel& k, Unpack source, kgl::GLenum target, const void* pixels) {
    // A null pointer names no client bytes, and with an unpack buffer bound the GL takes the
    // pointer as an offset into that buffer. Proxy targets only ask whether an image would fit, so
    // the GL takes no pixels for them. Both tests run before CurrentState, so these calls never
    // query the GL.
    if (!pixels || rules::IsProxyTarget(target)) return false;
    const ContextState* state = k.CurrentState();
    // kStateFlag reads the context's tracked flag through PixelBufferBound, while kAskGL queries
    // the GL at each call through UnpackBufferBound.
    const bool bound = source == Unpack::kStateFlag ? k.PixelBufferBound(state, true) : UnpackBufferBound(state);
    return !bound;
}

// An image the GL read from client memory whose block came out empty was more than a record holds:
// the call's record follows without it, after a note of its pixels' bytes.
std::uint32_t NoteUnrecordedPixels(GLKestrel& k, std::uint32_t bytes, kgl::GLsizei width, kgl::GLsizei height,
                                   kgl::GLsizei depth, kgl::GLenum format, kgl::GLenum type) {
    // Nonzero bytes, the expected case, pass straight through; so does a zero when any dimension
    // is zero or negative, since such an image holds no pixels worth a note. __builtin_expect only
    // hints which branch is usual and does not change the result.
    if (__builtin_expect(bytes != 0, 1) || width <= 0 || height <= 0 || depth <= 0) return bytes;
    const std::uint64_t pixel = rules::BytesPerPixel(type, format);
    // Returning here also keeps the division below from dividing by zero.
    if (pixel == 0) return 0;  // a format or type the GL refuses (or a bitmap, never that large)
    // Width and height are each below 2^31 at this point, so their product fits in 64 bits without
    // wrapping.
    const auto count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // most is the largest pixel count whose byte size fits in 64 bits; with 4-byte pixels it is
    // (2^64 - 1) / 4, rounded down.
    const std::uint64_t most = ~std::uint64_t{0} / pixel;
    // The size noted is count * depth * pixel when count is at most most / depth, and 0 otherwise.
    // Example: 65536 x 65536 x 2048 at 4 bytes gives count 2^32, well under most / 2048, so 2^45
    // bytes are noted.
    k.NoteLeftOut(kLeftOutBlock, 0, 0, 0,
                  count > most / static_cast<std::uint64_t>(depth) ? 0 : count * static_cast<std::uint64_t>(depth) * pixel);
    // The caller gets 0 after the note, so the record that follows carries an empty block.
    return 0;
}

// Gives the bytes of a 1D image the GL reads from client memory, or 0 when it reads none or the
// image was too large for a record.
std::uint32_t Pixels1D(GLKestrel& k, Unpack source, kgl::GLenum target, const void* pixels, kgl::GLsizei width,
                       kgl::GLenum format, kgl::GLenum type) {
    // When the GL reads no client memory this returns 0 before any unpack state is fetched, and
    // the record then holds only its fixed part.
    if (!ReadsClientPixels(k, source, target, pixels)) return 0;
    // GetUnpackState is passed 1 here and 3 in Pixels3D, matching the image's dimensions. Height
    // and depth reach NoteUnrecordedPixels as 1, so width alone decides whether a note is made.
    return NoteUnrecordedPixels(k, rules::UnpackBytes1D(width, format, type, realgl::GetUnpackState(1)), width, 1, 1,
                                format, type);
}

// Unlike the 1D and 3D helpers, which return plain counts, this one returns a PixelBlock holding
// both the byte count and the padding UnpackBlock2D reports.
PixelBlock Pixels2D(GLKestrel& k, Unpack source, kgl::GLenum target, const void* pixels, kgl::GLsizei width,
                    kgl::GLsizei height, kgl::GLenum format, kgl::GLenum type) {
    // A default PixelBlock comes back when no client pixels are read.
    if (!ReadsClientPixels(k, source, target, pixels)) return {};
    PixelBlock block;
    // UnpackBlock2D reports the padding through its pointer while returning the byte count, both
    // from the GL's unpack state as it stands after the real call.
    block.bytes = NoteUnrecordedPixels(k, realgl::UnpackBlock2D(width, height, format, type, &block.padding), width,
                                       height, 1, format, type);
    // A block left empty by the note path or by UnpackBlock2D drops its padding, keeping zero
    // bytes paired with zero padding.
    if (block.bytes == 0) block.padding = 0;
    return block;
}

std::uint32_t Pixels3D(GLKestrel& k, Unpack source, kgl::GLenum target, const void* pixels, kgl::GLsizei width,
                       kgl::GLsizei height, kgl::GLsizei depth, kgl::GLenum format, kgl::GLenum type) {
    // As Pixels1D, but all three dimensions reach NoteUnrecordedPixels, so a zero height or depth
    // also suppresses the note.
    if (!ReadsClientPixels(k, source, target, pixels)) return 0;
    return NoteUnrecordedPixels(k, rules::UnpackBytes3D(width, height, depth, format, type, realgl::GetUnpackState(3)),
                                width, height, depth, format, type);
}

// A compressed image is as long as the application says.
std::uint32_t CompressedBytes(GLKestrel& k, kgl::GLenum target, const void* data, kgl::GLsizei imageSize) {
    // Compressed data are sized by imageSize alone through BlockBytes, with no unpack state, and
    // no note is made when that gives 0. Every compressed form uses kAskGL, including the ARB ones
    // that bind by target.
    return ReadsClientPixels(k, Unpack::kAskGL, target, data) ? rules::BlockBytes(imageSize) : 0u;
}

}  // namespace

// The core uploads and their EXT names.

void GLKestrel::glTexImage1D(kgl::GLenum target, kgl::GLint level, kgl::GLint internalformat, kgl::GLsizei width,
                             kgl::GLint border, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    // Every upload here runs EnterCall, BeforeGLReads, the real call, then sizing and recording,
    // in that order; LeaveCall closes the call only on the path that records.
    EnterCall();
    // BeforeGLReads comes before CallReal because the GL reads the upload's source, possibly from
    // a persistently mapped unpack buffer, inside the real call.
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexImage1D, api::glTexImage1D, target, level, internalformat, width, border, format,
                   type, pixels);
    // Sizing is skipped when no record is made, so neither the GL nor its unpack state is queried
    // then.
    if (ShouldRecordOrLeave()) return;
    // Sizing runs after the real call; an upload leaves bindings and unpack state as they were, so
    // what is read now is what the GL used. Example: a 16-texel RGBA/UNSIGNED_BYTE row under
    // default unpack state is 64 bytes.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kStateFlag, target, pixels, width, format, type);
    // pixels is both the block's source and the last fixed argument, so the record keeps the
    // address beside the bytes.
    RecordWithBlock(*this, api::glTexImage1D, pixels, bytes, target, level, internalformat, width, border, format, type,
                    pixels);
    // LeaveCall comes after RecordWithBlock, so the whole record is written before the call is
    // closed.
    LeaveCall();
}

void GLKestrel::glTexImage2D(kgl::GLenum target, kgl::GLint level, kgl::GLint internalformat, kgl::GLsizei width,
                             kgl::GLsizei height, kgl::GLint border, kgl::GLenum format, kgl::GLenum type,
                             const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexImage2D, api::glTexImage2D, target, level, internalformat, width, height, border,
                   format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // The 2D forms hand RecordWithBlock a PixelBlock rather than a count, so the padding reported
    // by UnpackBlock2D goes along with the bytes.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kStateFlag, target, pixels, width, height, format, type);
    // The fixed arguments follow the call's parameter order, border and format included, whether
    // or not a block is written.
    RecordWithBlock(*this, api::glTexImage2D, pixels, bytes, target, level, internalformat, width, height, border,
                    format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTexImage3DEXT(kgl::GLenum target, kgl::GLint level, kgl::GLenum internalformat, kgl::GLsizei width,
                                kgl::GLsizei height, kgl::GLsizei depth, kgl::GLint border, kgl::GLenum format,
                                kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexImage3DEXT, api::glTexImage3DEXT, target, level, internalformat, width, height,
                   depth, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // internalformat is a GLenum in this EXT form and is recorded as passed. Example: 4 x 4 x 2
    // RGBA/UNSIGNED_BYTE under default unpack state is 128 bytes, 64 per slice.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kStateFlag, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glTexImage3DEXT, pixels, bytes, target, level, internalformat, width, height, depth,
                    border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTexSubImage1D(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset, kgl::GLsizei width,
                                kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexSubImage1D, api::glTexSubImage1D, target, level, xoffset, width, format, type,
                   pixels);
    if (ShouldRecordOrLeave()) return;
    // A sub-image is sized by its own width; xoffset only places it in the texture and adds
    // nothing to the bytes the GL reads.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kStateFlag, target, pixels, width, format, type);
    RecordWithBlock(*this, api::glTexSubImage1D, pixels, bytes, target, level, xoffset, width, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTexSubImage1DEXT(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset, kgl::GLsizei width,
                                   kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexSubImage1DEXT, api::glTexSubImage1DEXT, target, level, xoffset, width, format, type,
                   pixels);
    if (ShouldRecordOrLeave()) return;
    // Recorded under its own api id, with sizing identical to glTexSubImage1D.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kStateFlag, target, pixels, width, format, type);
    RecordWithBlock(*this, api::glTexSubImage1DEXT, pixels, bytes, target, level, xoffset, width, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTexSubImage2D(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset, kgl::GLint yoffset,
                                kgl::GLsizei width, kgl::GLsizei height, kgl::GLenum format, kgl::GLenum type,
                                const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexSubImage2D, api::glTexSubImage2D, target, level, xoffset, yoffset, width, height,
                   format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // yoffset, like xoffset, does not enter the size; only width, height, format, type and the
    // unpack state do. Under default alignment 4, two 3-texel RGB/UNSIGNED_BYTE rows are read 12
    // bytes apart, 21 bytes in all.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kStateFlag, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glTexSubImage2D, pixels, bytes, target, level, xoffset, yoffset, width, height, format,
                    type, pixels);
    LeaveCall();
}

void GLKestrel::glTexSubImage2DEXT(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset, kgl::GLint yoffset,
                                   kgl::GLsizei width, kgl::GLsizei height, kgl::GLenum format, kgl::GLenum type,
                                   const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexSubImage2DEXT, api::glTexSubImage2DEXT, target, level, xoffset, yoffset, width,
                   height, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Uses kStateFlag like the core call it mirrors.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kStateFlag, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glTexSubImage2DEXT, pixels, bytes, target, level, xoffset, yoffset, width, height,
                    format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTexSubImage3DEXT(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset, kgl::GLint yoffset,
                                   kgl::GLint zoffset, kgl::GLsizei width, kgl::GLsizei height, kgl::GLsizei depth,
                                   kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTexSubImage3DEXT, api::glTexSubImage3DEXT, target, level, xoffset, yoffset, zoffset,
                   width, height, depth, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // zoffset is placement only too; the bytes come from width, height, depth and the 3D unpack
    // state.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kStateFlag, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glTexSubImage3DEXT, pixels, bytes, target, level, xoffset, yoffset, zoffset, width,
                    height, depth, format, type, pixels);
    LeaveCall();
}

// The texture-object and multi-texture forms.

void GLKestrel::glTextureImage1DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                    kgl::GLint internalformat, kgl::GLsizei width, kgl::GLint border,
                                    kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureImage1DEXT, api::glTextureImage1DEXT, texture, target, level, internalformat,
                   width, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // The texture-object and multi-texture forms use kAskGL, so the binding is queried from the
    // GL, guarded by UnpackBufferBound's feature test.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kAskGL, target, pixels, width, format, type);
    // texture precedes target in the fixed arguments, matching the parameter order.
    RecordWithBlock(*this, api::glTextureImage1DEXT, pixels, bytes, texture, target, level, internalformat, width,
                    border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureImage2DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                    kgl::GLint internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                    kgl::GLint border, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureImage2DEXT, api::glTextureImage2DEXT, texture, target, level, internalformat,
                   width, height, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // As with the core 2D upload, the PixelBlock goes to RecordWithBlock whole.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kAskGL, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glTextureImage2DEXT, pixels, bytes, texture, target, level, internalformat, width,
                    height, border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureImage3DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                    kgl::GLint internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                    kgl::GLsizei depth, kgl::GLint border, kgl::GLenum format, kgl::GLenum type,
                                    const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureImage3DEXT, api::glTextureImage3DEXT, texture, target, level, internalformat,
                   width, height, depth, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // A proxy target gives a zero size here just as in the core uploads, since that test in
    // ReadsClientPixels runs first.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kAskGL, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glTextureImage3DEXT, pixels, bytes, texture, target, level, internalformat, width,
                    height, depth, border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexImage1DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                     kgl::GLint internalformat, kgl::GLsizei width, kgl::GLint border,
                                     kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexImage1DEXT, api::glMultiTexImage1DEXT, texunit, target, level, internalformat,
                   width, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // texunit names a texture unit; it is recorded as given and plays no part in sizing.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kAskGL, target, pixels, width, format, type);
    RecordWithBlock(*this, api::glMultiTexImage1DEXT, pixels, bytes, texunit, target, level, internalformat, width,
                    border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexImage2DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                     kgl::GLint internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                     kgl::GLint border, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexImage2DEXT, api::glMultiTexImage2DEXT, texunit, target, level, internalformat,
                   width, height, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Sizing matches glTextureImage2DEXT; only the first fixed argument differs.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kAskGL, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glMultiTexImage2DEXT, pixels, bytes, texunit, target, level, internalformat, width,
                    height, border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexImage3DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                     kgl::GLint internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                     kgl::GLsizei depth, kgl::GLint border, kgl::GLenum format, kgl::GLenum type,
                                     const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexImage3DEXT, api::glMultiTexImage3DEXT, texunit, target, level, internalformat,
                   width, height, depth, border, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Unlike glTexImage3DEXT, this one asks the GL rather than the context flag whether an unpack
    // buffer is bound.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kAskGL, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glMultiTexImage3DEXT, pixels, bytes, texunit, target, level, internalformat, width,
                    height, depth, border, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage1DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                       kgl::GLsizei width, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage1DEXT, api::glTextureSubImage1DEXT, texture, target, level, xoffset,
                   width, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // The sub-image's target still goes through the proxy test; xoffset does not affect the block.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kAskGL, target, pixels, width, format, type);
    RecordWithBlock(*this, api::glTextureSubImage1DEXT, pixels, bytes, texture, target, level, xoffset, width, format,
                    type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage2DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                       kgl::GLint yoffset, kgl::GLsizei width, kgl::GLsizei height, kgl::GLenum format,
                                       kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage2DEXT, api::glTextureSubImage2DEXT, texture, target, level, xoffset,
                   yoffset, width, height, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Sizing uses width and height only, as for every 2D sub-image.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kAskGL, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glTextureSubImage2DEXT, pixels, bytes, texture, target, level, xoffset, yoffset, width,
                    height, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage3DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                       kgl::GLint yoffset, kgl::GLint zoffset, kgl::GLsizei width, kgl::GLsizei height,
                                       kgl::GLsizei depth, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage3DEXT, api::glTextureSubImage3DEXT, texture, target, level, xoffset,
                   yoffset, zoffset, width, height, depth, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Same sizing as glTexSubImage3DEXT, except that the unpack binding comes from the GL.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kAskGL, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glTextureSubImage3DEXT, pixels, bytes, texture, target, level, xoffset, yoffset,
                    zoffset, width, height, depth, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexSubImage1DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                        kgl::GLsizei width, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexSubImage1DEXT, api::glMultiTexSubImage1DEXT, texunit, target, level, xoffset,
                   width, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // texunit precedes target in the record and leaves the block size unchanged.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kAskGL, target, pixels, width, format, type);
    RecordWithBlock(*this, api::glMultiTexSubImage1DEXT, pixels, bytes, texunit, target, level, xoffset, width, format,
                    type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexSubImage2DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                        kgl::GLint yoffset, kgl::GLsizei width, kgl::GLsizei height, kgl::GLenum format,
                                        kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexSubImage2DEXT, api::glMultiTexSubImage2DEXT, texunit, target, level, xoffset,
                   yoffset, width, height, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Sizing is the 2D path with kAskGL; texunit, target, level and both offsets are recorded in
    // order ahead of the size arguments.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kAskGL, target, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glMultiTexSubImage2DEXT, pixels, bytes, texunit, target, level, xoffset, yoffset, width,
                    height, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glMultiTexSubImage3DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                        kgl::GLint yoffset, kgl::GLint zoffset, kgl::GLsizei width, kgl::GLsizei height,
                                        kgl::GLsizei depth, kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glMultiTexSubImage3DEXT, api::glMultiTexSubImage3DEXT, texunit, target, level, xoffset,
                   yoffset, zoffset, width, height, depth, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // As in the other 3D forms, all three dimensions feed both the size and the note for an
    // oversized image.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kAskGL, target, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glMultiTexSubImage3DEXT, pixels, bytes, texunit, target, level, xoffset, yoffset,
                    zoffset, width, height, depth, format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage1D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset, kgl::GLsizei width,
                                    kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage1D, api::glTextureSubImage1D, texture, level, xoffset, width, format,
                   type, pixels);
    if (ShouldRecordOrLeave()) return;
    // This call has no target parameter, so ReadsClientPixels is given 0 for the proxy test, and
    // the binding is asked of the GL.
    const std::uint32_t bytes = Pixels1D(*this, Unpack::kAskGL, 0, pixels, width, format, type);
    RecordWithBlock(*this, api::glTextureSubImage1D, pixels, bytes, texture, level, xoffset, width, format, type,
                    pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage2D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset, kgl::GLint yoffset,
                                    kgl::GLsizei width, kgl::GLsizei height, kgl::GLenum format, kgl::GLenum type,
                                    const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage2D, api::glTextureSubImage2D, texture, level, xoffset, yoffset, width,
                   height, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // Records texture and level without a target, so the fixed part is one argument shorter than
    // in glTextureSubImage2DEXT.
    const PixelBlock bytes = Pixels2D(*this, Unpack::kAskGL, 0, pixels, width, height, format, type);
    RecordWithBlock(*this, api::glTextureSubImage2D, pixels, bytes, texture, level, xoffset, yoffset, width, height,
                    format, type, pixels);
    LeaveCall();
}

void GLKestrel::glTextureSubImage3D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset, kgl::GLint yoffset,
                                    kgl::GLint zoffset, kgl::GLsizei width, kgl::GLsizei height, kgl::GLsizei depth,
                                    kgl::GLenum format, kgl::GLenum type, const void* pixels) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glTextureSubImage3D, api::glTextureSubImage3D, texture, level, xoffset, yoffset, zoffset,
                   width, height, depth, format, type, pixels);
    if (ShouldRecordOrLeave()) return;
    // depth joins width and height in the size; the three offsets do not.
    const std::uint32_t bytes = Pixels3D(*this, Unpack::kAskGL, 0, pixels, width, height, depth, format, type);
    RecordWithBlock(*this, api::glTextureSubImage3D, pixels, bytes, texture, level, xoffset, yoffset, zoffset, width,
                    height, depth, format, type, pixels);
    LeaveCall();
}

// Compressed images.

void GLKestrel::glCompressedTexImage1DARB(kgl::GLenum target, kgl::GLint level, kgl::GLenum internalformat,
                                          kgl::GLsizei width, kgl::GLint border, kgl::GLsizei imageSize,
                                          const void* data) {
    // The compressed forms keep the same order, BeforeGLReads first, since the GL reads compressed
    // data from a bound unpack buffer as it does uncompressed pixels.
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexImage1DARB, api::glCompressedTexImage1DARB, target, level, internalformat,
                   width, border, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // imageSize is taken as the application gives it; if BlockBytes cannot hold it the block is
    // empty and, unlike the uncompressed uploads, no note is made.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    // imageSize is also among the fixed arguments, so a record with an empty block still states
    // how large the data were.
    RecordWithBlock(*this, api::glCompressedTexImage1DARB, data, bytes, target, level, internalformat, width, border,
                    imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTexImage2DARB(kgl::GLenum target, kgl::GLint level, kgl::GLenum internalformat,
                                          kgl::GLsizei width, kgl::GLsizei height, kgl::GLint border,
                                          kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexImage2DARB, api::glCompressedTexImage2DARB, target, level, internalformat,
                   width, height, border, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // Width and height are recorded but do not size the block; only imageSize does.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTexImage2DARB, data, bytes, target, level, internalformat, width, height,
                    border, imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTexImage3DARB(kgl::GLenum target, kgl::GLint level, kgl::GLenum internalformat,
                                          kgl::GLsizei width, kgl::GLsizei height, kgl::GLsizei depth,
                                          kgl::GLint border, kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexImage3DARB, api::glCompressedTexImage3DARB, target, level, internalformat,
                   width, height, depth, border, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // Depth too is recorded without affecting the block length.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTexImage3DARB, data, bytes, target, level, internalformat, width, height,
                    depth, border, imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTexSubImage1DARB(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                             kgl::GLsizei width, kgl::GLenum format, kgl::GLsizei imageSize,
                                             const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexSubImage1DARB, api::glCompressedTexSubImage1DARB, target, level, xoffset,
                   width, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // format here takes the place of internalformat in the fixed arguments; as with the other
    // sub-images, offsets do not change the bytes.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTexSubImage1DARB, data, bytes, target, level, xoffset, width, format,
                    imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTexSubImage2DARB(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                             kgl::GLint yoffset, kgl::GLsizei width, kgl::GLsizei height,
                                             kgl::GLenum format, kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexSubImage2DARB, api::glCompressedTexSubImage2DARB, target, level, xoffset,
                   yoffset, width, height, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // Both offsets and both dimensions are recorded; the block length still comes from imageSize
    // alone.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTexSubImage2DARB, data, bytes, target, level, xoffset, yoffset, width,
                    height, format, imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTexSubImage3DARB(kgl::GLenum target, kgl::GLint level, kgl::GLint xoffset,
                                             kgl::GLint yoffset, kgl::GLint zoffset, kgl::GLsizei width,
                                             kgl::GLsizei height, kgl::GLsizei depth, kgl::GLenum format,
                                             kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTexSubImage3DARB, api::glCompressedTexSubImage3DARB, target, level, xoffset,
                   yoffset, zoffset, width, height, depth, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // All three offsets are recorded and none changes the block length.
    const std::uint32_t bytes = CompressedBytes(*this, target, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTexSubImage3DARB, data, bytes, target, level, xoffset, yoffset, zoffset,
                    width, height, depth, format, imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTextureImage1DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                              kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLint border,
                                              kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureImage1DEXT, api::glCompressedTextureImage1DEXT, texture, target, level,
                   internalformat, width, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // In these EXT forms the data pointer is named bits; it feeds the proxy test, the block and
    // the fixed arguments alike.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureImage1DEXT, bits, bytes, texture, target, level, internalformat,
                    width, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureImage2DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                              kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                              kgl::GLint border, kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureImage2DEXT, api::glCompressedTextureImage2DEXT, texture, target, level,
                   internalformat, width, height, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // A proxy target gives an empty block here through CompressedBytes' call to ReadsClientPixels.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureImage2DEXT, bits, bytes, texture, target, level, internalformat,
                    width, height, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureImage3DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                              kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                              kgl::GLsizei depth, kgl::GLint border, kgl::GLsizei imageSize,
                                              const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureImage3DEXT, api::glCompressedTextureImage3DEXT, texture, target, level,
                   internalformat, width, height, depth, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // texture leads the fixed arguments ahead of target, as in the uncompressed texture-object
    // forms.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureImage3DEXT, bits, bytes, texture, target, level, internalformat,
                    width, height, depth, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexImage1DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                               kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLint border,
                                               kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexImage1DEXT, api::glCompressedMultiTexImage1DEXT, texunit, target,
                   level, internalformat, width, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // texunit leads here; like texture in the forms above, it takes no part in sizing.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexImage1DEXT, bits, bytes, texunit, target, level, internalformat,
                    width, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexImage2DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                               kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                               kgl::GLint border, kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexImage2DEXT, api::glCompressedMultiTexImage2DEXT, texunit, target,
                   level, internalformat, width, height, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // As in every compressed form, a bound unpack buffer is learned by asking the GL, and then no
    // client bytes are copied.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexImage2DEXT, bits, bytes, texunit, target, level, internalformat,
                    width, height, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexImage3DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                               kgl::GLenum internalformat, kgl::GLsizei width, kgl::GLsizei height,
                                               kgl::GLsizei depth, kgl::GLint border, kgl::GLsizei imageSize,
                                               const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexImage3DEXT, api::glCompressedMultiTexImage3DEXT, texunit, target,
                   level, internalformat, width, height, depth, border, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // border is recorded as passed; it plays no part in the block.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexImage3DEXT, bits, bytes, texunit, target, level, internalformat,
                    width, height, depth, border, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage1DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                                 kgl::GLint xoffset, kgl::GLsizei width, kgl::GLenum format,
                                                 kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage1DEXT, api::glCompressedTextureSubImage1DEXT, texture, target,
                   level, xoffset, width, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // A compressed sub-image's size is still imageSize, not derived from width or format.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage1DEXT, bits, bytes, texture, target, level, xoffset, width,
                    format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage2DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                                 kgl::GLint xoffset, kgl::GLint yoffset, kgl::GLsizei width,
                                                 kgl::GLsizei height, kgl::GLenum format, kgl::GLsizei imageSize,
                                                 const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage2DEXT, api::glCompressedTextureSubImage2DEXT, texture, target,
                   level, xoffset, yoffset, width, height, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // format is recorded, but as with the other compressed calls the block ignores it.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage2DEXT, bits, bytes, texture, target, level, xoffset, yoffset,
                    width, height, format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage3DEXT(kgl::GLuint texture, kgl::GLenum target, kgl::GLint level,
                                                 kgl::GLint xoffset, kgl::GLint yoffset, kgl::GLint zoffset,
                                                 kgl::GLsizei width, kgl::GLsizei height, kgl::GLsizei depth,
                                                 kgl::GLenum format, kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage3DEXT, api::glCompressedTextureSubImage3DEXT, texture, target,
                   level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // Three offsets and three dimensions go into the fixed part; imageSize sets the block.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage3DEXT, bits, bytes, texture, target, level, xoffset, yoffset,
                    zoffset, width, height, depth, format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexSubImage1DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                                  kgl::GLint xoffset, kgl::GLsizei width, kgl::GLenum format,
                                                  kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexSubImage1DEXT, api::glCompressedMultiTexSubImage1DEXT, texunit,
                   target, level, xoffset, width, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    // The multi-texture compressed sub-images follow the texture-object ones, with texunit first.
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexSubImage1DEXT, bits, bytes, texunit, target, level, xoffset, width,
                    format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexSubImage2DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                                  kgl::GLint xoffset, kgl::GLint yoffset, kgl::GLsizei width,
                                                  kgl::GLsizei height, kgl::GLenum format, kgl::GLsizei imageSize,
                                                  const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexSubImage2DEXT, api::glCompressedMultiTexSubImage2DEXT, texunit,
                   target, level, xoffset, yoffset, width, height, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexSubImage2DEXT, bits, bytes, texunit, target, level, xoffset,
                    yoffset, width, height, format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedMultiTexSubImage3DEXT(kgl::GLenum texunit, kgl::GLenum target, kgl::GLint level,
                                                  kgl::GLint xoffset, kgl::GLint yoffset, kgl::GLint zoffset,
                                                  kgl::GLsizei width, kgl::GLsizei height, kgl::GLsizei depth,
                                                  kgl::GLenum format, kgl::GLsizei imageSize, const void* bits) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedMultiTexSubImage3DEXT, api::glCompressedMultiTexSubImage3DEXT, texunit,
                   target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, bits);
    if (ShouldRecordOrLeave()) return;
    const std::uint32_t bytes = CompressedBytes(*this, target, bits, imageSize);
    RecordWithBlock(*this, api::glCompressedMultiTexSubImage3DEXT, bits, bytes, texunit, target, level, xoffset,
                    yoffset, zoffset, width, height, depth, format, imageSize, bits);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage1D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset,
                                              kgl::GLsizei width, kgl::GLenum format, kgl::GLsizei imageSize,
                                              const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage1D, api::glCompressedTextureSubImage1D, texture, level,
                   xoffset, width, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // No target here either, so CompressedBytes is given 0 for the proxy test.
    const std::uint32_t bytes = CompressedBytes(*this, 0, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage1D, data, bytes, texture, level, xoffset, width, format,
                    imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage2D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset,
                                              kgl::GLint yoffset, kgl::GLsizei width, kgl::GLsizei height,
                                              kgl::GLenum format, kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage2D, api::glCompressedTextureSubImage2D, texture, level,
                   xoffset, yoffset, width, height, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // Recorded with texture and level leading and no target, one argument shorter than
    // glCompressedTextureSubImage2DEXT.
    const std::uint32_t bytes = CompressedBytes(*this, 0, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage2D, data, bytes, texture, level, xoffset, yoffset, width,
                    height, format, imageSize, data);
    LeaveCall();
}

void GLKestrel::glCompressedTextureSubImage3D(kgl::GLuint texture, kgl::GLint level, kgl::GLint xoffset,
                                              kgl::GLint yoffset, kgl::GLint zoffset, kgl::GLsizei width,
                                              kgl::GLsizei height, kgl::GLsizei depth, kgl::GLenum format,
                                              kgl::GLsizei imageSize, const void* data) {
    EnterCall();
    BeforeGLReads();
    CallReal<void>(*this, fn::glCompressedTextureSubImage3D, api::glCompressedTextureSubImage3D, texture, level,
                   xoffset, yoffset, zoffset, width, height, depth, format, imageSize, data);
    if (ShouldRecordOrLeave()) return;
    // With a null data pointer CompressedBytes returns 0, so the record carries only its fixed
    // part.
    const std::uint32_t bytes = CompressedBytes(*this, 0, data, imageSize);
    RecordWithBlock(*this, api::glCompressedTextureSubImage3D, data, bytes, texture, level, xoffset, yoffset, zoffset,
                    width, height, depth, format, imageSize, data);
    LeaveCall();
}

}  // namespace kestrel
