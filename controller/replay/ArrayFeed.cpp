// Client arrays at a draw: which vertices and instances the draw reads, each enabled client array
// fed from a client memory block that holds all of it, and the GL's pointers taken back after the
// draw. A draw whose arrays the capture does not hold is not replayed: the GL would read kestrel's
// own memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controller/replay/ArrayBindings.h"
#include "controller/replay/Replayer.h"
#include "gen/ApiDescription.h"
#include "gen/ApiTable.h"
#include "glrecord/ContextFeatures.h"
#include "glrecord/IndexRange.h"
#include "glrecord/SizeRules.h"

namespace kestrel::replay {

namespace {
// Bytes in one indirect command: arrays read count, instance count, first and base instance (16);
// elements read count, instance count, first index, base vertex and base instance (20).
constexpr std::uint32_t kArraysCommand = 16, kElementsCommand = 20;

// Bytes per index for the three index types; any other type gives 0, which ScanDrawIndices treats
// as nothing to scan.
std::uint32_t IndexBytes(std::uint32_t type) { return type == 0x1401 ? 1 : type == 0x1403 ? 2 : type == 0x1405 ? 4 : 0; }

// An unaligned read of a 32-bit word in the machine's order; the caller must make sure four bytes
// are there.
std::uint32_t Word(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// The draws whose reach the replay has no rule for: with a client array enabled they are not replayed.
bool OtherDraw(const char* name) {
    // Matched as prefixes, so each variant whose name starts with one of these is caught too;
    // ReachOf asks this only for draws its switch has no case for.
    static const char* const kPrefixes[] = {"glDrawArrays",   "glDrawElements",          "glDrawRangeElement",
                                            "glMultiDraw",    "glMultiModeDraw",         "glDrawTransformFeedback",
                                            "glDrawMeshArrays", "glArrayElement"};
    for (const char* prefix : kPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}
}  // namespace

// Works out from a pointer call's recorded arguments the bytes one element takes and the distance
// between elements; each call keeps its arguments at its own offsets in the payload, so each case
// reads its own.
void Replayer::MeasureArray(ClientArrays::Array& array) {
    auto at = [&array](std::uint32_t offset) {
        std::uint32_t value = 0;
        // A read past the end of the payload gives 0 instead of reading out of bounds.
        if (offset + 4 <= array.payload.size()) std::memcpy(&value, array.payload.data() + offset, 4);
        return value;
    };
    auto signedAt = [&at](std::uint32_t offset) { return static_cast<std::int32_t>(at(offset)); };
    std::int32_t stride = 0;
    switch (array.id) {
    case api::glVertexPointer:
    case api::glColorPointer:
    case api::glTexCoordPointer:
    case api::glSecondaryColorPointerEXT:
        array.elementSize = rules::ElementBytes(signedAt(0), at(4));
        stride = signedAt(8);
        break;
    case api::glWeightPointerARB:
        // A weight count outside 1 to 64 gives element size 0.
        array.elementSize = signedAt(0) > 0 && signedAt(0) <= 64 ? at(0) * rules::TypeSize(at(4)) : 0;
        stride = signedAt(8);
        break;
    case api::glMultiTexCoordPointerEXT:
        array.elementSize = rules::ElementBytes(signedAt(4), at(8));
        stride = signedAt(12);
        break;
    case api::glNormalPointer:
        array.elementSize = 3 * rules::TypeSize(at(0));
        stride = signedAt(4);
        break;
    case api::glIndexPointer:
    case api::glFogCoordPointerEXT:
        array.elementSize = rules::TypeSize(at(0));
        stride = signedAt(4);
        break;
    case api::glEdgeFlagPointer:
        array.elementSize = 1;
        stride = signedAt(0);
        break;
    case api::glVertexAttribPointerARB:
        array.elementSize = rules::ElementBytes(signedAt(4), at(8));
        stride = signedAt(13);  // after the 1-byte normalized flag
        array.attribute = at(0);
        break;
    case api::glVertexAttribIPointerEXT:
    case api::glVertexAttribLPointer:
        array.elementSize = rules::ElementBytes(signedAt(4), at(8));
        stride = signedAt(12);
        array.attribute = at(0);
        break;
    case api::glInterleavedArrays:
        // The interleaved format word alone gives the size of one interleaved element.
        array.elementSize = rules::InterleavedLayout(at(0)).elementSize;
        stride = signedAt(4);
        break;
    default:
        array.elementSize = 0;
        break;
    }
    if (stride < 0) array.elementSize = 0;  // refused by the GL
    // A stride of 0 means packed: element size 12 with stride 0 gives stride 12, while stride 20
    // stays 20; a negative stride has already made the element size 0.
    array.stride = stride < 1 ? array.elementSize : static_cast<std::uint32_t>(stride);
}

// Cached per context so that the version string is asked and parsed once; a context without
// glGetString or a version string caches 0, which fails every version check below.
std::int32_t Replayer::Version() {
    const auto known = versions_.find(current_.context);
    if (known != versions_.end()) return known->second;
    auto getString = gl_.Get<const char*(__stdcall*)(unsigned)>("glGetString");
    const char* text = getString ? getString(0x1F02) : nullptr;  // GL_VERSION
    const std::int32_t version = text ? ParseVersion(text) : 0;
    versions_[current_.context] = version;
    return version;
}

bool Replayer::ArrayEnabled(const ClientArrays::Array& array) {
    // Generic attributes are asked about by their index; the other arrays by their own enable
    // switch.
    if (array.attribute != ClientArrays::kNoAttribute) {
        auto get = gl_.Get<void(__stdcall*)(unsigned, unsigned, int*)>("glGetVertexAttribiv");
        int enabled = 0;
        if (get) get(array.attribute, 0x8622, &enabled);  // GL_VERTEX_ATTRIB_ARRAY_ENABLED
        return enabled != 0;
    }
    auto isEnabled = gl_.Get<unsigned char(__stdcall*)(unsigned)>("glIsEnabled");
    // Without glIsEnabled each array is taken as enabled, so it is fed rather than skipped.
    if (!isEnabled) return true;
    switch (array.id) {
    case api::glInterleavedArrays:
        // Read where an array it still stands for is enabled.
        return ((array.covers & 1) && isEnabled(0x8074)) || ((array.covers & 2) && isEnabled(0x8076)) ||
               ((array.covers & 4) && isEnabled(0x8075)) || ((array.covers & 8) && isEnabled(0x8078));
    case api::glVertexPointer: return isEnabled(0x8074);
    case api::glNormalPointer: return isEnabled(0x8075);
    case api::glColorPointer: return isEnabled(0x8076);
    case api::glIndexPointer: return isEnabled(0x8077);
    case api::glEdgeFlagPointer: return isEnabled(0x8079);
    case api::glFogCoordPointerEXT: return isEnabled(0x8457);
    case api::glSecondaryColorPointerEXT: return isEnabled(0x845E);
    case api::glWeightPointerARB: return isEnabled(0x86AD);
    case api::glTexCoordPointer:
    case api::glMultiTexCoordPointerEXT: {
        // Texture coordinate arrays are enabled unit by unit, the client active one asked.
        std::uint32_t unit = array.unit;
        // glMultiTexCoordPointerEXT names its unit in its first argument; glTexCoordPointer uses
        // the unit kept with the array.
        if (array.id == api::glMultiTexCoordPointerEXT && array.payload.size() >= 4) std::memcpy(&unit, array.payload.data(), 4);
        auto clientActive = gl_.Get<void(__stdcall*)(unsigned)>("glClientActiveTexture");
        const std::uint32_t active = Integer(kClientActiveTexture);
        // The client active unit is changed only when it differs, and changed back right after the
        // question, so the GL's state is as it was.
        if (clientActive && unit != active) clientActive(unit);
        const bool enabled = isEnabled(0x8078);
        if (clientActive && unit != active) clientActive(active);
        return enabled;
    }
    default:
        // Pointer calls not listed here are taken as enabled.
        return true;
    }
}

std::uint32_t Replayer::Divisor(const ClientArrays::Array& array) {
    // Only generic attributes have a divisor, and below version 33 none is asked: each array then
    // advances per vertex.
    if (array.attribute == ClientArrays::kNoAttribute || Version() < 33) return 0;
    auto get = gl_.Get<void(__stdcall*)(unsigned, unsigned, int*)>("glGetVertexAttribiv");
    int divisor = 0;
    if (get) get(array.attribute, 0x88FE, &divisor);  // GL_VERTEX_ATTRIB_ARRAY_DIVISOR
    return divisor > 0 ? static_cast<std::uint32_t>(divisor) : 0;
}

// Gives the index that restarts a primitive when restarting is on: the fixed-index mode is checked
// first, then the mode whose index is asked of the GL.
bool Replayer::RestartIndex(std::uint32_t type, std::uint32_t& index) {
    auto isEnabled = gl_.Get<unsigned char(__stdcall*)(unsigned)>("glIsEnabled");
    if (!isEnabled) return false;
    const std::int32_t version = Version();
    if (version >= 43 && isEnabled(0x8D69)) {  // the fixed index: the type's largest value
        // Byte indices give 255, short indices 65535, any other type 0xFFFFFFFF.
        index = type == 0x1401 ? 0xFFu : type == 0x1403 ? 0xFFFFu : 0xFFFFFFFFu;
        return true;
    }
    if (version >= 31 && isEnabled(0x8F9D)) {
        index = Integer(0x8F9E);
        return true;
    }
    return false;
}

void Replayer::ReadBuffer(unsigned target, std::uint64_t offset, std::uint32_t size, std::uint8_t* out) {
    // Zeroed first, so bytes past the buffer's end, or all bytes when the GL cannot be asked, read
    // as 0.
    std::memset(out, 0, size);
    auto getSize = gl_.Get<void(__stdcall*)(unsigned, unsigned, int*)>("glGetBufferParameteriv");
    auto getData = gl_.Get<void(__stdcall*)(unsigned, std::intptr_t, std::intptr_t, void*)>("glGetBufferSubData");
    int bytes = 0;
    if (getSize) getSize(target, 0x8764, &bytes);  // GL_BUFFER_SIZE
    // Never past the buffer's end: the GL would refuse the draw too.
    if (!getData || offset >= static_cast<std::uint64_t>(bytes)) return;
    const std::uint64_t available = static_cast<std::uint64_t>(bytes) - offset;
    // A 100-byte buffer read at offset 96 for 8 bytes copies 4 and leaves the other 4 at 0.
    getData(target, static_cast<std::intptr_t>(offset), static_cast<std::intptr_t>(std::min<std::uint64_t>(size, available)), out);
}

IndexScan Replayer::ScanDrawIndices(const Call& call, std::uint32_t at, std::uint64_t offset, std::uint32_t count,
                                    std::uint32_t type, bool inBuffer) {
    const std::uint32_t size = IndexBytes(type);
    // An unknown index type or a zero count reads no vertex, and the scan reports none.
    if (size == 0 || count == 0) return {0, 0, false};
    std::uint32_t restartIndex = 0;
    const bool restart = RestartIndex(type, restartIndex);
    if (!inBuffer) {
        // As many as the record holds; a record with fewer than drawn is refused as damaged.
        const std::uint32_t held = std::min<std::uint32_t>(count, call.SizeAfter(at) / size);
        // With 10 bytes after at and 2-byte indices, a count of 8 scans only 5.
        return ScanIndices(call.After(at), held, type, restart, restartIndex);
    }
    // From the element buffer, in pieces of a bounded size.
    IndexScan scan{0, 0, false};
    // 64 KiB on the stack, so a buffer of any size is scanned without copying all of it.
    std::uint8_t piece[64 << 10];
    const std::uint32_t perPiece = sizeof piece / size;
    for (std::uint32_t done = 0; done < count;) {
        // With 4-byte indices a piece holds 16384; a count of 40000 reads 16384, 16384 and 7232.
        const std::uint32_t n = std::min(perPiece, count - done);
        ReadBuffer(0x8893, offset + std::uint64_t{done} * size, n * size, piece);
        scan.Merge(ScanIndices(piece, n, type, restart, restartIndex));
        done += n;
    }
    return scan;
}

// Collects the vertex and instance ranges a draw reads into reach. Returns false when the call is
// not a draw; returns true with reach unbounded for draws it cannot measure, and true with nothing
// added where the draw reads nothing or its record is too short.
bool Replayer::ReachOf(const Call& call, VertexReach& reach) {
    auto i = [&call](const char* field) { return call.Int(field); };
    auto indexed = [&](std::uint32_t at, std::uint64_t offset, std::int32_t count, std::uint32_t type,
                       std::int32_t baseVertex, bool inBuffer) {
        const IndexScan scan = ScanDrawIndices(call, at, offset, count > 0 ? static_cast<std::uint32_t>(count) : 0, type, inBuffer);
        // Indices 5 to 9 with base vertex 100 add vertices 105 to 109: start at the minimum plus
        // the base, count maximum - minimum + 1.
        if (scan.any) reach.Vertices(std::int64_t{scan.minimum} + baseVertex, std::int64_t{scan.maximum} - scan.minimum + 1);
    };
    const std::uint32_t fixed = call.FixedSize();
    // Asked of the GL only for the draws that take indices: this runs ahead of every call.
    auto elementBuffer = [this] { return Integer(kElementBufferBinding) != 0; };
    switch (call.id) {
    case api::glArrayElement:
        reach.Vertices(i("i"), 1);
        return true;
    case api::glDrawArrays:
        reach.Vertices(i("first"), i("count"));
        return true;
    case api::glDrawArraysInstancedARB:
        if (i("primcount") <= 0) return true;  // no instance reads no vertex
        reach.Vertices(i("first"), i("count"));
        reach.Instanced(0, static_cast<std::uint64_t>(i("primcount")));
        return true;
    case api::glMultiDrawArraysEXT: {
        const std::int32_t draws = i("primcount");
        // Each draw needs a first and a count, 8 bytes, firsts before counts: with 3 draws, draw
        // 1's first is at fixed + 4 and its count at fixed + 16.
        if (draws <= 0 || call.SizeAfter(fixed) < 8ull * static_cast<std::uint32_t>(draws)) return true;
        for (std::int32_t d = 0; d < draws; ++d)
            reach.Vertices(static_cast<std::int32_t>(Word(call.After(fixed + 4u * d))),
                           static_cast<std::int32_t>(Word(call.After(fixed + 4u * (draws + d)))));
        return true;
    }
    case api::glDrawElements:
    case api::glDrawElementsBaseVertex:
        indexed(fixed, call.Field("indices"), i("count"), call.Handle("type"),
                call.id == api::glDrawElementsBaseVertex ? i("basevertex") : 0, elementBuffer());
        return true;
    case api::glDrawElementsInstancedARB:
    case api::glDrawElementsInstancedBaseVertex: {
        const bool baseVertex = call.id == api::glDrawElementsInstancedBaseVertex;
        const std::int32_t instances = i(baseVertex ? "instancecount" : "primcount");
        if (instances <= 0) return true;
        indexed(fixed, call.Field("indices"), i("count"), call.Handle("type"), baseVertex ? i("basevertex") : 0,
                elementBuffer());
        // Instances are counted from 0, as these draws have no base instance.
        reach.Instanced(0, static_cast<std::uint64_t>(instances));
        return true;
    }
    case api::glDrawRangeElementsEXT:
    case api::glDrawRangeElementsBaseVertex: {
        // The GL may take the range given as the vertices to read, and reads the indices' own.
        const std::int32_t baseVertex = call.id == api::glDrawRangeElementsBaseVertex ? i("basevertex") : 0;
        if (i("count") <= 0) return true;
        // Start and end are moved by the base vertex, as the indices are.
        const std::int64_t start = std::int64_t{call.Handle("start")} + baseVertex;
        const std::int64_t end = std::int64_t{call.Handle("end")} + baseVertex;
        // An inverted range adds no vertices, but the indices are still scanned.
        if (end >= start) reach.Vertices(start, end - start + 1);
        indexed(fixed, call.Field("indices"), i("count"), call.Handle("type"), baseVertex, elementBuffer());
        return true;
    }
    case api::glMultiDrawElementsEXT:
    case api::glMultiDrawElementsBaseVertex: {
        const bool withBases = call.id == api::glMultiDrawElementsBaseVertex;
        const std::int32_t draws = i(withBases ? "drawcount" : "primcount");
        // At least every draw's count must be in the record.
        if (draws <= 0 || call.SizeAfter(fixed) < 4ull * static_cast<std::uint32_t>(draws)) return true;
        const std::uint32_t type = call.Handle("type"), offsetBytes = call.pointerBits / 8;
        const bool inBuffer = elementBuffer();
        // The index lists (or their offsets) follow the counts, the base vertices follow those.
        std::uint64_t at = fixed + 4ull * draws;
        std::vector<std::pair<std::uint64_t, std::int32_t>> lists;  // where each list is, and its count
        for (std::int32_t d = 0; d < draws; ++d) {
            const std::int32_t count = static_cast<std::int32_t>(Word(call.After(fixed + 4u * d)));
            // With a buffer each entry is an offset of pointer width; without one it is the index
            // list itself, count times the index size.
            const std::uint64_t bytes = inBuffer ? offsetBytes : std::uint64_t(count > 0 ? count : 0) * IndexBytes(type);
            if (at + bytes > call.size) return true;  // cut short: the draw refuses it
            lists.push_back({at, count});
            at += bytes;
        }
        // The base vertices, 4 bytes each, must also be in the record.
        if (withBases && at + 4ull * draws > call.size) return true;
        for (std::int32_t d = 0; d < draws; ++d) {
            // Once the loop is done, at is where the base vertices begin.
            const std::int32_t base = withBases ? static_cast<std::int32_t>(Word(call.After(static_cast<std::uint32_t>(at) + 4u * d))) : 0;
            std::uint64_t offset = 0;
            // The offset is pointerBits / 8 bytes wide and sits where the list would.
            if (inBuffer) std::memcpy(&offset, call.After(static_cast<std::uint32_t>(lists[d].first)), offsetBytes);
            indexed(static_cast<std::uint32_t>(lists[d].first), offset, lists[d].second, type, base, inBuffer);
        }
        return true;
    }
    case api::glDrawArraysIndirect:
    case api::glDrawElementsIndirect:
    case api::glMultiDrawArraysIndirectAMD:
    case api::glMultiDrawElementsIndirectAMD: {
        const bool elements = call.id == api::glDrawElementsIndirect || call.id == api::glMultiDrawElementsIndirectAMD;
        const bool multi = call.id == api::glMultiDrawArraysIndirectAMD || call.id == api::glMultiDrawElementsIndirectAMD;
        const std::uint32_t size = elements ? kElementsCommand : kArraysCommand;
        const std::int32_t draws = multi ? i("primcount") : 1;
        // A single draw, or a stride of 0 or less, means commands lie back to back.
        const std::int32_t stride = multi && i("stride") > 0 ? i("stride") : static_cast<std::int32_t>(size);
        if (draws <= 0) return true;
        const bool inBuffer = Integer(kDrawIndirectBinding) != 0;
        // Commands from the buffer, or packed in the record when they came from client memory.
        if (!inBuffer && call.SizeAfter(fixed) < std::uint64_t{size} * static_cast<std::uint32_t>(draws)) return true;
        const std::uint32_t type = elements ? call.Handle("type") : 0;
        for (std::int32_t d = 0; d < draws; ++d) {
            std::uint8_t command[kElementsCommand] = {};
            if (inBuffer)
                ReadBuffer(0x8F3F, call.Field("indirect") + std::uint64_t{static_cast<std::uint32_t>(d)} * static_cast<std::uint32_t>(stride), size, command);
            else
                std::memcpy(command, call.After(fixed + size * static_cast<std::uint32_t>(d)), size);
            const std::uint32_t count = Word(command), instances = Word(command + 4);
            // A command with no instances or no vertices reads nothing.
            if (instances == 0 || count == 0) continue;
            // A count negative as a GL int makes reach unbounded, so any enabled client array then
            // refuses the draw.
            if (count > 0x7FFFFFFFu) {
                reach.bounded = false;
                continue;
            }
            if (elements) {
                // Indices come from the element buffer only; without one the GL refuses the draw.
                if (!elementBuffer()) continue;
                // The first index is scaled by the index size into a byte offset in the element
                // buffer.
                indexed(0, std::uint64_t{Word(command + 8)} * IndexBytes(type), static_cast<std::int32_t>(count), type,
                        static_cast<std::int32_t>(Word(command + 12)), true);
                reach.Instanced(Word(command + 16), instances);
            } else {
                // Arrays commands give their first vertex and base instance directly.
                reach.Vertices(Word(command + 8), count);
                reach.Instanced(Word(command + 12), instances);
            }
        }
        return true;
    }
    default:
        // Not a draw: no arrays are fed. A draw with no rule here makes reach unbounded.
        if (!OtherDraw(call.api->name)) return false;
        reach.bounded = false;
        return true;
    }
}

// Before a draw, points each enabled client array of the current context at the capture's copy of
// the elements the draw reads. Returns empty when the draw may go on, else why it must not be
// replayed; fed_ lists what was fed, for TakeBackArrays after the draw.
std::string Replayer::FeedArrays(const Call& call) {
    fed_.clear();
    const std::map<std::uint64_t, ClientArrays::Array>* held = arrays_.HeldBy(current_.context);
    if (!held) return {};
    VertexReach reach;
    // Non-draws, and draws that read no vertex, need no arrays.
    if (!ReachOf(call, reach) || (reach.bounded && !reach.reads)) return {};
    std::vector<std::pair<const ClientArrays::Array*, const void*>> feeds;
    for (const auto& [key, array] : *held) {
        if (!ArrayEnabled(array)) continue;
        const description::ApiDescription* api = description::FindApi(array.id);
        const std::string which = std::string("its client array set by ") + (api ? api->name : "a pointer call") + " at " +
                                  Hex(array.pointer);
        // These refusals come only from an enabled array the context holds; with none, the draw
        // goes on whatever its reach.
        if (!reach.bounded) return which + ": the replay cannot tell which of its vertices the draw reads";
        if (insideBeginEnd_) return which + ": client arrays cannot be set again between glBegin and glEnd";
        if (array.elementSize == 0) return which + ": the GL took no element size from it";
        std::uint64_t low = 0, high = 0;
        // When Elements gives no range for this array's divisor, it is not fed.
        if (!reach.Elements(Divisor(array), low, high)) continue;
        // Elements 10 to 19 with stride 16 and element size 12 need bytes 160 to 316: the last
        // element starts at 304 and ends 12 later.
        const std::uint64_t from = low * array.stride, to = high * array.stride + array.elementSize;
        // Null when no held client memory covers those bytes at that address.
        const void* pointer = arrays_.PointerFor(array.pointer, from, to);
        if (!pointer)
            return which + ": elements " + std::to_string(low) + " to " + std::to_string(high) + " (bytes " +
                   std::to_string(from) + " to " + std::to_string(to) + ") are not in the client memory the capture holds for it";
        feeds.push_back({&array, pointer});
    }
    if (feeds.empty()) return {};
    // The interleaved array first: it sets the arrays it covers, and those set on their own since
    // then must override it.
    std::stable_partition(feeds.begin(), feeds.end(), [](const auto& feed) { return feed.first->id == api::glInterleavedArrays; });
    const std::uint32_t arrayBuffer = Integer(kArrayBufferBinding);
    auto bindBuffer = gl_.Get<void(__stdcall*)(unsigned, unsigned)>("glBindBuffer");
    // No array buffer is bound while pointers are issued, so the GL takes them as client addresses
    // rather than buffer offsets; the binding is restored after.
    if (arrayBuffer && bindBuffer) bindBuffer(0x8892, 0);
    for (const auto& [array, pointer] : feeds) {
        IssuePointer(*array, pointer);
        fed_.push_back(array);
    }
    if (arrayBuffer && bindBuffer) bindBuffer(0x8892, arrayBuffer);
    return {};
}

// Each fed array is issued again with a null pointer, under the same unbinding of the array
// buffer, and fed_ is emptied so a second call does nothing.
void Replayer::TakeBackArrays() {
    if (fed_.empty()) return;
    // The blocks are freed after the draw: no later draw may find the GL pointing into them.
    const std::uint32_t arrayBuffer = Integer(kArrayBufferBinding);
    auto bindBuffer = gl_.Get<void(__stdcall*)(unsigned, unsigned)>("glBindBuffer");
    if (arrayBuffer && bindBuffer) bindBuffer(0x8892, 0);
    for (const ClientArrays::Array* array : fed_) IssuePointer(*array, nullptr);
    if (arrayBuffer && bindBuffer) bindBuffer(0x8892, arrayBuffer);
    fed_.clear();
}

}  // namespace kestrel::replay
