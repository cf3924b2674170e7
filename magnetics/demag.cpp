#include "magnetics/demag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "magnetics/detail/lanes.h"
#include "magnetics/newell.h"

namespace velmorin::magnetics {

using detail::AlignedCount;
using detail::V2;
using detail::V4;

namespace {

int PaddedXOf(int nx) {
    return detail::FastLength(2 * nx - 1);
}

// Even, so that a column splits into its two classes of ky.
int PaddedYOf(int ny) {
    return std::max(2, detail::FastLength(2 * ny - 1));
}

// A cache line more than the values, so that rows or columns a power of two
// long do not all fall on the same cache sets.
std::size_t PaddedStride(std::size_t count) {
    return AlignedCount(count) + 4;
}

// Columns kx a block: its six columns a kx (Z, the conjugated mirror and Mz,
// each in two classes) within about 48 KiB, so that a block's buffers stay
// near the core; at least one, at most eight.
int BlockWidth(std::size_t col_stride) {
    const std::size_t per_column = 6 * col_stride * sizeof(fftw_complex);
    return static_cast<int>(std::clamp<std::size_t>(48 * 1024 / per_column, 1, 8));
}

// Columns kx a task of the step along y, in blocks. A block writes its
// columns' values back into the rows of the spectra, a few to a cache line:
// tasks of single columns on different threads would write the same lines
// at once and pass them back and forth between the cores.
constexpr int kColumnsATask = 16;

std::unique_ptr<DemagKernel> MakeKernel(const Mesh& mesh, detail::ThreadTeam& team) {
    auto kernel = std::make_unique<DemagKernel>();
    DemagKernel& k = *kernel;
    k.mesh = mesh;
    k.px = PaddedXOf(mesh.nx);
    k.py = PaddedYOf(mesh.ny);
    k.hy = k.py / 2;
    k.kx_half = k.px / 2 + 1;
    k.even = k.hy / 2 + 1;
    k.odd = (k.hy + 1) / 2;
    const int nx = mesh.nx, ny = mesh.ny, px = k.px, py = k.py, kx_half = k.kx_half;

    const Vec3 cell{mesh.dx, mesh.dy, mesh.dz};
    const double largest = std::max({cell.x, cell.y, cell.z});
    const NewellFarField far(cell);
    // The tensor at offsets (ix dx, iy dy, 0), ix, iy >= 0.
    const std::size_t quarter = mesh.Cells();
    std::vector<double> q[4];
    for (auto& v : q)
        v.resize(quarter);
    detail::ForEach(team, ny, [&](int iy, int) {
        for (int ix = 0; ix < nx; ++ix) {
            const Vec3 offset{ix * cell.x, iy * cell.y, 0};
            const DemagTensor n = Norm(offset) > kAsymptoticRadius * largest
                                      ? far.At(offset)
                                      : NewellClosedForm(offset, cell);
            const std::size_t i = static_cast<std::size_t>(iy) * nx + ix;
            q[0][i] = n.xx;
            q[1][i] = n.yy;
            q[2][i] = n.zz;
            q[3][i] = n.xy;
        }
    });

    const std::size_t padded = static_cast<std::size_t>(px) * py;
    const std::size_t half = static_cast<std::size_t>(py) * kx_half;
    detail::RealBuffer grid = detail::AllocateReal(padded);
    detail::ComplexBuffer out = detail::AllocateComplex(half);
    const detail::Plan plan = detail::PlanRealToComplex2d(py, px, grid.get(), out.get());
    // H = -N M, and FFTW's transforms are unnormalised.
    const double scale = -1.0 / static_cast<double>(padded);
    const int ky_half = py / 2 + 1;
    const std::size_t size = static_cast<std::size_t>(kx_half) * ky_half;
    std::vector<double> kxx(size), kyy(size), kzz(size), kxy(size);
    std::vector<double>* kernels[4] = {&kxx, &kyy, &kzz, &kxy};
    for (int c = 0; c < 4; ++c) {
        std::fill_n(grid.get(), padded, 0.0);
        const bool odd = c == 3;  // Nxy is odd in both offsets
        for (int iy = 0; iy < ny; ++iy) {
            for (int ix = 0; ix < nx; ++ix) {
                const double v = q[c][static_cast<std::size_t>(iy) * nx + ix];
                const int xs[2] = {ix, ix == 0 ? 0 : px - ix};
                const int ys[2] = {iy, iy == 0 ? 0 : py - iy};
                for (int a = 0; a < 2; ++a) {
                    for (int b = 0; b < 2; ++b) {
                        const double sign = odd && (a != b) ? -1.0 : 1.0;
                        grid[static_cast<std::size_t>(ys[b]) * px + xs[a]] = sign * v;
                    }
                }
            }
        }
        if (odd) {
            // An odd function is 0 on its axes.
            for (int ix = 0; ix < px; ++ix)
                grid[ix] = 0;
            for (int iy = 0; iy < py; ++iy)
                grid[static_cast<std::size_t>(iy) * px] = 0;
        }
        q[c] = {};
        fftw_execute(plan.get());
        std::vector<double>& kc = *kernels[c];
        for (int ky = 0; ky < ky_half; ++ky) {
            for (int kx = 0; kx < kx_half; ++kx) {
                // The transform of an odd-odd real function is real too: -4 Sum N sin sin.
                kc[static_cast<std::size_t>(ky) * kx_half + kx] =
                    scale * out[static_cast<std::size_t>(ky) * kx_half + kx][0];
            }
        }
    }
    k.values.assign(static_cast<std::size_t>(kx_half) * k.ColumnSize(), 0.0);
    for (int kx = 0; kx < kx_half; ++kx) {
        for (int cls = 0; cls < 2; ++cls) {
            const int count = cls == 0 ? k.even : k.odd;
            double* column = const_cast<double*>(cls == 0 ? k.Even(kx) : k.Odd(kx));
            for (int j = 0; j < count; ++j) {
                const int ky = 2 * j + cls;
                const std::size_t i = static_cast<std::size_t>(ky) * kx_half + kx;
                column[j] = 0.5 * (kxx[i] + kyy[i]);
                column[count + j] = 0.5 * (kxx[i] - kyy[i]);
                column[2 * count + j] = kxy[i];
                column[3 * count + j] = kzz[i];
            }
        }
    }
    return kernel;
}

struct KernelCache {
    std::mutex lock;
    std::vector<std::weak_ptr<const DemagKernel>> made;
    std::shared_ptr<const DemagKernel> last;
};

KernelCache& Kernels() {
    // Never destroyed: a field may outlive the statics at exit.
    static KernelCache* cache = new KernelCache;
    return *cache;
}

}  // namespace

std::shared_ptr<const DemagKernel> DemagKernel::Of(const Mesh& mesh, detail::ThreadTeam& team) {
    KernelCache& cache = Kernels();
    {
        std::scoped_lock hold(cache.lock);
        for (const auto& weak : cache.made) {
            if (auto kernel = weak.lock(); kernel && kernel->mesh == mesh) return kernel;
        }
    }
    std::shared_ptr<const DemagKernel> kernel = MakeKernel(mesh, team);
    std::scoped_lock hold(cache.lock);
    std::erase_if(cache.made, [](const auto& weak) { return weak.expired(); });
    cache.made.push_back(kernel);
    cache.last = kernel;
    return kernel;
}

std::size_t DemagKernel::Bytes(const Mesh& mesh) {
    const std::size_t px = PaddedXOf(mesh.nx), py = PaddedYOf(mesh.ny);
    const std::size_t hy = py / 2;
    return (px / 2 + 1) * 4 * (hy / 2 + 1 + (hy + 1) / 2) * sizeof(double);
}

// The loops of a row, on pointers the compiler may take as apart (it
// vectorizes none of these through the field's vectors themselves).
// (w x, w y) into `out`, as complex values.
VELMORIN_INLINE void Interleave(int n, const double* __restrict w, const double* __restrict x,
                                const double* __restrict y, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = w[i] * x[i];
        out[2 * i + 1] = w[i] * y[i];
    }
}
// (wa za, wb zb) into `out`: two rows of Mz as one.
VELMORIN_INLINE void InterleavePair(int n, const double* __restrict wa, const double* __restrict za,
                                    const double* __restrict wb, const double* __restrict zb,
                                    double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = wa[i] * za[i];
        out[2 * i + 1] = wb[i] * zb[i];
    }
}
// (wa za, 0) into `out`: a row of Mz without a second.
VELMORIN_INLINE void InterleaveOne(int n, const double* __restrict w, const double* __restrict z,
                                   double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = w[i] * z[i];
        out[2 * i + 1] = 0.0;
    }
}
// Row r of H from Z's back transform (z) and its Mz's (hz, the real or the
// imaginary parts): added to h, or written.
VELMORIN_INLINE void AddRow(int n, const double* __restrict z, const double* __restrict hz,
                            double* __restrict x, double* __restrict y, double* __restrict w) {
    for (int i = 0; i < n; ++i) {
        x[i] += z[2 * i];
        y[i] += z[2 * i + 1];
        w[i] += hz[2 * i];
    }
}
VELMORIN_INLINE void SetRow(int n, const double* __restrict z, const double* __restrict hz,
                            double* __restrict x, double* __restrict y, double* __restrict w) {
    for (int i = 0; i < n; ++i) {
        x[i] = z[2 * i];
        y[i] = z[2 * i + 1];
        w[i] = hz[2 * i];
    }
}
// Sum of Ms m . H_d over a row.
VELMORIN_INLINE double RowEnergy(int n, const double* __restrict ms, const double* __restrict mx,
                                 const double* __restrict my, const double* __restrict mz,
                                 const double* __restrict z, const double* __restrict hz) {
    double e = 0;
    for (int i = 0; i < n; ++i)
        e += ms[i] * (mx[i] * z[2 * i] + my[i] * z[2 * i + 1] + mz[i] * hz[2 * i]);
    return e;
}

// The three passes of an evaluation, each written once for a register type V
// (detail/lanes.h) and compiled for SSE2 and for AVX2.
struct DemagPasses {
    using Scratch = Demag::Scratch;
    using Mode = Demag::Mode;

    // Row iy of Z's spectrum along x (px values) and of Mz's (px/2 + 1).
    static double* ZRow(const Demag& d, int iy) {
        return &d.z_[static_cast<std::size_t>(iy) * d.z_stride_][0];
    }
    static double* QRow(const Demag& d, int iy) {
        return &d.q_[static_cast<std::size_t>(iy) * d.q_stride_][0];
    }
    static int Width(const Demag& d, int block) {
        return std::min(d.block_, d.kx_half_ - block * d.block_);
    }
    static double* Column(double* base, std::size_t stride, int column) {
        return base + static_cast<std::size_t>(column) * stride;
    }

    // Two neighbouring complex values in reverse order (p[1], p[0]); or p[0].
    template <class V>
    VELMORIN_INLINE static V LoadBackwards(const double* p) {
        if constexpr (detail::kLanes<V> == 2) {
            return detail::Load<V>(p);
        } else {
            const V v = detail::Load<V>(p - 2);
            return __builtin_shufflevector(v, v, 2, 3, 0, 1);
        }
    }

    // a times the twiddles of the table at (re, im): per complex (wr, wr)
    // and (-wi, wi).
    template <class V>
    VELMORIN_INLINE static V Twiddled(V a, const double* re, const double* im) {
        return a * detail::Load<V>(re) + detail::SwapParts(a) * detail::Load<V>(im);
    }

    // A = Q(kx), B = conj Q(-kx) at column j of Mz's values: row a's (A + B)
    // / 2 into qa, row b's (A - B) / 2i = (im, -re) / 2 into qb.
    template <class W>
    VELMORIN_INLINE static void QPut(W av, W bv, int j, double* qa, double* qb, bool second) {
        const W half = detail::Splat<W>(0.5);
        detail::Store(qa + 2 * j, half * (av + bv));
        if (second) {
            detail::Store(qb + 2 * j,
                          half * (detail::SwapParts(av - bv) * detail::ImaginarySign<W>()));
        }
    }

    // 1. Rows r0 and r0 + 1 along x: Z of each into its row of z_, Mz of
    // both as one, separated into theirs of q_.
    template <class V>
    VELMORIN_INLINE static void ForwardRows(Demag& d, int pair, const VectorField& m,
                                            std::span<const double> ms, Scratch& s) {
        const int nx = d.mesh_.nx, ny = d.mesh_.ny, px = d.px_;
        double* in = &s.x_in[0][0];
        const double* out = &s.x_out[0][0];
        const int r0 = 2 * pair, r1 = std::min(r0 + 1, ny - 1);
        const bool second = r1 != r0;
        for (int r = r0; r <= r1; ++r) {
            const std::size_t row = static_cast<std::size_t>(r) * nx;
            Interleave(nx, ms.data() + row, m.x.data() + row, m.y.data() + row, in);
            fftw_execute_dft(d.forward_x_.get(), s.x_in.get(),
                             reinterpret_cast<fftw_complex*>(ZRow(d, r)));
        }
        const std::size_t a = static_cast<std::size_t>(r0) * nx;
        const std::size_t b = static_cast<std::size_t>(r1) * nx;
        if (second) {
            InterleavePair(nx, ms.data() + a, m.z.data() + a, ms.data() + b, m.z.data() + b, in);
        } else {
            InterleaveOne(nx, ms.data() + a, m.z.data() + a, in);
        }
        fftw_execute_dft(d.forward_x_.get(), s.x_in.get(), s.x_out.get());
        double* qa = QRow(d, r0);
        double* qb = QRow(d, r1);
        constexpr int step = detail::kLanes<V> / 2;
        // Column 0 is its own mirror; then pairs j, j + 1 with px - j, px - j - 1.
        const V2 first = detail::Load<V2>(out);
        QPut(first, first * detail::ImaginarySign<V2>(), 0, qa, qb, second);
        int j = 1;
        for (; j + step <= d.kx_half_; j += step) {
            QPut(detail::Load<V>(out + 2 * j),
                 LoadBackwards<V>(out + 2 * (px - j)) * detail::ImaginarySign<V>(), j, qa, qb,
                 second);
        }
        for (; j < d.kx_half_; ++j) {
            QPut(detail::Load<V2>(out + 2 * j),
                 detail::Load<V2>(out + 2 * (px - j)) * detail::ImaginarySign<V2>(), j, qa, qb,
                 second);
        }
    }

    // The kernel at k (W holding one or two complex values) of one class of
    // a block's column: a, b the Z column and its conjugated mirror, q Mz's;
    // the kernel at index k (lower) or mirror - k with X negated (upper).
    template <class W, bool kUpper>
    VELMORIN_INLINE static void KernelAt(int k, int mirror, double* a, double* b, double* q,
                                         const double* kernel, int count) {
        const int kk = kUpper ? mirror - k : k;
        const double* s = kernel + kk;
        W sv, dv, xv, zv;
        if constexpr (kUpper) {
            sv = detail::PerComplexBackwards<W>(s);
            dv = detail::PerComplexBackwards<W>(s + count);
            xv = -detail::PerComplexBackwards<W>(s + 2 * count);
            zv = detail::PerComplexBackwards<W>(s + 3 * count);
        } else {
            sv = detail::PerComplex<W>(s);
            dv = detail::PerComplex<W>(s + count);
            xv = detail::PerComplex<W>(s + 2 * count);
            zv = detail::PerComplex<W>(s + 3 * count);
        }
        const W ix = xv * detail::RealSign<W>();  // (-X, X): i X with SwapParts
        const W av = detail::Load<W>(a + 2 * k);
        const W bv = detail::Load<W>(b + 2 * k);
        detail::Store(a + 2 * k, sv * av + (dv * bv + ix * detail::SwapParts(bv)));
        detail::Store(b + 2 * k, sv * bv + (dv * av - ix * detail::SwapParts(av)));
        detail::Store(q + 2 * k, zv * detail::Load<W>(q + 2 * k));
    }

    // The kernel on k in [begin, end) of one class.
    template <class V, bool kUpper>
    VELMORIN_INLINE static void KernelRange(int begin, int end, int mirror, double* a, double* b,
                                            double* q, const double* kernel, int count) {
        constexpr int step = detail::kLanes<V> / 2;
        int k = begin;
        for (; k + step <= end; k += step)
            KernelAt<V, kUpper>(k, mirror, a, b, q, kernel, count);
        for (; k < end; ++k)
            KernelAt<V2, kUpper>(k, mirror, a, b, q, kernel, count);
    }

    // A column of the spectra along y (a value every `pitch` doubles from
    // `from`, times `sign` per complex) into the column's two classes: the
    // values and the values times w^iy.
    template <class V>
    VELMORIN_INLINE static void Gather(const double* from, std::size_t pitch, V sign, int ny,
                                       const double* tw, std::size_t t, double* even, double* odd) {
        constexpr int step = detail::kLanes<V> / 2;
        int iy = 0;
        for (; iy + step <= ny; iy += step) {
            V v;
            if constexpr (step == 1) {
                v = detail::Load<V>(from + iy * pitch);
            } else {
                const V2 a = detail::Load<V2>(from + iy * pitch);
                const V2 b = detail::Load<V2>(from + (iy + 1) * pitch);
                v = __builtin_shufflevector(a, b, 0, 1, 2, 3);
            }
            v *= sign;
            detail::Store(even + 2 * iy, v);
            detail::Store(odd + 2 * iy, Twiddled(v, tw + 2 * iy, tw + t + 2 * iy));
        }
        for (; iy < ny; ++iy) {
            const V2 v =
                detail::Load<V2>(from + iy * pitch) * __builtin_shufflevector(sign, sign, 0, 1);
            detail::Store(even + 2 * iy, v);
            detail::Store(odd + 2 * iy, Twiddled(v, tw + 2 * iy, tw + t + 2 * iy));
        }
    }

    // The two classes combined again, even + w^-iy odd, times `sign`, into
    // the column of the spectra.
    template <class V>
    VELMORIN_INLINE static void Scatter(const double* even, const double* odd, int ny,
                                        const double* tw, std::size_t t, V sign, double* to,
                                        std::size_t pitch) {
        constexpr int step = detail::kLanes<V> / 2;
        const double* re = tw + 2 * t;
        const double* im = tw + 3 * t;
        int iy = 0;
        for (; iy + step <= ny; iy += step) {
            const V v = (detail::Load<V>(even + 2 * iy) +
                         Twiddled(detail::Load<V>(odd + 2 * iy), re + 2 * iy, im + 2 * iy)) *
                        sign;
            if constexpr (step == 1) {
                detail::Store(to + iy * pitch, v);
            } else {
                detail::Store(to + iy * pitch, V2{v[0], v[1]});
                detail::Store(to + (iy + 1) * pitch, V2{v[2], v[3]});
            }
        }
        for (; iy < ny; ++iy) {
            detail::Store(to + iy * pitch,
                          (detail::Load<V2>(even + 2 * iy) +
                           Twiddled(detail::Load<V2>(odd + 2 * iy), re + 2 * iy, im + 2 * iy)) *
                              __builtin_shufflevector(sign, sign, 0, 1));
        }
    }

    // 2. A block of columns kx along y. Slot c (Z at c < w, the mirror's
    // conjugate at w + b, Mz at 2 w + b) is gathered into column c (its even
    // class) and 3 w + c (its odd class, times w^iy), transformed, the
    // kernel, transformed back, combined into the rows again.
    template <class V>
    VELMORIN_INLINE static void Columns(Demag& d, int block, Scratch& s) {
        const DemagKernel& kernel = *d.kernel_;
        const int ny = d.mesh_.ny, hy = d.hy_, px = d.px_;
        const int j0 = block * d.block_;
        const int width = Width(d, block);
        const int slots = 3 * width;
        const bool tail = width != d.block_;
        const std::size_t cs = 2 * d.col_stride_;  // doubles a column
        const std::size_t zp = 2 * d.z_stride_, qp = 2 * d.q_stride_;
        double* in = &s.columns[0][0];
        double* sp = &s.spectra[0][0];
        const double* tw = d.twiddle_.data();
        const std::size_t t = 2 * static_cast<std::size_t>(ny);  // doubles a twiddle table
        const V one = detail::Splat<V>(1.0);
        const V conj = detail::ImaginarySign<V>();
        double* z = ZRow(d, 0);
        double* q = QRow(d, 0);
        for (int b = 0; b < width; ++b) {
            const int j = j0 + b, mj = j == 0 ? 0 : px - j;
            Gather(z + 2 * j, zp, one, ny, tw, t, Column(in, cs, b), Column(in, cs, slots + b));
            Gather(z + 2 * mj, zp, conj, ny, tw, t, Column(in, cs, width + b),
                   Column(in, cs, slots + width + b));
            Gather(q + 2 * j, qp, one, ny, tw, t, Column(in, cs, 2 * width + b),
                   Column(in, cs, slots + 2 * width + b));
        }
        if (hy > ny) {
            // The padding of every column is 0 (the transform back wrote it).
            for (int c = 0; c < 2 * slots; ++c)
                std::memset(Column(in, cs, c) + 2 * ny, 0, sizeof(double) * 2 * (hy - ny));
        }
        fftw_execute_dft(tail ? d.forward_y_tail_.get() : d.forward_y_.get(), s.columns.get(),
                         s.spectra.get());
        for (int b = 0; b < width; ++b) {
            const int j = j0 + b;
            double* a_even = Column(sp, cs, b);
            double* b_even = Column(sp, cs, width + b);
            double* q_even = Column(sp, cs, 2 * width + b);
            double* a_odd = Column(sp, cs, slots + b);
            double* b_odd = Column(sp, cs, slots + width + b);
            double* q_odd = Column(sp, cs, slots + 2 * width + b);
            // Even class: K(2k) at k <= hy/2, K(py - 2k) = K(2(hy - k)) above.
            KernelRange<V, false>(0, kernel.even, 0, a_even, b_even, q_even, kernel.Even(j),
                                  kernel.even);
            KernelRange<V, true>(kernel.even, hy, hy, a_even, b_even, q_even, kernel.Even(j),
                                 kernel.even);
            // Odd class: K(2k + 1) at k < (hy + 1)/2, K(2(hy - 1 - k) + 1) above.
            KernelRange<V, false>(0, kernel.odd, 0, a_odd, b_odd, q_odd, kernel.Odd(j), kernel.odd);
            KernelRange<V, true>(kernel.odd, hy, hy - 1, a_odd, b_odd, q_odd, kernel.Odd(j),
                                 kernel.odd);
        }
        fftw_execute_dft(tail ? d.back_y_tail_.get() : d.back_y_.get(), s.spectra.get(),
                         s.columns.get());
        for (int b = 0; b < width; ++b) {
            const int j = j0 + b, mj = j == 0 ? 0 : px - j;
            Scatter(Column(in, cs, b), Column(in, cs, slots + b), ny, tw, t, one, z + 2 * j, zp);
            // Column 0 and px/2 are their own mirrors.
            if (mj != j) {
                Scatter(Column(in, cs, width + b), Column(in, cs, slots + width + b), ny, tw, t,
                        conj, z + 2 * mj, zp);
            }
            Scatter(Column(in, cs, 2 * width + b), Column(in, cs, slots + 2 * width + b), ny, tw, t,
                    one, q + 2 * j, qp);
        }
    }

    // 3. Rows r0 and r0 + 1 back along x into h (overwritten or added to),
    // with the rows' energy sums.
    template <class V>
    VELMORIN_INLINE static void BackRows(Demag& d, int pair, const VectorField& m,
                                         std::span<const double> ms, VectorField& h, Mode mode,
                                         bool energy, Scratch& s) {
        const int nx = d.mesh_.nx, ny = d.mesh_.ny, px = d.px_;
        const int r0 = 2 * pair, r1 = std::min(r0 + 1, ny - 1);
        const bool second = r1 != r0;
        // Q^(kx) = Hz_a^(kx) + i Hz_b^(kx), each Hermitian in kx: kx <= px/2
        // from the rows, the rest by symmetry.
        double* q = &s.x_q[0][0];
        const double* qa = QRow(d, r0);
        const double* qb = QRow(d, r1);
        const V zero = detail::Splat<V>(0.0);
        constexpr int step = detail::kLanes<V> / 2;
        int j = 0;
        for (; j + step <= d.kx_half_; j += step) {
            const V av = detail::Load<V>(qa + 2 * j);
            const V bv = second ? detail::Load<V>(qb + 2 * j) : zero;
            // a + i b = (ar - bi, ai + br)
            detail::Store(q + 2 * j, av + detail::SwapParts(bv) * detail::RealSign<V>());
            // conj a + i conj b = (ar + bi, br - ai) at the mirrors
            const V mirror = av * detail::ImaginarySign<V>() + detail::SwapParts(bv);
            for (int c = 0; c < step; ++c) {
                const int k = j + c;
                if (k != 0 && 2 * k != px) {
                    detail::Store(q + 2 * (px - k), V2{mirror[2 * c], mirror[2 * c + 1]});
                }
            }
        }
        for (; j < d.kx_half_; ++j) {
            const V2 av = detail::Load<V2>(qa + 2 * j);
            const V2 bv = second ? detail::Load<V2>(qb + 2 * j) : V2{0, 0};
            detail::Store(q + 2 * j, av + detail::SwapParts(bv) * detail::RealSign<V2>());
            if (j != 0 && 2 * j != px) {
                detail::Store(q + 2 * (px - j),
                              av * detail::ImaginarySign<V2>() + detail::SwapParts(bv));
            }
        }
        fftw_execute_dft(d.back_x_.get(), s.x_q.get(), s.x_hz.get());
        const double* hz = &s.x_hz[0][0];
        const double* out = &s.x_out[0][0];
        for (int r = r0; r <= r1; ++r) {
            fftw_execute_dft(d.back_x_.get(), reinterpret_cast<fftw_complex*>(ZRow(d, r)),
                             s.x_out.get());
            const double* hzr = hz + (r == r0 ? 0 : 1);
            const std::size_t row = static_cast<std::size_t>(r) * nx;
            if (mode == Mode::kAdd) {
                AddRow(nx, out, hzr, h.x.data() + row, h.y.data() + row, h.z.data() + row);
            } else {
                SetRow(nx, out, hzr, h.x.data() + row, h.y.data() + row, h.z.data() + row);
            }
            if (!energy) continue;
            d.row_energy_[static_cast<std::size_t>(r)] =
                RowEnergy(nx, ms.data() + row, m.x.data() + row, m.y.data() + row, m.z.data() + row,
                          out, hzr);
        }
    }

    // Each pass compiled for both register types; the team's tasks call
    // them (a lambda does not take the target of the function around it).
    VELMORIN_AVX2 static void ForwardRowsAvx2(Demag& d, int pair, const VectorField& m,
                                              std::span<const double> ms, Scratch& s) {
        ForwardRows<V4>(d, pair, m, ms, s);
    }
    static void ForwardRowsSse2(Demag& d, int pair, const VectorField& m,
                                std::span<const double> ms, Scratch& s) {
        ForwardRows<V2>(d, pair, m, ms, s);
    }
    VELMORIN_AVX2 static void ColumnsAvx2(Demag& d, int block, Scratch& s) {
        Columns<V4>(d, block, s);
    }
    static void ColumnsSse2(Demag& d, int block, Scratch& s) { Columns<V2>(d, block, s); }
    VELMORIN_AVX2 static void BackRowsAvx2(Demag& d, int pair, const VectorField& m,
                                           std::span<const double> ms, VectorField& h, Mode mode,
                                           bool energy, Scratch& s) {
        BackRows<V4>(d, pair, m, ms, h, mode, energy, s);
    }
    static void BackRowsSse2(Demag& d, int pair, const VectorField& m, std::span<const double> ms,
                             VectorField& h, Mode mode, bool energy, Scratch& s) {
        BackRows<V2>(d, pair, m, ms, h, mode, energy, s);
    }
};

Demag::Demag(const Mesh& mesh, detail::ThreadTeam& team)
    : mesh_(mesh), team_(team), kernel_(DemagKernel::Of(mesh, team)) {
    px_ = kernel_->px;
    py_ = kernel_->py;
    hy_ = kernel_->hy;
    kx_half_ = kernel_->kx_half;
    col_stride_ = PaddedStride(static_cast<std::size_t>(hy_));
    block_ = BlockWidth(col_stride_);
    blocks_ = (kx_half_ + block_ - 1) / block_;
    group_ = (kColumnsATask + block_ - 1) / block_;
    const int tail = kx_half_ - (blocks_ - 1) * block_;

    const int ny = mesh_.ny;
    // w^iy = exp(-2 pi i iy / py) in extended precision, rounded once; as
    // tables for Twiddled(): (wr, wr) and (-wi, wi) per row, and of w^-iy.
    const std::size_t t = 2 * static_cast<std::size_t>(ny);
    twiddle_.resize(4 * t);
    for (int iy = 0; iy < ny; ++iy) {
        const long double angle = -2 * 3.14159265358979323846264338327950288L * iy / py_;
        const double wr = static_cast<double>(std::cos(angle));
        const double wi = static_cast<double>(std::sin(angle));
        double* at = twiddle_.data() + 2 * static_cast<std::size_t>(iy);
        at[0] = at[1] = wr;
        at[t] = -wi;
        at[t + 1] = wi;
        at[2 * t] = at[2 * t + 1] = wr;
        at[3 * t] = wi;
        at[3 * t + 1] = -wi;
    }
    const std::size_t rows = static_cast<std::size_t>(ny);
    z_stride_ = PaddedStride(static_cast<std::size_t>(px_));
    q_stride_ = PaddedStride(static_cast<std::size_t>(kx_half_));
    z_ = detail::AllocateComplex(rows * z_stride_);
    q_ = detail::AllocateComplex(rows * q_stride_);
    scratch_.resize(static_cast<std::size_t>(team_.Size()));
    const std::size_t columns = 6 * static_cast<std::size_t>(block_) * col_stride_;
    for (Scratch& s : scratch_) {
        for (detail::ComplexBuffer* b : {&s.x_in, &s.x_out, &s.x_q, &s.x_hz})
            *b = detail::AllocateComplex(static_cast<std::size_t>(px_));
        s.columns = detail::AllocateComplex(columns);
        s.spectra = detail::AllocateComplex(columns);
        // Padding stays 0 along x: only the film's values are written there.
        std::memset(s.x_in.get(), 0, sizeof(fftw_complex) * px_);
        std::memset(s.columns.get(), 0, sizeof(fftw_complex) * columns);
    }
    Scratch& s = scratch_[0];
    // Out of place: FFTW's in-place plans of these sizes take a buffer from
    // the heap at every transform.
    forward_x_ = detail::PlanComplex(px_, s.x_in.get(), s.x_out.get(), FFTW_FORWARD);
    back_x_ = detail::PlanComplex(px_, s.x_q.get(), s.x_out.get(), FFTW_BACKWARD);
    forward_y_ = detail::PlanComplexColumns(hy_, 6 * block_, col_stride_, s.columns.get(),
                                            s.spectra.get(), FFTW_FORWARD);
    back_y_ = detail::PlanComplexColumns(hy_, 6 * block_, col_stride_, s.spectra.get(),
                                         s.columns.get(), FFTW_BACKWARD);
    if (tail != block_) {
        forward_y_tail_ = detail::PlanComplexColumns(hy_, 6 * tail, col_stride_, s.columns.get(),
                                                     s.spectra.get(), FFTW_FORWARD);
        back_y_tail_ = detail::PlanComplexColumns(hy_, 6 * tail, col_stride_, s.spectra.get(),
                                                  s.columns.get(), FFTW_BACKWARD);
    }
    row_energy_.resize(rows);
}

std::size_t Demag::Bytes(const Mesh& mesh, int threads) {
    const std::size_t px = PaddedXOf(mesh.nx), py = PaddedYOf(mesh.ny);
    const std::size_t hy = py / 2;
    const std::size_t c = sizeof(fftw_complex);
    const std::size_t kernel = DemagKernel::Bytes(mesh);
    const std::size_t col_stride = PaddedStride(hy);
    const std::size_t block = static_cast<std::size_t>(BlockWidth(col_stride));
    const std::size_t spectra = mesh.ny * (PaddedStride(px) + PaddedStride(px / 2 + 1)) * c;
    const std::size_t scratch = threads * (4 * px + 2 * 6 * block * col_stride) * c;
    // While the kernel is made: the tensor on a quarter of the offsets, one
    // padded component and its transform, the four transformed components.
    const std::size_t setup = 4 * mesh.Cells() * sizeof(double) + px * py * sizeof(double) +
                              py * (px / 2 + 1) * c +
                              4 * (px / 2 + 1) * (py / 2 + 1) * sizeof(double);
    return std::max(kernel + spectra + scratch, kernel + setup);
}

void Demag::Field(const VectorField& m, std::span<const double> ms, VectorField& h) {
    Run(m, ms, h, Mode::kOverwrite, false, nullptr);
}

double Demag::AddField(const VectorField& m, std::span<const double> ms, VectorField& h,
                       bool energy, const RowWork* others) {
    return Run(m, ms, h, Mode::kAdd, energy, others);
}

double Demag::Run(const VectorField& m, std::span<const double> ms, VectorField& h, Mode mode,
                  bool energy, const RowWork* others) {
    const bool avx2 = detail::UseAvx2();
    const int ny = mesh_.ny;
    const int pairs = (ny + 1) / 2;
    detail::ForEach(team_, pairs, [&](int pair, int w) {
        if (others) {
            (*others)(2 * pair);
            if (2 * pair + 1 < ny) (*others)(2 * pair + 1);
        }
        Scratch& s = scratch_[static_cast<std::size_t>(w)];
        avx2 ? DemagPasses::ForwardRowsAvx2(*this, pair, m, ms, s)
             : DemagPasses::ForwardRowsSse2(*this, pair, m, ms, s);
    });
    const int groups = (blocks_ + group_ - 1) / group_;
    detail::ForEach(team_, groups, [&](int g, int w) {
        Scratch& s = scratch_[static_cast<std::size_t>(w)];
        const int end = std::min(blocks_, (g + 1) * group_);
        for (int block = g * group_; block < end; ++block) {
            avx2 ? DemagPasses::ColumnsAvx2(*this, block, s)
                 : DemagPasses::ColumnsSse2(*this, block, s);
        }
    });
    detail::ForEach(team_, pairs, [&](int pair, int w) {
        Scratch& s = scratch_[static_cast<std::size_t>(w)];
        avx2 ? DemagPasses::BackRowsAvx2(*this, pair, m, ms, h, mode, energy, s)
             : DemagPasses::BackRowsSse2(*this, pair, m, ms, h, mode, energy, s);
    });
    if (!energy) return 0;
    double sum = 0;
    for (const double e : row_energy_)
        sum += e;
    return -0.5 * kMu0 * mesh_.CellVolume() * sum;
}

}  // namespace velmorin::magnetics
