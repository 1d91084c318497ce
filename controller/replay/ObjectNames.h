// The replay's names for the objects a capture names. Textures, buffers, shaders and the other shared
// kinds are looked up in the share group of the current context, containers (vertex arrays,
// framebuffers, ...) in the context itself. A name no recorded call made stands for itself, as the
// GL lets a program bind names it never generated.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>

#include "controller/replay/ObjectKind.h"

namespace kestrel::replay {

class ObjectNames {
public:
    // The share group and context (recorded handles) that lookups use from now on.
    void SetScope(std::uint32_t group, std::uint32_t context) {
        group_ = group;
        context_ = context;
    }
    // Names are 32-bit; sync objects are pointers as wide as the recorded process's, kept and looked
    // up whole: two syncs of a 64-bit process may differ in their high bits alone.
    std::uint64_t Map(ObjectKind kind, std::uint64_t recorded) const;
    // `count` names from `recorded` on are the replay's names from `made` on. A count comes from the
    // capture: a range is kept as one entry, whatever its length.
    void Made(ObjectKind kind, std::uint64_t recorded, std::uint64_t made, std::uint32_t count = 1);

    // Uniform locations and generic attribute indices, by the replay's program name. Until one of them
    // differs from the capture's, every lookup stands for itself and needs no program.
    std::int32_t Location(std::uint32_t program, std::int32_t recorded) const;
    void MadeLocation(std::uint32_t program, std::int32_t recorded, std::int32_t made);
    std::uint32_t Attribute(std::uint32_t program, std::uint32_t recorded) const;
    void MadeAttribute(std::uint32_t program, std::int32_t recorded, std::int32_t made);
    bool locationsDiffer() const { return locationsDiffer_; }
    bool attributesDiffer() const { return attributesDiffer_; }

private:
    static constexpr int kKinds = static_cast<int>(ObjectKind::Query) + 1;
    static std::uint64_t Key(std::uint32_t scope, std::uint32_t name) {
        return static_cast<std::uint64_t>(scope) << 32 | name;
    }
    struct NameKey {
        std::uint32_t scope;
        std::uint64_t name;
        bool operator==(const NameKey& other) const { return scope == other.scope && name == other.name; }
    };
    struct NameKeyHash {
        std::size_t operator()(const NameKey& key) const {
            return std::hash<std::uint64_t>{}(key.name * 0x9E3779B97F4A7C15ull ^ key.scope);
        }
    };
    struct Range {
        std::uint32_t count;
        std::uint64_t made;
    };
    std::uint32_t ScopeOf(ObjectKind kind) const { return IsContainer(kind) ? context_ : group_; }
    // Syncs whole, every other kind by its 32-bit name.
    static std::uint64_t NameOf(ObjectKind kind, std::uint64_t recorded) {
        return kind == ObjectKind::Sync ? recorded : static_cast<std::uint32_t>(recorded);
    }

    std::unordered_map<NameKey, std::uint64_t, NameKeyHash> names_[kKinds];  // by kind
    std::map<std::uint64_t, Range> ranges_[kKinds];  // by kind, from the Key of the first name
    std::unordered_map<std::uint64_t, std::int32_t> locations_;
    std::unordered_map<std::uint64_t, std::uint32_t> attributes_;
    bool locationsDiffer_ = false;
    bool attributesDiffer_ = false;
    std::uint32_t group_ = 0;
    std::uint32_t context_ = 0;
};

}  // namespace kestrel::replay
