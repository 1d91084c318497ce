/*
 * Holds a running record of one per-frame figure: count, min, max and sum always, plus either
 * every value (up to kExactValues) or, after that, a fixed-size log-scale histogram. Ranked
 * queries (AtRank, Median, Percentile) sort the exact values lazily on demand, or walk the
 * histogram buckets and return the start of the bucket that reaches the rank.
 */
#include "controller/stats/Distribution.h"

#include <algorithm>

namespace kestrel {

namespace {
// Values below 256 have a bucket each; above, 128 buckets for every power of two.
constexpr std::size_t kSmall = 256;
constexpr std::size_t kBuckets = kSmall + (64 - 8) * 128;
}  // namespace

std::size_t Distribution::BucketOf(std::uint64_t value) {
    if (value < kSmall) return static_cast<std::size_t>(value);
    const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(value));  // 8 or more
    // The bucket comes from the highest set bit and the seven bits under it. For example, 300
    // (binary 100101100) has top 8, and (300 >> 1) & 127 = 22, so its bucket is 256 + 0 + 22 =
    // 278; 301 falls in the same bucket.
    return kSmall + (top - 8) * 128 + static_cast<std::size_t>((value >> (top - 7)) & 127);
}

std::uint64_t Distribution::BucketStart(std::size_t bucket) {
    if (bucket < kSmall) return bucket;
    const unsigned top = static_cast<unsigned>((bucket - kSmall) / 128) + 8;
    // This is the reverse of BucketOf. Bucket 278 gives top 8 and (128 + 22) << 1 = 300, the
    // smallest value in that bucket.
    return (128u + (bucket - kSmall) % 128) << (top - 7);
}

void Distribution::Add(std::uint64_t value) {
    min_ = count_ ? std::min(min_, value) : value;
    max_ = count_ ? std::max(max_, value) : value;
    sum_ += static_cast<double>(value);
    ++count_;
    if (!histogram_.empty()) {
        ++histogram_[BucketOf(value)];
        return;
    }
    // sorted_ is cleared only when a value arrives out of order, so a rising series is never
    // sorted again.
    if (!values_.empty() && value < values_.back()) sorted_ = false;
    values_.push_back(value);
    if (values_.size() <= kExactValues) return;
    // Past the bound: the values so far go into the histogram, which takes every later one.
    histogram_.assign(kBuckets, 0);
    for (const std::uint64_t kept : values_) ++histogram_[BucketOf(kept)];
    // Swapping with an empty vector frees the kept values' memory, which clear() would keep.
    std::vector<std::uint64_t>().swap(values_);
    sorted_ = true;
}

void Distribution::Sort() const {
    if (sorted_) return;
    std::sort(values_.begin(), values_.end());
    sorted_ = true;
}

std::uint64_t Distribution::AtRank(std::uint64_t rank) const {
    if (count_ == 0) return 0;
    rank = std::clamp<std::uint64_t>(rank, 1, count_);
    if (histogram_.empty()) {
        Sort();
        return values_[static_cast<std::size_t>(rank - 1)];
    }
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < histogram_.size(); ++bucket) {
        seen += histogram_[bucket];
        // The bucket start is clamped, so a rank that falls in the first or last bucket never
        // reports a value outside the ones seen.
        if (seen >= rank) return std::clamp(BucketStart(bucket), min_, max_);
    }
    return max_;
}

double Distribution::Median() const {
    if (count_ == 0) return 0;
    if (count_ % 2) return static_cast<double>(AtRank(count_ / 2 + 1));
    // For example, 4 values give the mean of ranks 2 and 3.
    return (static_cast<double>(AtRank(count_ / 2)) + static_cast<double>(AtRank(count_ / 2 + 1))) / 2;
}

std::uint64_t Distribution::Percentile(unsigned percent) const {
    if (count_ == 0) return 0;
    percent = std::min(percent, 100u);
    // Rank ceil(percent × n / 100), counted from 1; at least the smallest.
    return AtRank(std::max<std::uint64_t>(1, (percent * count_ + 99) / 100));
}

}  // namespace kestrel
