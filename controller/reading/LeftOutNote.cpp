/*
 * Turns a left-out record's payload into a note, and a note into one line of text: the kind, the
 * call by name or by number, the buffer of a mapping, the byte count, and the offset for a mapping
 * or client memory.
 */
#include "controller/reading/LeftOutNote.h"

#include <cstring>

#include "gen/ApiDescription.h"
#include "stream/LeftOutPayload.h"

namespace kestrel {

bool ReadLeftOut(const std::uint8_t* payload, std::uint64_t size, LeftOutNote& note) {
    if (!payload || size < sizeof(LeftOutPayload)) return false;
    LeftOutPayload read{};
    // Copied rather than cast, so the payload need not be aligned for LeftOutPayload.
    std::memcpy(&read, payload, sizeof read);
    note = {read.kind, read.apiId, read.object, read.offset, read.bytes};
    return true;
}

std::string DescribeLeftOut(const LeftOutNote& note) {
    std::string text = LeftOutKindText(note.kind);
    text += ": ";
    const description::ApiDescription* api = note.apiId ? description::FindApi(note.apiId) : nullptr;
    // An id with no description shows as its number, and an id of 0 names the call that follows.
    text += api ? api->name : note.apiId ? "call " + std::to_string(note.apiId) : std::string("the call that follows");
    if (note.kind == kLeftOutMapping) text += ", buffer " + std::to_string(note.object);
    // A generated recorder knows only that the block was more than a record holds.
    text += note.bytes ? ", " + std::to_string(note.bytes) + " bytes" : std::string(", more than a record holds");
    if (note.kind == kLeftOutMapping || note.kind == kLeftOutClientMemory)
        text += " at offset " + std::to_string(note.offset);
    return text;
}

}  // namespace kestrel
