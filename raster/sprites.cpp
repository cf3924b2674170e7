/*
 * Paints one-bit glyphs and colour tiles into a picture. The public functions only fix the
 * template arguments of three shared loops, so a change to placement or pixel order belongs in a
 * loop and reaches every size and orientation that uses it. Placing a tile also writes the tile
 * set, because the covered background goes into the second half of the tile's record. Place and
 * restore therefore form a pair that must use the same record and position, and a second placement
 * of a record overwrites what the first one saved.
 */
#include "raster/sprites.h"

#include <cstddef>
#include <cstring>

#include "raster/detail/memory.h"

namespace raster {

namespace {

// The loop of every glyph blit. S is 32 or 16; Mirror shows bit 0 leftmost;
// Flip puts glyph row S - 1 lowest.
template <int S, bool Mirror, bool Flip>
void BlitGlyph(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
               std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    constexpr int kRowBytes = S / 8;
    const std::uint8_t c = detail::LowByte(colour);
    const std::ptrdiff_t stride = detail::StrideOf(t);
    // The lowest row and leftmost column the glyph covers, so the loop steps upward and to the
    // right in every form. With S = 32, x = 100 and hx = 4 the plain form covers columns 75 to 106
    // and the mirror form 96 to 127.
    const std::int32_t first_row = Flip ? y - (S - 3) + hy : y - hy;
    const std::int32_t first_column = Mirror ? x - hx : x - (S - 3) + hx;
    std::uint8_t* const origin = t[first_row] + first_column;
    for (int i = 0; i < S; ++i) {
        // Flip changes only which glyph row is read, not the order of picture rows: with S = 32, i
        // = 0 takes glyph row 31.
        const int r = Flip ? S - 1 - i : i;
        const std::uint8_t* const bytes = glyph + r * kRowBytes;
        // Shifting byte by byte puts the first byte highest on any machine. For S = 16 the bytes
        // 0x80 0x01 give 0x8001, which paints just the two outermost columns.
        std::uint32_t bits = 0;
        for (int j = 0; j < kRowBytes; ++j)
            bits = bits << 8 | bytes[j];
        std::uint8_t* const row = origin + i * stride;
        for (int col = 0; col < S; ++col) {
            const int bit = Mirror ? col : S - 1 - col;
            if ((bits >> bit) & 1u) row[col] = c;
        }
    }
}

// Bytewise select of an 8-byte unit: the tile byte where it is non-zero, the
// picture byte where it is 0.
std::uint64_t OverlayUnit(std::uint64_t picture, std::uint64_t tile) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    // Adding 0x7F carries into bit 7 exactly when the low seven bits are not all 0, and or-ing the
    // tile in catches 0x80. The sum is at most 0xFE, so nothing spills into the next byte: 0x05
    // gives 0x84, 0x00 gives 0x7F.
    const std::uint64_t nonzero_high = (((tile & kLow7) + kLow7) | tile) & kHigh;
    // Widens each 0x01 marker to 0xFF without a carry between bytes.
    const std::uint64_t keep_tile = (nonzero_high >> 7) * 0xFF;
    return (picture & ~keep_tile) | (tile & keep_tile);
}

template <int N>
void PlaceTile(RowTable t, std::uint8_t* tiles, std::int32_t x, std::int32_t y,
               std::int32_t index) {
    // A record is twice the pixel count: for N = 8, index 3 starts at byte 384 and its save area
    // at byte 448.
    std::uint8_t* const pixels = tiles + std::ptrdiff_t{index} * (2 * N * N);
    std::uint8_t* const save = pixels + N * N;
    const std::ptrdiff_t stride = detail::StrideOf(t);
    std::uint8_t* const top = t[y] + x;
    for (int k = 0; k < N; ++k) {
        std::uint8_t* const row = top - k * stride;
        for (int u = 0; u < N; u += 8) {
            // The background must be read before the tile covers it. It is saved whole, also under
            // transparent pixels, so a restore need not look at the tile.
            const auto background = detail::Load<std::uint64_t>(row + u);
            const auto tile = detail::Load<std::uint64_t>(pixels + k * N + u);
            detail::Store(save + k * N + u, background);
            detail::Store(row + u, OverlayUnit(background, tile));
        }
    }
}

// Where tiles overlap, restore them in reverse order of placement, because the later tile's save
// area holds pixels of the earlier one.
template <int N>
void RestoreTile(RowTable t, const std::uint8_t* tiles, std::int32_t x, std::int32_t y,
                 std::int32_t index) {
    const std::uint8_t* const save = tiles + std::ptrdiff_t{index} * (2 * N * N) + N * N;
    const std::ptrdiff_t stride = detail::StrideOf(t);
    std::uint8_t* const top = t[y] + x;
    for (int k = 0; k < N; ++k)
        std::memcpy(top - k * stride, save + k * N, N);
}

}  // namespace

void PutGlyph32(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<32, false, false>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph32Mirror(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                      std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<32, true, false>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph32Flip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                    std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<32, false, true>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph32MirrorFlip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                          std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<32, true, true>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph16(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<16, false, false>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph16Mirror(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                      std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<16, true, false>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph16Flip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                    std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<16, false, true>(t, glyph, x, y, hx, hy, colour);
}

void PutGlyph16MirrorFlip(RowTable t, const std::uint8_t* glyph, std::int32_t x, std::int32_t y,
                          std::int32_t hx, std::int32_t hy, std::int32_t colour) {
    BlitGlyph<16, true, true>(t, glyph, x, y, hx, hy, colour);
}

void PutTile8(RowTable t, std::uint8_t* tiles, std::int32_t x, std::int32_t y, std::int32_t index) {
    PlaceTile<8>(t, tiles, x, y, index);
}

void PutTile16(RowTable t, std::uint8_t* tiles, std::int32_t x, std::int32_t y,
               std::int32_t index) {
    PlaceTile<16>(t, tiles, x, y, index);
}

void RestoreTile8(RowTable t, const std::uint8_t* tiles, std::int32_t x, std::int32_t y,
                  std::int32_t index) {
    RestoreTile<8>(t, tiles, x, y, index);
}

void RestoreTile16(RowTable t, const std::uint8_t* tiles, std::int32_t x, std::int32_t y,
                   std::int32_t index) {
    RestoreTile<16>(t, tiles, x, y, index);
}

}  // namespace raster
