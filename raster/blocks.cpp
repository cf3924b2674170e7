/*
 * Fills, copies, translates and masks 8-bit pictures reached through row tables. The whole-block
 * routines get their length from BlockBytes and treat the picture as one flat run, while the keyed
 * rectangle copy and the frame go through the table row by row. Both mask fills end in
 * PaintThroughMask and both remaps in RemapBytes. Nothing is clipped here and no state is kept
 * between calls, so coordinates and sizes must already fit the pictures.
 */
#include "raster/blocks.h"

#include <cstddef>
#include <cstring>

#include "raster/detail/memory.h"

namespace raster {

namespace {

using detail::LowByte;

// Bytes in the whole block of a picture of h rows.
std::size_t BlockBytes(RowTable t, std::int32_t h) {
    // StrideOf reads entries 0 and 1, so the table needs both even for a single row. The stride
    // must be positive, since a negative product would turn into a huge unsigned length.
    return static_cast<std::size_t>(detail::StrideOf(t) * h);
}

void PaintThroughMask(RowTable destination, std::int32_t x, std::int32_t y,
                      const std::uint8_t* mask, std::int32_t mh, std::int32_t mw, std::int32_t hx,
                      std::int32_t hy, std::int32_t colour) {
    const std::uint8_t c = LowByte(colour);
    const std::ptrdiff_t stride = detail::StrideOf(destination);
    // The hot spot is taken off once, here: x = 10, y = 20 with hot spot (3, 5) starts at row 15,
    // column 7. Later rows are reached by stride alone.
    std::uint8_t* const first = destination[y - hy] + (x - hx);
    for (std::int32_t k = 0; k < mh; ++k) {
        std::uint8_t* const row = first + k * stride;
        const std::uint8_t* const mask_row = mask + std::ptrdiff_t{k} * mw;
        for (std::int32_t j = 0; j < mw; ++j) {
            if (mask_row[j] != 0) row[j] = c;
        }
    }
}

// Translates count bytes through table, 8 at a time where possible. Every
// byte is read before the byte at the same position is written, so src may be
// dst.
void RemapBytes(const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* table,
                std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint8_t unit[8];
        std::memcpy(unit, src + i, 8);
        // Any byte value can be an index, so the table must have 256 entries.
        for (std::uint8_t& b : unit)
            b = table[b];
        // Storing only after the whole unit is translated suits src equal to dst. A dst a few
        // bytes ahead of src would feed translated bytes into the next unit.
        std::memcpy(dst + i, unit, 8);
    }
    // With count = 21 the units cover bytes 0 to 15 and this loop handles 16 to 20.
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

}  // namespace

void CopyKeyed(RowTable source, RowTable destination, std::int32_t h, std::int32_t w,
               std::int32_t key) {
    const std::uint8_t k = LowByte(key);
    for (std::int32_t y = h - 1; y >= 0; --y) {
        const std::uint8_t* const src = source[y];
        std::uint8_t* const dst = destination[y];
        for (std::int32_t x = w - 1; x >= 0; --x) {
            if (src[x] != k) dst[x] = src[x];
        }
    }
}

void MaskFill(RowTable destination, std::int32_t x, std::int32_t y, const std::uint8_t* mask,
              std::int32_t mh, std::int32_t mw, std::int32_t hx, std::int32_t hy,
              std::int32_t colour) {
    PaintThroughMask(destination, x, y, mask, mh, mw, hx, hy, colour);
}

void MaskFillRows(RowTable destination, std::int32_t x, std::int32_t y, RowTable mask_rows,
                  std::int32_t mh, std::int32_t mw, std::int32_t hx, std::int32_t hy,
                  std::int32_t colour) {
    PaintThroughMask(destination, x, y, mask_rows[0], mh, mw, hx, hy, colour);
}

void DrawFrame(RowTable t, std::int32_t h, std::int32_t w, std::int32_t colour) {
    const std::uint8_t c = LowByte(colour);
    std::memset(t[h - 1], c, static_cast<std::size_t>(w));
    // The corners belong to the two full rows, so h = 5 leaves rows 3, 2 and 1. With w = 1 both
    // writes hit the same byte.
    for (std::int32_t y = h - 2; y >= 1; --y) {
        t[y][0] = c;
        t[y][w - 1] = c;
    }
    std::memset(t[0], c, static_cast<std::size_t>(w));
}

void CopyBlock(RowTable source, RowTable destination, std::int32_t h) {
    std::memcpy(destination[0], source[0], BlockBytes(source, h));
}

void MoveBlock(RowTable source, RowTable destination, std::int32_t h, std::int32_t value) {
    // In chunks small enough to stay in cache, so that the source is
    // read from memory once rather than again by a separate fill.
    constexpr std::size_t kChunk = 32768;
    const std::size_t n = BlockBytes(source, h);
    const std::uint8_t v = LowByte(value);
    std::uint8_t* const src = source[0];
    std::uint8_t* const dst = destination[0];
    for (std::size_t i = 0; i < n; i += kChunk) {
        // The last chunk may be short: n = 70000 gives 32768, 32768 and 4464.
        const std::size_t len = n - i < kChunk ? n - i : kChunk;
        // The copy must precede the fill of the same chunk, or the destination would receive the
        // value byte.
        std::memcpy(dst + i, src + i, len);
        std::memset(src + i, v, len);
    }
}

void MoveBlockBytes(RowTable source, RowTable destination, std::int32_t h, std::int32_t value) {
    const std::size_t n = BlockBytes(source, h);
    const std::uint8_t v = LowByte(value);
    std::uint8_t* const src = source[0];
    std::uint8_t* const dst = destination[0];
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        src[i] = v;
    }
}

void FillBlock(RowTable t, std::int32_t h, std::int32_t value) {
    // Integer division drops the remainder: stride 10 and h = 3 give 30 bytes, of which 24 are
    // set.
    std::memset(t[0], LowByte(value), BlockBytes(t, h) / 8 * 8);
}

void RemapBlock(RowTable source, RowTable destination, const std::uint8_t* table, std::int32_t h) {
    RemapBytes(source[0], destination[0], table, BlockBytes(source, h));
}

void RemapBlock4(RowTable source, RowTable destination, const std::uint8_t* table, std::int32_t h) {
    // Rounding first leaves RemapBytes a tail of either 0 or 4 bytes: 30 becomes 28, three units
    // and 4 single bytes.
    RemapBytes(source[0], destination[0], table, BlockBytes(source, h) / 4 * 4);
}

void CopyBlockKeyed(RowTable source, RowTable destination, std::int32_t, std::int32_t h,
                    std::int32_t key) {
    const std::uint8_t k = LowByte(key);
    const std::size_t n = BlockBytes(source, h);
    const std::uint8_t* const src = source[0];
    std::uint8_t* const dst = destination[0];
    for (std::size_t i = 0; i < n; ++i) {
        if (src[i] != k) dst[i] = src[i];
    }
}

void FillBlock32(RowTable t, std::uint8_t* start, std::int32_t h, std::int32_t value) {
    // The table supplies only the stride. The length is that of the whole block wherever start
    // points, so that much room must follow start.
    std::memset(start, LowByte(value), BlockBytes(t, h) / 4 * 4);
}

}  // namespace raster
