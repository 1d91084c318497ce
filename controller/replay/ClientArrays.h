// Client-memory vertex arrays. A pointer into the application's memory means nothing to the replay:
// the call that set it is held back, and at each draw it is issued again pointing into the client
// memory records that the capture wrote just before that draw, at the same offsets from the address.
// A capture is untrusted: an array is fed only from a block that holds every byte the draw reads of
// it, and the GL's pointers are taken back after the draw, so that nothing reads a block once freed.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace kestrel::replay {

class ClientArrays {
public:
    static constexpr std::uint32_t kNoAttribute = 0xFFFFFFFFu;

    // A held-back pointer call: its record and the entry point of the name that made it.
    struct Array {
        std::uint32_t id = 0;
        void* entry = nullptr;
        std::vector<std::uint8_t> payload;
        std::uint64_t pointer = 0;  // the application's address
        std::uint32_t unit = 0;     // the client texture unit it was set for
        // Bytes of one element and from one element to the next; 0 for a size or type the GL refuses.
        std::uint32_t elementSize = 0;
        std::uint32_t stride = 0;
        std::uint32_t attribute = kNoAttribute;  // the replay's generic attribute index, for those
        // An interleaved array's: the arrays it still stands for (bit 0 vertex, 1 colour, 2 normal,
        // 3 texture unit 0), as the recorder counts them.
        std::uint32_t covers = 0;
    };

    // A client memory record's payload: the address at the capture's pointer width, offset, flags,
    // then the bytes.
    void AddBlock(std::vector<std::uint8_t>&& payload, std::uint32_t pointerBits);
    bool HasBlocks() const { return !blocks_.empty(); }
    void ClearBlocks() { blocks_.clear(); }

    void Hold(std::uint32_t context, std::uint64_t key, Array&& array) { held_[context][key] = std::move(array); }
    void Release(std::uint32_t context, std::uint64_t key);
    // The interleaved array of the context, if one is held.
    Array* Interleaved(std::uint32_t context, std::uint64_t key);
    void ForgetContext(std::uint32_t context) { held_.erase(context); }

    // The held arrays of a context, by key; null when it holds none.
    const std::map<std::uint64_t, Array>* HeldBy(std::uint32_t context) const {
        const auto found = held_.find(context);
        return found == held_.end() || found->second.empty() ? nullptr : &found->second;
    }
    bool Holds(std::uint32_t context) const { return HeldBy(context) != nullptr; }

    // A pointer that reads the bytes [from, to) past the application's `address` from a block of
    // this draw, where one holds all of them; null where none does.
    const void* PointerFor(std::uint64_t address, std::uint64_t from, std::uint64_t to) const;

private:
    struct Block {
        std::uint64_t address;
        std::uint32_t offset;
        std::uint32_t head;  // bytes before the data
        std::vector<std::uint8_t> payload;
    };
    std::vector<Block> blocks_;
    std::map<std::uint32_t, std::map<std::uint64_t, Array>> held_;
};

}  // namespace kestrel::replay
