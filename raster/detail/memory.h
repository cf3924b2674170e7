// Private helpers of the raster routines: the stride of a row table and
// multi-byte loads and stores at any alignment (through std::memcpy, which the
// compiler turns into single moves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/row_table.h"

namespace raster::detail {

// Entry 1 minus entry 0, in bytes.
inline std::ptrdiff_t StrideOf(RowTable table) {
    return table[1] - table[0];
}

// The low byte of a colour or value argument.
inline std::uint8_t LowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value);
}

template <class Word>
inline Word Load(const std::uint8_t* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Word>
inline void Store(std::uint8_t* p, Word w) {
    std::memcpy(p, &w, sizeof w);
}

}  // namespace raster::detail
