// Block fills, copies and masks.
//
// Area routines (CopyKeyed, MaskFill, MaskFillRows, DrawFrame) touch only the
// pixels of a rectangle; CopyKeyed and DrawFrame look up every row they touch,
// the mask fills look up their first row and add the stride. Whole-block
// routines treat a picture of h rows as one run of stride * h bytes from entry
// 0 of its table, padding between rows included: they rely on the rows lying
// one after another upward from entry 0 (entry k = entry 0 + k * stride,
// stride > 0), as on the image component's bitmaps. The stride comes from the
// source table where there is one; the destination must have the same layout
// and must not overlap the source (RemapBlock may work in place).
//
// Byte arguments (key, colour, value) use their low byte. A mask is mh rows of
// mw bytes packed one after another, mask row k at byte k * mw; a non-zero
// byte paints. Its hot spot (hx, hy) is the mask pixel that lands on (x, y).
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

// Destination (x, y) = source (x, y) for y < h, x < w, except where the source
// byte equals the key. Rows from h - 1 down, columns from w - 1 down. Each
// picture uses its own table, so the strides may differ.
void CopyKeyed(RowTable source, RowTable destination, std::int32_t h, std::int32_t w,
               std::int32_t key);

// Paints the colour wherever the mask is non-zero: mask pixel (j, k) lands on
// (x - hx + j, y - hy + k).
void MaskFill(RowTable destination, std::int32_t x, std::int32_t y, const std::uint8_t* mask,
              std::int32_t mh, std::int32_t mw, std::int32_t hx, std::int32_t hy,
              std::int32_t colour);

// As MaskFill with the packed mask starting at entry 0 of mask_rows; the other
// entries are not used (mask rows are mw bytes apart whatever the stride).
void MaskFillRows(RowTable destination, std::int32_t x, std::int32_t y, RowTable mask_rows,
                  std::int32_t mh, std::int32_t mw, std::int32_t hx, std::int32_t hy,
                  std::int32_t colour);

// One-pixel border of the h x w area at the origin: all of row h - 1, all of
// row 0, columns 0 and w - 1 of rows 1 to h - 2. Needs h >= 3, w >= 1.
void DrawFrame(RowTable t, std::int32_t h, std::int32_t w, std::int32_t colour);

// Copies the whole block, stride * h bytes, from source entry 0 to
// destination entry 0.
void CopyBlock(RowTable source, RowTable destination, std::int32_t h);

// Copies the whole block as CopyBlock does and sets every byte of the source
// block to the value byte.
void MoveBlock(RowTable source, RowTable destination, std::int32_t h, std::int32_t value);

// The same effect as MoveBlock, one byte at a time from the start of the block:
// each byte is copied, then overwritten with the value.
void MoveBlockBytes(RowTable source, RowTable destination, std::int32_t h, std::int32_t value);

// Sets the first 8 * floor(stride * h / 8) bytes of the block to the value
// byte; the last (stride * h) mod 8 bytes are left as they were. Needs
// stride * h >= 8.
void FillBlock(RowTable t, std::int32_t h, std::int32_t value);

// Destination byte i = table[source byte i] for every byte of the block.
// Source and destination may be the same block.
void RemapBlock(RowTable source, RowTable destination, const std::uint8_t* table, std::int32_t h);

// As RemapBlock over the first 4 * floor(stride * h / 4) bytes; the last
// (stride * h) mod 4 destination bytes are left as they were.
void RemapBlock4(RowTable source, RowTable destination, const std::uint8_t* table, std::int32_t h);

// Keyed whole-block copy: stride * h bytes (stride from source) from source
// entry 0 to destination entry 0, visited forward one at a time; a byte equal
// to the key is skipped and the destination keeps its byte. The third
// argument plays no part and is kept for its place in the argument list.
void CopyBlockKeyed(RowTable source, RowTable destination, std::int32_t unused, std::int32_t h,
                    std::int32_t key);

// Fills floor(stride * h / 4) 4-byte words upward from start with the value
// byte, four copies to a word (stride from the table); bytes after the last
// whole word are left.
void FillBlock32(RowTable t, std::uint8_t* start, std::int32_t h, std::int32_t value);

}  // namespace raster
