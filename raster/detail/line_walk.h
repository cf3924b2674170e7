// The walk shared by DrawLine and its variants.
//
// A line runs from (x0, y0) toward (x1, y1) and never reaches (x1, y1): it has
// max(|dx|, |dy|) pixels, the first at (x0, y0). Straight and exactly diagonal
// lines step one pixel (in one or both coordinates) per pixel. Otherwise the
// longer extent is the major axis; a 16-bit slope s = floor(minor * 65536 /
// major) is added after every pixel to a 16-bit accumulator that starts at
// 0x8000, and the minor coordinate steps whenever that addition carries. Pixel
// k thus lies k steps along the major axis and floor((32768 + k * s) / 65536)
// steps along the minor one, in every direction alike.
//
// One division per line, none per pixel. Each direction of each case has its
// own loop (instantiated from the templates below), so the inner loops carry no
// direction tests. Extents must stay below 65536; coordinates are non-negative.
//
// The per-pixel operation is a class with two members:
//   void Pixel(std::uint8_t* row, std::int32_t x, std::int32_t y)
//       operates on pixel (x, y); row is entry y of the table, looked up by
//       the walk for every pixel (once per line for a horizontal run);
//   void DiagonalStep()
//       called after Pixel when the step that follows that pixel moves both
//       coordinates (every step of a diagonal; each step of a sloped line on
//       which the accumulator carried).
#pragma once

#include <cstdint>

#include "raster/row_table.h"

namespace raster::detail {

template <int SY, class Op>
inline void WalkVertical(RowTable t, std::int32_t x, std::int32_t y, std::uint32_t n, Op& op) {
    for (; n != 0; --n, y += SY) {
        op.Pixel(t[y], x, y);
    }
}

template <int SX, class Op>
inline void WalkHorizontal(RowTable t, std::int32_t x, std::int32_t y, std::uint32_t n, Op& op) {
    std::uint8_t* const row = t[y];
    for (; n != 0; --n, x += SX) {
        op.Pixel(row, x, y);
    }
}

template <int SX, int SY, class Op>
inline void WalkDiagonal(RowTable t, std::int32_t x, std::int32_t y, std::uint32_t n, Op& op) {
    for (; n != 0; --n, x += SX, y += SY) {
        op.Pixel(t[y], x, y);
        op.DiagonalStep();
    }
}

// Major axis x when XMajor, else y; s is the 16-bit slope.
template <bool XMajor, int SX, int SY, class Op>
inline void WalkSloped(RowTable t, std::int32_t x, std::int32_t y, std::uint32_t n, std::uint32_t s,
                       Op& op) {
    std::uint32_t acc = 0x8000;
    for (; n != 0; --n) {
        op.Pixel(t[y], x, y);
        if constexpr (XMajor) {
            x += SX;
        } else {
            y += SY;
        }
        acc += s;
        if (acc > 0xFFFF) {
            acc &= 0xFFFF;
            if constexpr (XMajor) {
                y += SY;
            } else {
                x += SX;
            }
            op.DiagonalStep();
        }
    }
}

template <bool XMajor, class Op>
inline void WalkSlopedAnyDirection(RowTable t, std::int32_t x, std::int32_t y, std::uint32_t n,
                                   std::uint32_t s, bool x_back, bool y_back, Op& op) {
    if (x_back) {
        if (y_back) {
            WalkSloped<XMajor, -1, -1>(t, x, y, n, s, op);
        } else {
            WalkSloped<XMajor, -1, +1>(t, x, y, n, s, op);
        }
    } else if (y_back) {
        WalkSloped<XMajor, +1, -1>(t, x, y, n, s, op);
    } else {
        WalkSloped<XMajor, +1, +1>(t, x, y, n, s, op);
    }
}

template <class Op>
inline void WalkLine(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                     Op& op) {
    const auto ux0 = static_cast<std::uint32_t>(x0), ux1 = static_cast<std::uint32_t>(x1);
    const auto uy0 = static_cast<std::uint32_t>(y0), uy1 = static_cast<std::uint32_t>(y1);
    const bool x_back = ux1 < ux0;
    const bool y_back = uy1 < uy0;
    const std::uint32_t a = x_back ? ux0 - ux1 : ux1 - ux0;
    const std::uint32_t b = y_back ? uy0 - uy1 : uy1 - uy0;

    if (a == 0) {
        if (y_back) {
            WalkVertical<-1>(t, x0, y0, b, op);
        } else {
            WalkVertical<+1>(t, x0, y0, b, op);
        }
    } else if (b == 0) {
        if (x_back) {
            WalkHorizontal<-1>(t, x0, y0, a, op);
        } else {
            WalkHorizontal<+1>(t, x0, y0, a, op);
        }
    } else if (a == b) {
        if (x_back) {
            if (y_back) {
                WalkDiagonal<-1, -1>(t, x0, y0, a, op);
            } else {
                WalkDiagonal<-1, +1>(t, x0, y0, a, op);
            }
        } else if (y_back) {
            WalkDiagonal<+1, -1>(t, x0, y0, a, op);
        } else {
            WalkDiagonal<+1, +1>(t, x0, y0, a, op);
        }
    } else if (a > b) {
        WalkSlopedAnyDirection<true>(t, x0, y0, a, (b << 16) / a, x_back, y_back, op);
    } else {
        WalkSlopedAnyDirection<false>(t, x0, y0, b, (a << 16) / b, x_back, y_back, op);
    }
}

// The walk with a byte operation (raster/detail/byte_ops.h) on each pixel.
template <class ByteOp>
struct OnEachPixel {
    ByteOp op;
    void Pixel(std::uint8_t* row, std::int32_t x, std::int32_t) { op(row[x]); }
    void DiagonalStep() {}
};

template <class ByteOp>
inline void WalkLineWith(RowTable t, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                         std::int32_t y1, ByteOp byte_op) {
    OnEachPixel<ByteOp> op{byte_op};
    WalkLine(t, x0, y0, x1, y1, op);
}

}  // namespace raster::detail
