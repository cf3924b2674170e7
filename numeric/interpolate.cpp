#include "numeric/interpolate.h"

namespace numeric {
namespace {

inline float Midpoint(float a, float b) {
    return static_cast<float>((Extended{a} + b) * Extended{0.5f});
}

template <int K>
void Interpolate(RowTable grid, int rows, int cols) {
    constexpr int H = K / 2;
    // Pass A: along the coarse rows, between coarse columns.
    for (int r = rows - 1; r >= 0; r -= K) {
        float* row = grid[r];
        for (int c0 = cols - 1 - K; c0 >= 0; c0 -= K) {
            row[c0 + H] = Midpoint(row[c0], row[c0 + K]);
        }
    }
    // Pass B: between the coarse rows, every column at spacing H.
    for (int r0 = rows - 1 - K; r0 >= 0; r0 -= K) {
        const float* low = grid[r0];
        const float* high = grid[r0 + K];
        float* mid = grid[r0 + H];
        for (int c = cols - 1; c >= 0; c -= H) {
            mid[c] = Midpoint(low[c], high[c]);
        }
    }
}

}  // namespace

void Interpolate2(RowTable grid, int rows, int cols) {
    Interpolate<2>(grid, rows, cols);
}
void Interpolate4(RowTable grid, int rows, int cols) {
    Interpolate<4>(grid, rows, cols);
}
void Interpolate8(RowTable grid, int rows, int cols) {
    Interpolate<8>(grid, rows, cols);
}

}  // namespace numeric
