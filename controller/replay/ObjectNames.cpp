/*
 * Keeps, for each object kind, the replay's names for the names a capture recorded, in two tables.
 * Single names go in a hash map keyed by scope and name, and runs of consecutive names go in an
 * ordered map keyed by the 64-bit Key of the run's first name. Made fills both tables and Map
 * reads them: an exact single name wins, then a covering range, then the recorded name itself.
 * Uniform locations and attribute indices are kept per program in flat maps, with a sticky flag
 * set once any made value differs from its recorded one.
 */
#include "controller/replay/ObjectNames.h"

#include <algorithm>
#include <iterator>

namespace kestrel::replay {

std::uint64_t ObjectNames::Map(ObjectKind kind, std::uint64_t recorded) const {
    // 0 is the GL's no-object name, so it maps to itself without a lookup.
    if (recorded == 0) return 0;
    const std::uint32_t scope = ScopeOf(kind);
    const std::uint64_t name = NameOf(kind, recorded);
    const auto& names = names_[static_cast<int>(kind)];
    const auto found = names.find(NameKey{scope, name});
    if (found != names.end()) return found->second;
    const auto& ranges = ranges_[static_cast<int>(kind)];
    // Made never stores a sync as a range, so only other kinds need the range search.
    if (!ranges.empty() && kind != ObjectKind::Sync) {
        const std::uint64_t key = Key(scope, static_cast<std::uint32_t>(name));
        // upper_bound gives the first range starting after the key, and stepping back gives the
        // last range starting at or before it. That range covers the key only if it has the same
        // scope in its high 32 bits and lies within its count. For example, a range at name 10
        // with count 5 made from 100 maps name 12 to 102, while name 15 falls through.
        auto range = ranges.upper_bound(key);
        if (range != ranges.begin()) {
            --range;
            if ((range->first >> 32) == scope && key - range->first < range->second.count)
                return range->second.made + (key - range->first);
        }
    }
    // A name no call made stands for itself.
    return recorded;
}

void ObjectNames::Made(ObjectKind kind, std::uint64_t recorded, std::uint64_t made, std::uint32_t count) {
    // A failed creation (0) maps nothing: later uses of the recorded name fail as they did.
    if (recorded == 0 || made == 0 || count == 0) return;
    const std::uint32_t scope = ScopeOf(kind);
    auto& names = names_[static_cast<int>(kind)];
    const std::uint64_t name = NameOf(kind, recorded);
    if (count == 1 || kind == ObjectKind::Sync) {
        names[NameKey{scope, name}] = made;
        return;
    }
    // Names made one by one before within the range are the range's now.
    const std::uint32_t first = static_cast<std::uint32_t>(name);
    // The range is clamped so it cannot wrap past the last 32-bit name: with first 0xFFFFFFFE and
    // count 5, last becomes 0xFFFFFFFF.
    const std::uint32_t last = first + std::min(count - 1, 0xFFFFFFFFu - first);
    std::erase_if(names, [&](const auto& entry) {
        return entry.first.scope == scope && entry.first.name >= first && entry.first.name <= last;
    });
    // An earlier range keeps what lies outside the new one.
    auto& ranges = ranges_[static_cast<int>(kind)];
    const std::uint64_t from = Key(scope, first), to = Key(scope, last);
    auto range = ranges.upper_bound(from);
    // The range just before `from` may start earlier yet still reach into the new one, so the walk
    // starts there.
    if (range != ranges.begin() && std::prev(range)->first + std::prev(range)->second.count > from) --range;
    while (range != ranges.end() && range->first <= to) {
        const std::uint64_t start = range->first, end = start + range->second.count - 1;
        const Range old = range->second;
        range = ranges.erase(range);
        // An overlapped range is split around the new one. For example, old 10..19 made from 100,
        // overwritten by 13..15, leaves 10 with count 3 from 100, and 16 with count 4 from 106.
        if (start < from) ranges[start] = Range{static_cast<std::uint32_t>(from - start), old.made};
        if (end > to) ranges[to + 1] = Range{static_cast<std::uint32_t>(end - to), old.made + (to + 1 - start)};
    }
    ranges[from] = Range{last - first + 1, made};
}

std::int32_t ObjectNames::Location(std::uint32_t program, std::int32_t recorded) const {
    // A negative location, such as -1 for none, passes through unchanged.
    if (recorded < 0) return recorded;
    const auto found = locations_.find(Key(program, static_cast<std::uint32_t>(recorded)));
    return found == locations_.end() ? recorded : found->second;
}

void ObjectNames::MadeLocation(std::uint32_t program, std::int32_t recorded, std::int32_t made) {
    if (recorded < 0) return;
    locations_[Key(program, static_cast<std::uint32_t>(recorded))] = made;
    // The flag only ever goes from false to true.
    locationsDiffer_ = locationsDiffer_ || made != recorded;
}

std::uint32_t ObjectNames::Attribute(std::uint32_t program, std::uint32_t recorded) const {
    const auto found = attributes_.find(Key(program, recorded));
    return found == attributes_.end() ? recorded : found->second;
}

void ObjectNames::MadeAttribute(std::uint32_t program, std::int32_t recorded, std::int32_t made) {
    // -1: the program has no such attribute, here or there.
    if (recorded < 0 || made < 0) return;
    attributes_[Key(program, static_cast<std::uint32_t>(recorded))] = static_cast<std::uint32_t>(made);
    // Once set, this flag stays set.
    attributesDiffer_ = attributesDiffer_ || made != recorded;
}

}  // namespace kestrel::replay
