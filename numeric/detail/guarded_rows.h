// The vector loop of the guarded biased sweep, without include guard: it is
// included twice by numeric/relax_biased.cpp, once inside a region compiled for
// AVX2 and once for SSE2, each time in a namespace of its own that already
// holds Doubles, Floats, Lanes, kLanes, Constants, BiasedCellOutOfLine, Widen
// and AllProven. The proof that the guard is sound is at the top of that file.

// Four floats from p on, widened exactly.
[[gnu::always_inline]] inline Doubles Load(const float* p) {
    Floats f;
    std::memcpy(&f, p, sizeof f);
    return Widen(f);
}

[[gnu::always_inline]] inline Doubles Magnitude(Doubles x) {
    return reinterpret_cast<Doubles>(reinterpret_cast<Lanes>(x) & INT64_MAX);
}

// Largest |p[i]| for i < n (n >= 4), NaNs passed over: maxps returns its second
// operand when the first is NaN, and the running maximum is never NaN.
[[gnu::always_inline]] inline float LargestMagnitude(const float* p, int n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 m = _mm_setzero_ps();
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        m = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(p + j), magnitude), m);
    }
    if (j < n) m = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(p + n - 4), magnitude), m);
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

// Cells j to j+3 of one row: computed in double, stored, and where the guard
// fails recomputed by the extended formula. Returns the number of such cells
// among lanes first_new to 3 (the lanes before it repeat cells already done).
[[gnu::always_inline]] inline int FourCells(const Stencil& row, int j, int first_new, double bias,
                                            double rate, double slack, const Constants& k) {
    const Doubles a = Load(row.below + j);
    const Doubles b = Load(row.here + j - 1);
    const Doubles c = Load(row.here + j + 1);
    const Doubles d = Load(row.above + j);
    const Doubles h = (((a + b) + c) + d) * 0.25;
    const Doubles n = h - (h - bias) * rate;
    const Floats f = __builtin_convertvector(n, Floats);
    std::memcpy(row.out + j, &f, sizeof f);

    const Doubles back = Widen(f);
    const Lanes proven = (Magnitude(n - back) + slack) < Magnitude(back) * 0x1p-25;
    if (AllProven(proven)) return 0;

    int recomputed = 0;
    for (int i = 0; i < kLanes; ++i) {
        if (proven[i] != 0) continue;
        const Stencil s{row.below + j + i, row.here + j + i, row.above + j + i, row.out + j + i};
        *s.out = BiasedCellOutOfLine(s, k.extended_bias, k.extended_rate);
        if (i >= first_new) ++recomputed;
    }
    return recomputed;
}

// The guarded sweep over every interior row; returns the number of cells the
// extended formula wrote. The caller has established that the source rows are
// equally spaced, that nothing read is written, and that there are at least
// four interior columns.
int GuardedRows(RowTable source, RowTable destination, int rows, int cols, const Constants& k) {
    const std::ptrdiff_t stride = source[1] - source[0];
    const int width = cols - 2;
    const double bias = k.bias;
    const double rate = k.rate;
    const double per_magnitude = k.per_magnitude;
    const double fixed = k.fixed;
    // Largest magnitudes in columns 1 to cols-2 of the row above the current
    // one and of the current one, carried down from row to row.
    float above_max = LargestMagnitude(source[rows - 3] + 2 * stride + 1, width);
    float here_max = LargestMagnitude(source[rows - 3] + stride + 1, width);
    int recomputed = 0;
    for (int r = rows - 2; r >= 1; --r) {
        Stencil row;
        row.below = source[r - 1] + 1;
        row.here = row.below + stride;
        row.above = row.here + stride;
        row.out = destination[r - 1] + stride + 1;
        const float below_max = LargestMagnitude(row.below, width);
        // std::max keeps its first argument against a NaN second one.
        float g = std::max(std::max(below_max, here_max), above_max);
        g = std::max(g, std::fabs(row.here[-1]));
        g = std::max(g, std::fabs(row.here[width]));
        const double slack = per_magnitude * g + fixed;

        int j = 0;
        for (; j + kLanes <= width; j += kLanes) {
            recomputed += FourCells(row, j, 0, bias, rate, slack, k);
        }
        if (j < width) {
            recomputed +=
                FourCells(row, width - kLanes, j - (width - kLanes), bias, rate, slack, k);
        }
        above_max = here_max;
        here_max = below_max;
    }
    return recomputed;
}
