/*
 * Turns client memory records into blocks keyed by the application's address, holds back pointer
 * calls per context and key, and maps the byte range a draw reads onto the newest block that
 * covers it. AddBlock fills blocks_ until ClearBlocks empties it, and PointerFor searches it from
 * the newest end.
 */
#include "controller/replay/ClientArrays.h"

#include <cstring>

namespace kestrel::replay {

namespace {
constexpr std::uint32_t kVariantArray = 0x80000000u;

std::uint32_t Field(const std::vector<std::uint8_t>& payload, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, payload.data() + at, 4);
    return value;
}
}  // namespace

void ClientArrays::AddBlock(std::vector<std::uint8_t>&& payload, std::uint32_t pointerBits) {
    // The record begins with the address at the capture's pointer width, then a 4-byte offset and
    // 4-byte flags, so head is 16 bytes for 64-bit pointers and 12 otherwise.
    const std::uint32_t addressBytes = pointerBits == 64 ? 8 : 4;
    const std::uint32_t head = addressBytes + 8;
    // A record too short to hold its head, or one flagged as a variant array, gives no block.
    if (payload.size() < head || (Field(payload, addressBytes + 4) & kVariantArray)) return;
    std::uint64_t address = 0;
    // Only addressBytes bytes are copied into the zeroed value, so a 4-byte address leaves the
    // rest zero.
    std::memcpy(&address, payload.data(), addressBytes);
    blocks_.push_back({address, Field(payload, addressBytes), head, std::move(payload)});
}

void ClientArrays::Release(std::uint32_t context, std::uint64_t key) {
    const auto found = held_.find(context);
    // Releasing a key of a context that holds nothing does nothing.
    if (found != held_.end()) found->second.erase(key);
}

ClientArrays::Array* ClientArrays::Interleaved(std::uint32_t context, std::uint64_t key) {
    const auto found = held_.find(context);
    if (found == held_.end()) return nullptr;
    const auto array = found->second.find(key);
    return array == found->second.end() ? nullptr : &array->second;
}

const void* ClientArrays::PointerFor(std::uint64_t address, std::uint64_t from, std::uint64_t to) const {
    // The latest block from the address that holds the range: a draw dumps each array once.
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        if (block->address != address) continue;
        // A block covers [offset, offset + data bytes): offset 16 with 32 data bytes covers [16,
        // 48), so a read of [20, 40) is fed and one of [40, 52) is not.
        const std::uint64_t start = block->offset, end = start + (block->payload.size() - block->head);
        if (from < start || to > end) continue;
        // The bytes stand `offset` bytes after the address; the GL reads from there on.
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(block->payload.data() + block->head) -
                                             block->offset);
    }
    // No block from that address holds the whole range.
    return nullptr;
}

}  // namespace kestrel::replay
