// Histograms, sums and extremes: measures of a picture or an array that
// change nothing but their results.
//
// A histogram is 256 unsigned 32-bit counters owned by the caller, counter v
// counting pixels of value v. The routines add to it and never clear it, so
// several calls accumulate (modulo 2^32). Picture rows are looked up in the
// table. Counts, sizes and positions are 32-bit integers; h, w and n >= 1.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// Counts rows 0 ... h - 1, columns 0 ... w - 1.
void HistImage(RowTable t, std::uint32_t* histogram, std::int32_t h, std::int32_t w);

// Counts columns 0 ... w - 1 of row y (y from 0).
void HistRow(RowTable t, std::uint32_t* histogram, std::int32_t y, std::int32_t w);

// Counts column x of rows 0 ... h - 1.
void HistColumn(RowTable t, std::uint32_t* histogram, std::int32_t h, std::int32_t x);

// Sum of columns 0 ... w - 1 of row r - 1: r counts from 1, unlike HistRow's y.
std::uint32_t SumRow(RowTable t, std::int32_t r, std::int32_t w);

// Sum of column x over rows 0 ... h - 1.
std::uint32_t SumColumn(RowTable t, std::int32_t h, std::int32_t x);

// Stores the largest and the smallest of the n counts, compared as unsigned.
void MaxMinCounts(const std::uint32_t* counts, std::int32_t n, std::uint32_t* maximum,
                  std::uint32_t* minimum);

// Stores the bit patterns of the largest and the smallest of the n values
// ranked in sign-and-magnitude order of their patterns: any value with the sign
// bit clear ranks above any with it set; with the sign clear a larger pattern
// ranks higher, with it set lower. For numbers this is numeric order, with -0
// just below +0 and NaNs beyond the infinities of their sign. The scan runs
// from the last value down; a value that ties the current maximum (or
// minimum) replaces it. Patterns are copied as they are, NaN payloads included.
void MaxMinFloats(const float* values, std::int32_t n, float* maximum, float* minimum);

}  // namespace raster
