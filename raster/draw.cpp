/*
 * Clears a picture, draws a plain line by handing a byte-setting operation to the shared walk, and
 * stamps a small square with fixed-size copies.
 */
#include "raster/draw.h"

#include <cstddef>
#include <cstring>

#include "raster/detail/byte_ops.h"
#include "raster/detail/line_walk.h"
#include "raster/detail/memory.h"

namespace raster {

void ClearRows(RowTable t, std::int32_t rows) {
    const std::uint32_t n =
        static_cast<std::uint32_t>(detail::StrideOf(t)) * static_cast<std::uint32_t>(rows);
    std::memset(t[0], 0, static_cast<std::size_t>(n / 8) * 8);
}

void DrawLine(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::int32_t colour) {
    detail::WalkLineWith(t, x0, y0, x1, y1, detail::SetTo{detail::LowByte(colour)});
}

void PutBlock6(RowTable t, std::int32_t x, std::int32_t y, std::int32_t colour) {
    const std::ptrdiff_t stride = detail::StrideOf(t);
    std::uint8_t* const p = t[y] + x;
    // The colour byte selects the ByteRep8 entry, and each row copies the first six bytes of that
    // entry, as 4 and then 2.
    const std::uint8_t* const fill = ByteRep8[detail::LowByte(colour)].data();
    for (std::ptrdiff_t r = 0; r < 6; ++r) {
        std::memcpy(p + r * stride, fill, 4);
        std::memcpy(p + r * stride + 4, fill, 2);
    }
}

}  // namespace raster
