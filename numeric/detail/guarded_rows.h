// The vector loop of the guarded biased sweep, without include guard: it is
// included twice by numeric/relax_biased.cpp, once inside a region compiled
// for AVX2 and once for SSE2, each time in a namespace of its own that already
// holds kLanes (the cells in one register), the vector types Doubles, Floats
// and Lanes, Widen and ProvenBits, and Register with its MagnitudeMax and
// LargestIn; and around it Constants, kHalfSpacing, kMostRecomputed,
// MagnitudeMax4, LargestIn4 and BiasedCell. The proof that the guard is sound
// is at the top of that file.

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

// The largest magnitude among the floats added, NaNs passed over. Four
// registers take turns, so that the maxima form four short chains.
class MagnitudeScan {
  public:
    static constexpr int kFloats = sizeof(Register) / sizeof(float);

    // p[0] to p[n-1], n >= 4.
    [[gnu::always_inline]] void Add(const float* p, int n) {
        if (n < kFloats) {
            short_rows_ = MagnitudeMax4(p, short_rows_);
            short_rows_ = MagnitudeMax4(p + n - 4, short_rows_);
            return;
        }
        int j = 0;
        for (; j + 4 * kFloats <= n; j += 4 * kFloats) {
            for (int q = 0; q < 4; ++q) {
                m_[q] = MagnitudeMax(p + j + q * kFloats, m_[q]);
            }
        }
        if (j + 2 * kFloats <= n) {
            m_[0] = MagnitudeMax(p + j, m_[0]);
            m_[1] = MagnitudeMax(p + j + kFloats, m_[1]);
            j += 2 * kFloats;
        }
        if (j + kFloats <= n) {
            m_[2] = MagnitudeMax(p + j, m_[2]);
            j += kFloats;
        }
        if (j < n) m_[3] = MagnitudeMax(p + n - kFloats, m_[3]);
    }

    [[gnu::always_inline]] float Largest() const {
        const Register m = MaxOf(MaxOf(m_[0], m_[1]), MaxOf(m_[2], m_[3]));
        return std::max(LargestIn(m), LargestIn4(short_rows_));
    }

  private:
    [[gnu::always_inline]] static Register MaxOf(Register a, Register b) {
        return reinterpret_cast<Register>(MagnitudeMax(reinterpret_cast<const float*>(&a), b));
    }

    Register m_[4] = {};
    __m128 short_rows_ = _mm_setzero_ps();
};

// kChunks * kLanes cells of one row from cell j on: computed in double,
// stored, and where the guard fails recomputed by the extended formula.
// Returns the number of such cells from the cell j + first_new on (the cells
// before it repeat cells already done).
template <int kChunks>
[[gnu::always_inline]] inline int Cells(const Stencil& row, int j, int first_new, double scale,
                                        double offset, double slack, const Constants& k) {
    unsigned proven = 0;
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
        proven |= ProvenBits(Magnitude(n - back) + slack < PowerOfTwoBelow(back * kHalfSpacing))
                  << (q * kLanes);
    }
    constexpr unsigned kAll = (1u << (kChunks * kLanes)) - 1;
    if (proven == kAll) [[likely]] {
        return 0;
    }
    int recomputed = 0;
    for (unsigned left = ~proven & kAll; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        const Stencil s{row.below + j + i, row.here + j + i, row.above + j + i, row.out + j + i};
        *s.out = BiasedCell(s, k.extended_bias, k.extended_rate);
        recomputed += i >= first_new;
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

// The guarded sweep over every interior row; returns the number of cells the
// extended formula wrote. The caller has established that the source rows are
// equally spaced, that nothing read is written, and that there are at least
// four interior columns. The slack is formed once per call from the largest
// magnitude of all cells the sweep reads.
int GuardedRows(RowTable source, RowTable destination, int rows, int cols, const Constants& k) {
    const std::ptrdiff_t stride = source[1] - source[0];
    const int width = cols - 2;
    const double scale = k.scale;
    const double offset = k.offset;

    MagnitudeScan scan;
    scan.Add(source[0] + 1, width);
    for (int r = 1; r <= rows - 2; ++r) {
        scan.Add(source[r - 1] + stride, cols);
    }
    scan.Add(source[rows - 3] + 2 * stride + 1, width);
    const double slack = k.per_magnitude * scan.Largest() + k.fixed;

    int recomputed = 0;
    int done = 0;
    for (int r = rows - 2; r >= 1; --r) {
        Stencil row;
        row.below = source[r - 1] + 1;
        row.here = row.below + stride;
        row.above = row.here + stride;
        row.out = destination[r - 1] + stride + 1;
        if (recomputed > kMostRecomputed + done / kMostRecomputed) {
            // The guard fails too often to pay (exact ties are common where
            // rate is 0 or a short binary fraction): the extended formula
            // takes the rest of the sweep.
            for (int c = 0; c < width; ++c) {
                *row.out = BiasedCell(row, k.extended_bias, k.extended_rate);
                ++row.below;
                ++row.here;
                ++row.above;
                ++row.out;
            }
            recomputed += width;
        } else {
            recomputed += width >= 2 * kLanes ? Row<2>(row, width, scale, offset, slack, k)
                                              : Row<1>(row, width, scale, offset, slack, k);
        }
        done += width;
    }
    return recomputed;
}
