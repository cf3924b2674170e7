// The vector loop of the guarded biased sweep, without include guard: it is
// included twice by numeric/relax_biased.cpp, once inside a region compiled for
// AVX2 and once for SSE2, each time in a namespace of its own that already
// holds kLanes (the cells in one register), the vector types Doubles, Floats
// and Lanes, Widen, AllProven and LargestMagnitude, and around it Constants,
// kHalfSpacing and
// BiasedCellOutOfLine. The proof that the guard is sound is at the top of that file.

// kLanes floats from p on, widened exactly.
[[gnu::always_inline]] inline Doubles Load(const float* p) {
    Floats f;
    std::memcpy(&f, p, sizeof f);
    return Widen(f);
}

[[gnu::always_inline]] inline Doubles Magnitude(Doubles x) {
    return reinterpret_cast<Doubles>(reinterpret_cast<Lanes>(x) & INT64_MAX);
}

// 2^e for |x| in [2^e, 2^(e+1)) (x a normal double); 0 for 0, and infinity for
// infinities and NaNs.
[[gnu::always_inline]] inline Doubles PowerOfTwoBelow(Doubles x) {
    return reinterpret_cast<Doubles>(reinterpret_cast<Lanes>(x) & 0x7ff0000000000000);
}

// kChunks * kLanes cells of one row from cell j on: computed in double,
// stored, and where the guard fails recomputed by the extended formula.
// Returns the number of such cells from the cell j + first_new on (the cells
// before it repeat cells already done).
template <int kChunks>
[[gnu::always_inline]] inline int Cells(const Stencil& row, int j, int first_new, double scale,
                                        double offset, double slack, const Constants& k) {
    Lanes proven[kChunks];
    Lanes all = ~Lanes{};
    for (int q = 0; q < kChunks; ++q) {
        const int at = j + q * kLanes;
        const Doubles a = Load(row.below + at);
        const Doubles b = Load(row.here + at - 1);
        const Doubles c = Load(row.here + at + 1);
        const Doubles d = Load(row.above + at);
        const Doubles n = (((a + b) + c) + d) * scale + offset;
        const Floats f = __builtin_convertvector(n, Floats);
        std::memcpy(row.out + at, &f, sizeof f);
        // |N - F| + slack < 2^(e-24), 2^(e-24) the power of two at or below
        // |F| (1 - 2^-24) 2^-24.
        const Doubles back = Widen(f);
        proven[q] = Magnitude(n - back) + slack < PowerOfTwoBelow(back * kHalfSpacing);
        all &= proven[q];
    }
    if (AllProven(all)) return 0;

    int recomputed = 0;
    for (int i = 0; i < kChunks * kLanes; ++i) {
        if (proven[i / kLanes][i % kLanes] != 0) continue;
        const Stencil s{row.below + j + i, row.here + j + i, row.above + j + i, row.out + j + i};
        *s.out = BiasedCellOutOfLine(s, k.extended_bias, k.extended_rate);
        if (i >= first_new) ++recomputed;
    }
    return recomputed;
}

// Cells 0 to width-1 of one row, kChunks registers at a time; the last group
// is moved back to end at the last cell, so that it repeats some cells.
template <int kChunks>
[[gnu::always_inline]] inline int Row(const Stencil& row, int width, double scale, double offset,
                                      double slack, const Constants& k) {
    constexpr int kGroup = kChunks * kLanes;
    int recomputed = 0;
    int j = 0;
    for (; j + kGroup <= width; j += kGroup) {
        recomputed += Cells<kChunks>(row, j, 0, scale, offset, slack, k);
    }
    if (j < width) {
        recomputed +=
            Cells<kChunks>(row, width - kGroup, j - (width - kGroup), scale, offset, slack, k);
    }
    return recomputed;
}

// The slack of a row: the bound on |N - n| from the largest magnitude its
// stencils read, given the magnitudes of columns 1 to cols-2 of its three rows
// and `here`, the start of the row itself, for columns 0 and cols-1.
[[gnu::always_inline]] inline double Slack(float below_max, float here_max, float above_max,
                                           const float* here, int width, const Constants& k) {
    // std::max keeps its first argument against a NaN second one.
    float g = std::max(std::max(below_max, here_max), above_max);
    g = std::max(g, std::fabs(here[0]));
    g = std::max(g, std::fabs(here[width + 1]));
    return k.per_magnitude * g + k.fixed;
}

// The guarded sweep over every interior row; returns the number of cells the
// extended formula wrote. The caller has established that the source rows are
// equally spaced, that nothing read is written, and that there are at least
// kLanes interior columns. Each row's slack is formed while the row before it
// is computed, so that the guard never waits for it.
int GuardedRows(RowTable source, RowTable destination, int rows, int cols, const Constants& k) {
    const std::ptrdiff_t stride = source[1] - source[0];
    const int width = cols - 2;
    const double scale = k.scale;
    const double offset = k.offset;
    // Largest magnitudes in columns 1 to cols-2 of rows r+1, r and r-1.
    const float* first_here = source[rows - 3] + stride;
    float above_max = LargestMagnitude(first_here + stride + 1, width);
    float here_max = LargestMagnitude(first_here + 1, width);
    float below_max = LargestMagnitude(source[rows - 3] + 1, width);
    double slack = Slack(below_max, here_max, above_max, first_here, width, k);
    int recomputed = 0;
    for (int r = rows - 2; r >= 1; --r) {
        Stencil row;
        row.below = source[r - 1] + 1;
        row.here = row.below + stride;
        row.above = row.here + stride;
        row.out = destination[r - 1] + stride + 1;
        float next_below_max = 0;
        double next_slack = 0;
        if (r >= 2) {
            next_below_max = LargestMagnitude(source[r - 2] + 1, width);
            next_slack = Slack(next_below_max, below_max, here_max, row.below - 1, width, k);
        }
        recomputed += width >= 2 * kLanes ? Row<2>(row, width, scale, offset, slack, k)
                                          : Row<1>(row, width, scale, offset, slack, k);
        above_max = here_max;
        here_max = below_max;
        below_max = next_below_max;
        slack = next_slack;
    }
    return recomputed;
}
