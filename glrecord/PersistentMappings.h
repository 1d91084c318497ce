// The persistent mappings of the process, each with its shadow, by the share group of the contexts
// whose buffer it maps: a buffer's mapping belongs to the buffer, which every context of the group
// reaches by the same name. The GL's read points test `empty()` alone while there are none.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "glrecord/PersistentMapping.h"

namespace kestrel {

class PersistentMappings {
public:
    bool empty() const { return count_ == 0; }

    // The shadow to hand the application for a new mapping of the group's buffer, replacing any it
    // had; null when none could be made (the real pointer is handed out then).
    std::uint8_t* Add(std::uint32_t group, std::uint32_t buffer, std::uint32_t offset, std::uint32_t length,
                      std::uint8_t* real, bool readable);
    PersistentMapping* Find(std::uint32_t group, std::uint32_t buffer);
    // The mapping ends (unmapped, or the buffer deleted or given new storage): its shadow is freed.
    void Remove(std::uint32_t group, std::uint32_t buffer);
    // The group's last context is gone: its shadows are forgotten but not freed.
    void AbandonGroup(std::uint32_t group);

    template <class F>
    void ForGroup(std::uint32_t group, F f) {
        for (auto& mapping : mappings_)
            if (mapping->group() == group) f(*mapping);
    }

private:
    std::vector<std::unique_ptr<PersistentMapping>> mappings_;
    std::uint32_t count_ = 0;
};

}  // namespace kestrel
