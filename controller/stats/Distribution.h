// The values of a figure taken once per frame (frame times, calls per frame), for their mean, median
// and percentiles in memory that does not grow with the capture: every value is kept while there are
// at most kExactValues, beyond that a histogram whose buckets hold values that agree in their 8
// leading bits (within 1%).
#pragma once
#include <cstdint>
#include <vector>

namespace kestrel {

class Distribution {
public:
    static constexpr std::size_t kExactValues = 1u << 16;

    void Add(std::uint64_t value);

    std::uint64_t count() const { return count_; }
    bool exact() const { return histogram_.empty(); }
    std::uint64_t min() const { return min_; }  // 0 without values
    std::uint64_t max() const { return max_; }
    double mean() const { return count_ ? sum_ / static_cast<double>(count_) : 0; }
    // The value of rank `rank` from 1 (the smallest) to count(); beyond the exact values the smallest
    // value of its bucket, though never below min() nor above max().
    std::uint64_t AtRank(std::uint64_t rank) const;
    // The middle value, or the mean of the middle two; 0 without values.
    double Median() const;
    // Nearest rank: the shortest value that `percent` of the values do not exceed; 0 without values.
    std::uint64_t Percentile(unsigned percent) const;

private:
    static std::size_t BucketOf(std::uint64_t value);
    static std::uint64_t BucketStart(std::size_t bucket);
    void Sort() const;

    mutable std::vector<std::uint64_t> values_;  // while exact
    mutable bool sorted_ = true;
    std::vector<std::uint64_t> histogram_;       // counts by bucket, once past kExactValues
    std::uint64_t count_ = 0;
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
    double sum_ = 0;
};

}  // namespace kestrel
