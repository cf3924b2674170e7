// Palette blending and rotation, and the cross-fade of two pictures.
//
// A palette image is 1024 bytes: 256 entries of 4 bytes, entry i at offset
// 4i, in the layout of the image component's palette data. The four bytes of
// an entry are treated alike. As a 32-bit value an entry has its first byte in
// the low 8 bits. A blend's destination may be one of its inputs: every byte
// is read before the byte at the same position is written.
//
// Two blend rules:
//   by a float factor t in 0 ... 1: f = t * 65535 rounded to nearest (ties to
//     even), d = A - B, m = floor((|d| * f + 32768) / 65536), result B + m
//     for d >= 0 and B - m for d < 0; t = 0 gives B, t = 1 gives A, and the
//     result always lies between them.
//   by an integer factor f in 0 ... 128 (low byte of the argument): d = A - B,
//     p = d * f kept to 16 bits, q = p >> 7 (arithmetic, toward minus
//     infinity), result B + q clamped to 0 ... 255; f = 0 gives B, 128 gives A.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// Every byte of destination = the float-factor blend of A and B.
void BlendPalette(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination, float t);

// Every byte of destination = the integer-factor blend of A and B.
void BlendPalette128(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination,
                     std::int32_t f);

// The integer-factor blend of the four bytes of two entry values, stored as 4
// bytes (first byte from the low 8 bits) at result.
void BlendColor128(std::uint32_t a, std::uint32_t b, std::uint8_t* result, std::int32_t f);

// Entry i takes old entry i + 1, entry 255 the old entry 0.
void RotatePaletteDown(std::uint8_t* palette);

// Entry i takes old entry i - 1, entry 0 the old entry 255.
void RotatePaletteUp(std::uint8_t* palette);

// Every pixel of destination = the float-factor blend of pictures A and B,
// over `rows` rows of stride bytes each (stride from A's table; all three
// pictures have the same stride and size). Starts at entry 0 of each table
// and reaches the next row by adding the stride to all three row addresses;
// within a row bytes go from stride - 1 down to 0. The fourth argument is the
// factor, the fifth the row count.
void BlendImage(RowTable a, RowTable b, RowTable destination, float t, std::int32_t rows);

}  // namespace raster
