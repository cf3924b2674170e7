// Glyph and tile blits: one-bit glyphs painted in one colour, and colour tiles
// with colour 0 transparent that save the background they cover.
//
// Glyph32: 32 rows of 4 bytes; Glyph16: 16 rows of 2 bytes. Glyph row r is
// the bytes at offset 4r (2r) read as a big-endian number N(r); bit b of N(r)
// is one glyph pixel, a set bit paints the colour's low byte, a clear bit
// leaves the picture. With S the glyph size, the glyph lands as follows:
//
//   routine              bit b of N(r) goes to column   glyph row r goes to row
//   PutGlyphS            x + 2 + hx - b                  y - hy + r
//   PutGlyphSMirror      x - hx + b                      y - hy + r
//   PutGlyphSFlip        x + 2 + hx - b                  y + 2 + hy - r
//   PutGlyphSMirrorFlip  x - hx + b                      y + 2 + hy - r
//
// so PutGlyphS shows the most significant bit of the first byte leftmost, the
// mirror forms show the glyph reversed left to right (the reflection about
// column x + 1), and the flip forms put glyph row 0 at the highest row (the
// reflection about row y + 1). Each blit looks up its lowest row and adds the
// stride, and reads exactly the glyph's 4S or 2S bytes.
//
// Tile sets are arrays of records: an 8 x 8 record is 128 bytes (64 pixel
// bytes, tile row k at offset 8k, then a 64-byte save area laid out the same
// way); a 16 x 16 record is 512 bytes (256 pixel bytes, row k at offset 16k,
// then the 256-byte save area). Tile row k covers columns x to x + n - 1 of
// picture row y - k, so on the component's bitmaps (x, y) is the top-left
// corner and the tile reads top to bottom on screen. The save area belongs to
// the record: it holds the background of that record's last placement.
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster {

void PutGlyph32(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph32Mirror(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                      std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph32Flip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                    std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph32MirrorFlip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                          std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph16(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph16Mirror(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                      std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph16Flip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                    std::int32_t hx, std::int32_t hy, std::int32_t colour);
void PutGlyph16MirrorFlip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                          std::int32_t hx, std::int32_t hy, std::int32_t colour);

// Saves the covered background into the record's save area, then draws the
// tile's non-zero bytes. The record is tiles + index * 128 (8 x 8) or
// tiles + index * 512 (16 x 16). Looks up row y and subtracts the stride.
void PutTile8(RowTable t, std::uint8_t* tiles, std::int32_t x, std::int32_t y, std::int32_t index);
void PutTile16(RowTable t, std::uint8_t* tiles, std::int32_t x, std::int32_t y, std::int32_t index);

// Copies the record's save area back to the picture at (x, y); the caller
// passes the position of that record's last placement.
void RestoreTile8(RowTable t, const std::uint8_t* tiles, std::int32_t x, std::int32_t y,
                  std::int32_t index);
void RestoreTile16(RowTable t, const std::uint8_t* tiles, std::int32_t x, std::int32_t y,
                   std::int32_t index);

}  // namespace raster
