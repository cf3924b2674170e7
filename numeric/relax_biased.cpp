// The biased sweep, computed in double precision several cells at a time and
// guarded against the extended-precision formula.
//
// Every cell is defined as fl32(n), with n the extended evaluation of
//   s = ((a + b) + c) + d,  h = 0.25 s,  t = h - bias,  p = t * rate,  n = h - p
// (a, b, c, d the four neighbours, single precision; every operation rounded
// to a 64-bit significand). The fast path computes in double precision
//   S = ((a + b) + c) + d,  N = S * scale + offset,
// with scale = fl(0.25 (1 - rate)) and offset = bias * rate (exact: 48 bits),
// which is the same value in exact arithmetic, and stores fl32(N) only where
// it can prove that fl32(N) == fl32(n). The proof, for one cell:
//
// 1. No operation of either evaluation leaves the normal range. Floats are
//    multiples of 2^-149 below 2^128, so every sum of them is 0 or between
//    2^-149 and 2^130 in magnitude, h - bias likewise, |t * rate| and
//    |S * scale| lie between 2^-300 and 2^258 (scale is 0 or at least 2^-26),
//    and N and n, sums of such values, are 0 or multiples of 2^-351. All of it
//    is far inside the double and the extended range, and 0.25 scales
//    exactly. So each rounding obeys |fl(x) - x| <= w |fl(x)|, with w = u =
//    2^-53 for double and w = v = 2^-64 for extended. Non-finite inputs are
//    left to step 4.
//
// 2. Let hats mark exact values (n̂ = ŝ/4 - (ŝ/4 - bias) rate, the same as
//    (1 - rate) ŝ/4 + bias rate), M = |a| + |b| + |c| + |d|, Q = M/4 + |bias|.
//    Every partial sum of either evaluation is at most M(1 + w)^3, and the
//    errors of the three additions add up: |S - ŝ| <= 3uM(1 + u)^3.
//    Extended: with e4, e5, e6 the errors of t, p and n,
//      n - n̂ = (1 - rate)(h - ĥ) - rate e4 - e5 + e6,
//    and |t| <= Q(1 + v)^4, |p| <= |rate| Q(1 + v)^5, |n| <= (M/4 + |rate| Q)
//    (1 + v)^6, so
//      |n - n̂| <= v (1 + v)^6 ((3|1 - rate| + 1)/4 M + 3 |rate| Q).
//    Double: scale carries one more rounding, so S * scale lies within
//    0.25 |1 - rate| M 5u (1 + u)^4 of (1 - rate) ŝ/4, and the last addition
//    adds u |N|, |N| <= (0.25 |1 - rate| M + |bias rate|)(1 + u)^6:
//      |N - n̂| <= u (1 + u)^6 (1.5 |1 - rate| M + |bias rate|).
//    With G >= max(|a|, |b|, |c|, |d|), so M <= 4G, the two together give
//      |N - n| <= (1 + u)^6 ((6u |1 - rate| + v (3 |1 - rate| + 1 + 3 |rate|)) G
//                            + (u + 3v) |bias rate|).
//    The sweep takes G once per call, the largest magnitude among all cells it
//    reads, and rounds the bound up by a factor 1 + 2^-38, which covers
//    (1 + u)^6 and every rounding in forming the bound itself. Call the
//    result `slack`.
//
// 3. Let F = fl32(N), and for finite non-zero F let 2^e be the power of two
//    with 2^e <= |F|(1 - 2^-24) < 2^(e+1). Then every value that rounds to
//    another float (a midpoint between floats, or the overflow threshold
//    2^128 - 2^103) lies at least 2^(e-24) from F: for F in (2^E, 2^(E+1))
//    e = E and the half spacing is 2^(E-24) on both sides; for |F| = 2^E the
//    spacing below is halved, and e = E - 1; among subnormals (half spacing
//    2^-150) and at 2^-126, 2^(e-24) is smaller still. So if
//      |N - F| + slack < 2^(e-24)
//    then n lies strictly inside the interval of values that round to F, and
//    fl32(n) == F. In double, N - F is exact (Sterbenz: N lies within a factor
//    2 of F), |F|(1 - 2^-24) 2^-24 is exact (48 significant bits, far from
//    the subnormal range), 2^(e-24) is its exponent field, and rounding is
//    monotone, so the test evaluated in double accepts only when the exact
//    inequality holds.
//
// 4. The test fails, and the cell is recomputed in extended precision, when
//    F is zero (the sign of a zero is left to the formula), infinite or NaN;
//    when a neighbour is infinite or NaN (N is then infinite or NaN; an
//    infinity anywhere among the cells read also makes slack infinite, so the
//    whole call takes the extended formula); and when N lies within slack of
//    a rounding boundary: a tie or near-tie.
//
// The proof assumes round-to-nearest without flush-to-zero in the SSE unit and
// an x87 unit at 64-bit precision, rounding to nearest; a call made in any
// other mode takes the extended formula throughout. It also assumes that no
// cell read is written during the call: where source and destination
// overlap (an in-place sweep, where cells see values written earlier in the
// same sweep), the whole call takes the extended formula in traversal order.
#include "numeric/detail/relax_biased.h"

#include <fpu_control.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/detail/sweep_frame.h"

namespace numeric::detail {
namespace {

// The vector loop needs at least this many interior columns.
constexpr int kMinWidth = 4;
// Once more than one cell in this many (and this many more) took the
// extended formula, the rest of the sweep goes to it directly: a cell the
// guard cannot prove costs about as much as fifteen proven ones.
constexpr int kMostRecomputed = 16;

// (1 - 2^-24) 2^-24: |F| times this, rounded down to a power of two, is the
// distance 2^(e-24) of the guard.
constexpr double kHalfSpacing = (1.0 - 0x1p-24) * 0x1p-24;

// One cell of the biased sweep by the extended formula.
inline float BiasedCell(const Stencil& s, Extended bias, Extended rate) {
    const Extended h = s.Average();
    return static_cast<float>(h - (h - bias) * rate);
}

// What one call needs besides the grids.
struct Constants {
    // N = sum * scale + offset.
    double scale;
    double offset;
    Extended extended_bias;
    Extended extended_rate;
    // slack = per_magnitude * G + fixed bounds |N - n| where no cell read is
    // larger than G in magnitude.
    double per_magnitude;
    double fixed;
};

Constants ConstantsFor(float bias, float rate) {
    constexpr Extended kDouble = 0x1p-53L;
    constexpr Extended kExtended = 0x1p-64L;
    constexpr Extended kRoundedUp = 1.0L + 0x1p-38L;
    const Extended b = bias;
    const Extended k = rate;
    const Extended complement = std::fabs(1.0L - k);
    const Extended pull = std::fabs(b * k);
    return Constants{
        .scale = 0.25 * (1.0 - static_cast<double>(rate)),
        .offset = static_cast<double>(bias) * static_cast<double>(rate),
        .extended_bias = b,
        .extended_rate = k,
        .per_magnitude =
            static_cast<double>((kDouble * 6.0L * complement +
                                 kExtended * (3.0L * complement + 1.0L + 3.0L * std::fabs(k))) *
                                kRoundedUp),
        .fixed = static_cast<double>((kDouble + 3.0L * kExtended) * pull * kRoundedUp),
    };
}

// The largest magnitude in m and |p[0..3]|, NaNs passed over: maxps returns
// its second operand when the first is NaN, and a running maximum that starts
// at zero is never NaN.
[[gnu::always_inline]] inline __m128 MagnitudeMax4(const float* p, __m128 m) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    return _mm_max_ps(_mm_and_ps(_mm_loadu_ps(p), magnitude), m);
}

[[gnu::always_inline]] inline float LargestIn4(__m128 m) {
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

// The vector code, compiled twice from one text: for AVX2, chosen at run time,
// four cells in a register, and for the SSE2 that every x86-64 CPU has, two
// cells in a register. Each copy brings its vector types, its widening of
// floats to doubles (GCC splits __builtin_convertvector in two even for AVX),
// its bits of the lanes that passed the guard, and its register of floats for
// the magnitude scan.
namespace avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")

constexpr int kLanes = 4;
using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
using Lanes = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Doubles Widen(Floats f) {
    return reinterpret_cast<Doubles>(_mm256_cvtps_pd(reinterpret_cast<__m128>(f)));
}

// One bit per lane, set where the lane is proven.
[[gnu::always_inline]] inline unsigned ProvenBits(Lanes proven) {
    return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(proven)));
}

using Register = __m256;  // of floats, for the magnitude scan

[[gnu::always_inline]] inline __m256 MagnitudeMax(const float* p, __m256 m) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    return _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(p), magnitude), m);
}

[[gnu::always_inline]] inline float LargestIn(__m256 m) {
    return LargestIn4(_mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)));
}

#include "numeric/detail/guarded_rows.h"

#pragma GCC pop_options
}  // namespace avx2

namespace sse2 {

constexpr int kLanes = 2;
using Doubles = double __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(8)));
using Lanes = std::int64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Doubles Widen(Floats f) {
    return __builtin_convertvector(f, Doubles);
}

[[gnu::always_inline]] inline unsigned ProvenBits(Lanes proven) {
    return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(proven)));
}

using Register = __m128;

[[gnu::always_inline]] inline __m128 MagnitudeMax(const float* p, __m128 m) {
    return MagnitudeMax4(p, m);
}

[[gnu::always_inline]] inline float LargestIn(__m128 m) {
    return LargestIn4(m);
}

#include "numeric/detail/guarded_rows.h"

}  // namespace sse2

// Round-to-nearest without flush-to-zero or denormals-are-zero in the SSE
// unit, and 64-bit precision with round-to-nearest in the x87 unit: the modes
// the proof is made for.
bool DefaultFloatingPointModes() {
    constexpr unsigned kMxcsrRounding = 0x6000;
    constexpr unsigned kMxcsrFlushToZero = 0x8000;
    constexpr unsigned kMxcsrDenormalsAreZero = 0x0040;
    if ((_mm_getcsr() & (kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero)) != 0) {
        return false;
    }
    fpu_control_t x87;
    _FPU_GETCW(x87);
    constexpr fpu_control_t kPrecision = 0x0300;  // 11: 64-bit significand
    constexpr fpu_control_t kRounding = 0x0C00;   // 00: to nearest
    return (x87 & (kPrecision | kRounding)) == kPrecision;
}

// Byte addresses [lo, hi) covering a set of rows.
struct Span {
    std::uintptr_t lo = UINTPTR_MAX;
    std::uintptr_t hi = 0;

    void Add(std::uintptr_t first, std::ptrdiff_t cells) {
        lo = std::min(lo, first);
        hi = std::max(hi, first + static_cast<std::uintptr_t>(cells) * sizeof(float));
    }
    bool Meets(const Span& other) const { return lo < other.hi && other.lo < hi; }
};

std::uintptr_t AddressOf(const float* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Whether the guarded rows may run: source entries 0 to rows-3 equally spaced
// (the magnitude scan reaches every row read by the stride), and no
// destination cell written inside the rows read from the source.
bool RowsApart(RowTable source, RowTable destination, int rows, int cols) {
    const std::ptrdiff_t stride = source[1] - source[0];
    const std::uintptr_t step = static_cast<std::uintptr_t>(stride) * sizeof(float);
    const std::uintptr_t first = AddressOf(source[0]);
    Span read;
    Span written;
    for (int i = 0; i <= rows - 3; ++i) {
        const std::uintptr_t at = AddressOf(source[i]);
        if (at != first + static_cast<std::uintptr_t>(i) * step) return false;
        read.Add(at, cols);
        read.Add(at + 2 * step, cols);
        written.Add(AddressOf(destination[i]) + step + sizeof(float), cols - 2);
    }
    return !read.Meets(written);
}

}  // namespace

void RelaxBiasedExtended(RowTable source, RowTable destination, int rows, int cols, float bias,
                         float rate) {
    const Extended b = bias;
    const Extended k = rate;
    SweepInterior(source, destination, rows, cols,
                  [b, k](const Stencil& s) { *s.out = BiasedCell(s, b, k); });
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

VectorUnit FastestVectorUnit() {
    return CpuHasAvx2() ? VectorUnit::kAvx2 : VectorUnit::kSse2;
}

int RelaxBiasedGuarded(RowTable source, RowTable destination, int rows, int cols, float bias,
                       float rate, VectorUnit unit) {
    if (rows < 3 || cols < 3) return 0;
    if (cols - 2 < kMinWidth || !std::isfinite(bias) || !std::isfinite(rate) ||
        !DefaultFloatingPointModes() || !RowsApart(source, destination, rows, cols)) {
        RelaxBiasedExtended(source, destination, rows, cols, bias, rate);
        return (rows - 2) * (cols - 2);
    }
    const Constants k = ConstantsFor(bias, rate);
    return unit == VectorUnit::kAvx2 ? avx2::GuardedRows(source, destination, rows, cols, k)
                                     : sse2::GuardedRows(source, destination, rows, cols, k);
}

}  // namespace numeric::detail
