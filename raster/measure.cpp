/*
 * Gathers histograms, sums and extremes in loops that start at the last element and count down to
 * index 0. The histogram routines add to the caller's counters, rows through one shared row
 * counter and columns by direct lookup. The float extremes are found on bit patterns alone: each
 * value is read as raw bits, ranked through an unsigned key and stored back as raw bits.
 */
#include "raster/measure.h"

#include <cstring>

namespace raster {

namespace {

// Counts w bytes of a row, last first.
void CountRow(const std::uint8_t* row, std::uint32_t* histogram, std::int32_t w) {
    for (std::int32_t x = w - 1; x >= 0; --x)
        ++histogram[row[x]];
}

// Read from memory, not through a float value, so that no load can alter a
// NaN's pattern.
std::uint32_t PatternAt(const float* value) {
    std::uint32_t bits;
    std::memcpy(&bits, value, sizeof bits);
    return bits;
}

// Maps a pattern to an unsigned key whose order is the sign-and-magnitude
// ranking.
std::uint32_t RankOf(std::uint32_t bits) {
    // Inverting a negative pattern clears its sign bit and reverses the order among negatives;
    // setting the sign bit lifts the others above them. So -2 (0xC0000000) gets 0x3FFFFFFF, -1
    // (0xBF800000) gets 0x407FFFFF and +0 gets 0x80000000.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

}  // namespace

void HistImage(RowTable t, std::uint32_t* histogram, std::int32_t h, std::int32_t w) {
    for (std::int32_t y = h - 1; y >= 0; --y)
        CountRow(t[y], histogram, w);
}

void HistRow(RowTable t, std::uint32_t* histogram, std::int32_t y, std::int32_t w) {
    CountRow(t[y], histogram, w);
}

void HistColumn(RowTable t, std::uint32_t* histogram, std::int32_t h, std::int32_t x) {
    for (std::int32_t y = h - 1; y >= 0; --y)
        ++histogram[t[y][x]];
}

std::uint32_t SumRow(RowTable t, std::int32_t r, std::int32_t w) {
    const std::uint8_t* const row = t[r - 1];
    // The sum is kept modulo 2^32; 16843009 pixels of 255 still fit.
    std::uint32_t sum = 0;
    for (std::int32_t x = w - 1; x >= 0; --x)
        sum += row[x];
    return sum;
}

std::uint32_t SumColumn(RowTable t, std::int32_t h, std::int32_t x) {
    std::uint32_t sum = 0;
    for (std::int32_t y = h - 1; y >= 0; --y)
        sum += t[y][x];
    return sum;
}

void MaxMinCounts(const std::uint32_t* counts, std::int32_t n, std::uint32_t* maximum,
                  std::uint32_t* minimum) {
    // Starting both from the last count lets n = 1 skip the loop; n = 0 would read before the
    // array.
    std::uint32_t hi = counts[n - 1], lo = counts[n - 1];
    for (std::int32_t i = n - 2; i >= 0; --i) {
        if (counts[i] > hi) {
            hi = counts[i];
        } else if (counts[i] < lo) {
            lo = counts[i];
        }
    }
    *maximum = hi;
    *minimum = lo;
}

void MaxMinFloats(const float* values, std::int32_t n, float* maximum, float* minimum) {
    std::uint32_t hi = PatternAt(values + (n - 1)), lo = hi;
    for (std::int32_t i = n - 2; i >= 0; --i) {
        const std::uint32_t bits = PatternAt(values + i);
        // RankOf is one-to-one, so a tie means identical patterns and replacing one by the other
        // changes nothing.
        if (RankOf(bits) >= RankOf(hi)) {
            hi = bits;
        } else if (RankOf(bits) <= RankOf(lo)) {
            lo = bits;
        }
    }
    std::memcpy(maximum, &hi, sizeof hi);
    std::memcpy(minimum, &lo, sizeof lo);
}

}  // namespace raster
