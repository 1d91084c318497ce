/*
 * Keeps the process's persistent mappings in a list of owned entries, found by share group and
 * buffer name with a linear search. After every change, count_ is set to the list's size, so
 * empty() reads one field. Add replaces any earlier entry for the same buffer, which leaves at
 * most one per pair.
 */
#include "glrecord/PersistentMappings.h"

namespace kestrel {

std::uint8_t* PersistentMappings::Add(std::uint32_t group, std::uint32_t buffer, std::uint32_t offset,
                                      std::uint32_t length, std::uint8_t* real, bool readable) {
    // Without this, a buffer mapped again would keep its old entry, and Find would return it
    // first.
    Remove(group, buffer);
    std::unique_ptr<PersistentMapping> mapping =
        PersistentMapping::Create(group, buffer, offset, length, real, readable);
    if (!mapping) return nullptr;
    std::uint8_t* shadow = mapping->shadow();
    // If push_back throws, the new mapping is destroyed here and null makes the caller hand out
    // the real pointer.
    try {
        mappings_.push_back(std::move(mapping));
    } catch (...) {
        return nullptr;
    }
    count_ = static_cast<std::uint32_t>(mappings_.size());
    return shadow;
}

PersistentMapping* PersistentMappings::Find(std::uint32_t group, std::uint32_t buffer) {
    for (auto& mapping : mappings_)
        if (mapping->group() == group && mapping->buffer() == buffer) return mapping.get();
    return nullptr;
}

void PersistentMappings::Remove(std::uint32_t group, std::uint32_t buffer) {
    for (auto it = mappings_.begin(); it != mappings_.end(); ++it)
        if ((*it)->group() == group && (*it)->buffer() == buffer) {
            mappings_.erase(it);
            // Add keeps one entry per group and buffer, so the search stops at the first match.
            break;
        }
    count_ = static_cast<std::uint32_t>(mappings_.size());
}

void PersistentMappings::AbandonGroup(std::uint32_t group) {
    for (auto it = mappings_.begin(); it != mappings_.end();) {
        if ((*it)->group() == group) {
            (*it)->Abandon();
            it = mappings_.erase(it);
        } else {
            ++it;
        }
    }
    count_ = static_cast<std::uint32_t>(mappings_.size());
}

}  // namespace kestrel
