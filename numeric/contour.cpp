#include "numeric/contour.h"

namespace numeric {
namespace {

// The coordinate of the crossing on an edge whose first end P sits at integer
// coordinate `start` along the edge; exactly one of p, q is below the level.
inline float Crossing(int start, float p, float q, float level) {
    const Extended t = (Extended{level} - p) / (Extended{q} - p);
    return static_cast<float>(static_cast<Extended>(start) + t);
}

}  // namespace

int ContourCell(RowTable grid, int row, int col, float level, float* out) {
    const float a = grid[row][col];
    const float b = grid[row][col + 1];
    const float c = grid[row + 1][col + 1];
    const float d = grid[row + 1][col];
    const bool below_a = level > a;
    const bool below_b = level > b;
    const bool below_c = level > c;
    const bool below_d = level > d;

    const int below = below_a + below_b + below_c + below_d;
    if (below == 0 || below == 4) return 0;

    int n = 0;
    auto put = [&](float x, float y) {
        out[n] = x;
        out[n + 1] = y;
        n += 2;
    };
    const float row0 = static_cast<float>(row);
    const float row1 = static_cast<float>(row + 1);
    const float col0 = static_cast<float>(col);
    const float col1 = static_cast<float>(col + 1);
    if (below_a != below_b) put(Crossing(col, a, b, level), row0);
    if (below_b != below_c) put(col1, Crossing(row, b, c, level));
    if (below_d != below_c) put(Crossing(col, d, c, level), row1);
    if (below_a != below_d) put(col0, Crossing(row, a, d, level));
    return n;
}

}  // namespace numeric
