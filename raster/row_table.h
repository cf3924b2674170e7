// 8-bit pictures as the raster routines see them.
//
// A picture is an array of bytes, one colour index (0 to 255) per pixel,
// addressed through a row table: entry y points at the first byte of pixel
// row y, and pixel (x, y) is byte x of that row. For the bitmaps of the image
// component, entry 0 is the bottom row of the picture (so y grows upward on
// the screen), the rows lie in one block of memory in table order, and the
// stride -- entry 1 minus entry 0, in bytes -- equals the width, a multiple
// of 8; the whole picture is then the height x width bytes that begin at entry
// 0. Routines that step from row to row by a fixed amount take the stride from
// entries 0 and 1 once per call; routines that treat the picture as one block
// start at entry 0 and cover stride x rows bytes; the others look up every row
// they touch in its own entry. Each routine's comment says which it does.
//
// Conventions of every raster routine: arguments are positional, the row table
// first; coordinates, sizes and counts are 32-bit integers; a colour or value
// argument is a 32-bit integer of which only the low byte is used. No routine
// checks or clips its arguments, allocates memory or keeps state: the caller
// keeps every pixel it names inside the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace raster {

// Row table of a picture: entry y points at pixel row y. No routine writes the
// table itself.
using RowTable = std::uint8_t* const*;

// ByteRep8[v] holds the byte v eight times: the fill pattern of the block and
// dot routines.
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> ByteRep8 = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        table[v].fill(static_cast<std::uint8_t>(v));
    }
    return table;
}();

}  // namespace raster
