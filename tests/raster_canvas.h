// Test pictures for the raster routines: a picture of w x h pixels whose rows
// lie in one block, bottom row (entry 0) first, rows `stride` bytes apart,
// with guard bytes before and after the block. Tests compare the whole buffer,
// guards included, with an expected copy, so any byte written outside the
// expected pixels shows up with its position.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

#include "raster/row_table.h"

namespace raster_test {

class Canvas {
  public:
    static constexpr std::ptrdiff_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    Canvas(int w, int h, std::uint8_t fill = 0, int stride = 0)
        : w_(w), h_(h), stride_(stride == 0 ? w : stride) {
        bytes_.assign(static_cast<std::size_t>(2 * kGuard + stride_ * h_), kGuardByte);
        for (std::ptrdiff_t i = 0; i < stride_ * h_; ++i) {
            bytes_[static_cast<std::size_t>(kGuard + i)] = fill;
        }
        BuildTable();
    }
    Canvas(const Canvas& other)
        : w_(other.w_), h_(other.h_), stride_(other.stride_), bytes_(other.bytes_) {
        BuildTable();
    }
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return w_; }
    int Height() const { return h_; }
    std::ptrdiff_t Stride() const { return stride_; }
    raster::RowTable Rows() const { return table_.data(); }
    std::uint8_t* Block() { return bytes_.data() + kGuard; }
    std::size_t BlockSize() const { return static_cast<std::size_t>(stride_ * h_); }
    std::uint8_t& At(int x, int y) { return Block()[y * stride_ + x]; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    // Where byte i of the buffer lies, for failure messages.
    std::string Describe(std::size_t i) const {
        const auto off = static_cast<std::ptrdiff_t>(i) - kGuard;
        std::ostringstream s;
        if (off < 0) {
            s << "guard before block [" << off << "]";
        } else if (off >= stride_ * h_) {
            s << "guard after block [+" << off - stride_ * h_ << "]";
        } else {
            s << "(" << off % stride_ << ", " << off / stride_ << ")";
        }
        return s.str();
    }

  private:
    void BuildTable() {
        table_.resize(static_cast<std::size_t>(h_));
        for (int y = 0; y < h_; ++y) {
            table_[static_cast<std::size_t>(y)] = bytes_.data() + kGuard + y * stride_;
        }
    }

    int w_, h_;
    std::ptrdiff_t stride_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t*> table_;
};

// Every byte of got equals that of want, guards included; lists the first
// differences by position.
inline ::testing::AssertionResult SameBytes(const Canvas& got, const Canvas& want) {
    std::ostringstream s;
    int diffs = 0;
    for (std::size_t i = 0; i < got.Bytes().size(); ++i) {
        if (got.Bytes()[i] != want.Bytes()[i]) {
            if (++diffs <= 12) {
                s << "\n  " << got.Describe(i) << ": got " << int(got.Bytes()[i]) << ", want "
                  << int(want.Bytes()[i]);
            }
        }
    }
    if (diffs == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diffs << " bytes differ:" << s.str();
}

using Points = std::vector<std::pair<int, int>>;

// One pixel of a line walk: its position, and whether the step after it moves
// both coordinates.
struct WalkPixel {
    int x, y;
    bool diagonal_after;
};

// The line walk written plainly from its closed form: pixel k lies k steps
// along the major axis and floor((32768 + k * s) / 65536) steps along the
// minor one (k steps on an exact diagonal), s = floor(minor * 65536 / major).
inline std::vector<WalkPixel> ReferenceWalk(int x0, int y0, int x1, int y1) {
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    const std::int64_t a = x1 < x0 ? x0 - x1 : x1 - x0;
    const std::int64_t b = y1 < y0 ? y0 - y1 : y1 - y0;
    const std::int64_t major = a > b ? a : b, minor = a > b ? b : a;
    auto minor_steps = [&](std::int64_t k) -> std::int64_t {
        if (a == b) return k;
        const std::int64_t s = (minor * 65536) / major;
        return (32768 + k * s) / 65536;
    };
    std::vector<WalkPixel> out;
    for (std::int64_t k = 0; k < major; ++k) {
        const std::int64_t m = minor_steps(k);
        const bool diag = minor != 0 && minor_steps(k + 1) != m;
        const std::int64_t dx = a >= b ? k : m, dy = a >= b ? m : k;
        out.push_back({static_cast<int>(x0 + sx * dx), static_cast<int>(y0 + sy * dy), diag});
    }
    return out;
}

}  // namespace raster_test
