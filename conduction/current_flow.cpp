#include "conduction/current_flow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "conduction/flow_multigrid.h"
#include "conduction/huge_pages.h"
#include "conduction/r2r.h"
#include "support/thread_team.h"

namespace velmorin {
namespace {

// Couplings of a cell's element matrix: k_ab for its corners 0 (i, j), 1
// (i, j+1), 2 (i+1, j+1), 3 (i+1, j), a < b (the matrix is symmetric and its
// rows sum to 0, so these six are all of it). The bilinear element of a
// tensor [[sxx, sxy], [sxy, syy]] on a cell hx x hy is t sxx hy / (6 hx) Px +
// t syy hx / (6 hy) Py + t sxy / 2 Pc (Px, Py, Pc the exact integrals of the
// shape functions' gradients), which gives, with ax, ay, ac those three
// factors,
//     k01 = k23 = ay - 2 ax,  k03 = k12 = ax - 2 ay,
//     k02 = -ax - ay - ac,    k13 = -ax - ay + ac.
// A cell split along a diagonal into two linear triangles (its edge runs
// along a stripe's) adds each triangle's t A G^T S G, G the gradients of its
// corners' barycentric coordinates, A its area.
struct Couplings {
    double k01 = 0, k02 = 0, k03 = 0, k12 = 0, k13 = 0, k23 = 0;
};

Couplings BilinearCouplings(const CellConductivity& s, double fx, double fy, double fc) {
    const double ax = fx * s.xx;
    const double ay = fy * s.yy;
    const double ac = fc * s.xy;
    const double x = ay - 2 * ax;
    const double y = ax - 2 * ay;
    return {.k01 = x, .k02 = -ax - ay - ac, .k03 = y, .k12 = y, .k13 = -ax - ay + ac, .k23 = x};
}

// The gradients of the corners' barycentric coordinates of the triangles of
// a split cell (corners as above, cell hx x hy): rising, the diagonal from
// corner 0 to 2, triangles (0, 1, 2) and (0, 2, 3); falling, from 1 to 3,
// triangles (0, 1, 3) and (1, 2, 3).
struct Triangle {
    int corner[3];
    double gx[3], gy[3];  // times 1 / hx and 1 / hy
};
constexpr Triangle kRising[2] = {{{0, 1, 2}, {-1, 1, 0}, {0, -1, 1}},
                                 {{0, 2, 3}, {0, 1, -1}, {-1, 0, 1}}};
constexpr Triangle kFalling[2] = {{{0, 1, 3}, {-1, 1, 0}, {-1, 0, 1}},
                                  {{1, 2, 3}, {0, 1, -1}, {-1, 1, 0}}};

void AddTriangle(const Triangle& tri, const CellConductivity& s, double hx, double hy, double t,
                 Couplings& k) {
    const double area = hx * hy / 2;
    double* slot[4][4] = {{nullptr, &k.k01, &k.k02, &k.k03},
                          {&k.k01, nullptr, &k.k12, &k.k13},
                          {&k.k02, &k.k12, nullptr, &k.k23},
                          {&k.k03, &k.k13, &k.k23, nullptr}};
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const double ax = tri.gx[a] / hx, ay = tri.gy[a] / hy;
            const double bx = tri.gx[b] / hx, by = tri.gy[b] / hy;
            *slot[tri.corner[a]][tri.corner[b]] +=
                t * area * (ax * (s.xx * bx + s.xy * by) + ay * (s.xy * bx + s.yy * by));
        }
    }
}

Couplings SplitCouplings(const SplitCell& split, double hx, double hy, double t) {
    const Triangle* tri = split.rising ? kRising : kFalling;
    Couplings k;
    AddTriangle(tri[0], split.first, hx, hy, t, k);
    AddTriangle(tri[1], split.second, hx, hy, t, k);
    return k;
}

// Grids of nodes as the solver keeps them: rows padded with a row of zeros
// above and below, each row `stride` values (a multiple of 8, so that every
// row starts on a 64-byte line), node (i, j) at (i + 1) stride + j + kLead.
// The first unknown of a row (j = 1) lies 4 values past the row's start,
// aligned as FFTW's vector code wants it. The contact columns and the
// padding hold 0 in every vector the operator multiplies, so the product
// needs no test at the edges.
constexpr std::size_t kLead = 3;

// The unknown columns the preconditioner's transform along x runs over: the
// mesh's own where its cells along x transform fast (or are few), else as
// many more as make a fast length (the padded preconditioner below).
int TransformColumns(const Mesh& mesh) {
    const int cells = mesh.cols - 1;
    if (cells <= detail::kSmallTransformCells || detail::FastTransformCells(cells))
        return mesh.cols - 2;
    return detail::PaddedTransformCells(cells) - 1;
}

// A row holds the contact columns and the padded transform's columns.
std::size_t StrideOf(const Mesh& mesh) {
    const std::size_t values = std::max(static_cast<std::size_t>(mesh.cols),
                                        static_cast<std::size_t>(TransformColumns(mesh)) + 2);
    return (values + kLead + 7) / 8 * 8;
}

// Tasks: blocks of kBlockRows node rows (the operator, the vector updates,
// the transforms along x) or of kBlockCols unknown columns (the tridiagonal
// solves along y). The blocks depend on the mesh alone, so the partial sums
// of a step, added in block order, are the same bits on any number of threads.
constexpr int kBlockRows = 8;
constexpr int kBlockCols = 256;
// Modes a task of the padded preconditioner's correction solves for (its
// scratch: this many values a row).
constexpr int kFixCols = 32;

// Partial sums a task leaves: up to five.
constexpr std::size_t kSlots = 5;

// Above this ratio of the largest to the smallest trace of the conducting
// cells' tensors (or with cells that do not conduct, or where the transform
// along x would be slow), the solve is preconditioned by multigrid: the
// film's anisotropy stays far below it, shorting stripes (K = 10 by
// default) far above.
constexpr double kStrongContrast = 2;

// A grid of doubles in that layout, zero everywhere at first.
class Grid {
  public:
    explicit Grid(std::size_t size) : array_(size) { std::fill_n(array_.data(), size, 0.0); }
    double* data() { return array_.data(); }
    const double* data() const { return array_.data(); }

  private:
    detail::FftwArray array_;
};

// Four running sums in a fixed pattern: the same bits wherever it runs, and
// four times the speed of one sum.
double Dot(const double* a, const double* b, std::size_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < n; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

// The element matrices of one row of n cells times their corners' values:
// for cell j, corners 0 (vb[j]), 1 (vb[j+1]) on the row below and 2
// (vt[j+1]), 3 (vt[j]) on the row above, d_ab = v_b - v_a,
//     f0 =  k01 d01 + k02 d02 + k03 d03
//     f1 = -k01 d01 + k12 d12 + k13 d13
//     f2 = -k02 d02 - k12 d12 + k23 d23
//     f3 = -k03 d03 - k13 d13 - k23 d23
// (rows that sum to 0: each is the couplings times the differences).
__attribute__((target_clones("avx2", "default"))) void CellRowForces(
    const double* __restrict vb, const double* __restrict vt, const double* __restrict k01,
    const double* __restrict k02, const double* __restrict k03, const double* __restrict k12,
    const double* __restrict k13, const double* __restrict k23, double* __restrict f0,
    double* __restrict f1, double* __restrict f2, double* __restrict f3, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        const double v0 = vb[j], v1 = vb[j + 1], v2 = vt[j + 1], v3 = vt[j];
        const double a01 = k01[j] * (v1 - v0);
        const double a02 = k02[j] * (v2 - v0);
        const double a03 = k03[j] * (v3 - v0);
        const double a12 = k12[j] * (v2 - v1);
        const double a13 = k13[j] * (v3 - v1);
        const double a23 = k23[j] * (v3 - v2);
        f0[j] = (a01 + a02) + a03;
        f1[j] = (a12 + a13) - a01;
        f2[j] = a23 - (a02 + a12);
        f3[j] = -((a03 + a13) + a23);
    }
}

// out[k] = (f0[k] + f1[k - 1]) + (f3[k] + f2[k - 1]): what the cells around
// node k give it, f0 and f1 from the cells of its own row, f3 and f2 from
// those of the row before.
__attribute__((target_clones("avx2", "default"))) void CombineRow(const double* __restrict f0,
                                                                  const double* __restrict f1,
                                                                  const double* __restrict f3,
                                                                  const double* __restrict f2,
                                                                  double* __restrict out, int n) {
    for (int k = 0; k < n; ++k)
        out[k] = (f0[k] + f1[k]) + (f3[k] + f2[k]);
}

// The exact inverse of A0 = t (sx Kx (x) My + sy Mx (x) Ky) on the unknowns:
// the type-I sine transform S along x (RODFT00 of length nx = cols - 2, its
// own inverse up to 2 (nx + 1)) turns Kx and Mx into their eigenvalues
//     kx_p = (2 - 2 cos(pi p / (nx + 1))) / hx,
//     mx_p = hx (4 + 2 cos(pi p / (nx + 1))) / 6,      p = 1 .. nx,
// and leaves for each p the tridiagonal matrix T_p = t (sx kx_p My + sy mx_p
// Ky) along y (My = hy/6 tridiag(1, 4, 1) and Ky = 1/hy tridiag(-1, 2, -1),
// their first and last diagonal entries halved: the insulating edges), so
//     A0^-1 r = S T^-1 S r / (2 (nx + 1)).
// T_p is strictly diagonally dominant; its forward elimination keeps the
// inverse pivots w_q (per mode and row), its back substitution the constant
// off-diagonal e_p. Two transforms along x and a sweep down and up y: half
// the transforms of a transform along both sides, every pass in place.
//
// Padded. Where nx + 1 is a length FFTW transforms slowly (a large prime
// factor), the transform runs over N > nx columns, N + 1 a fast length: the
// same operator A_N on the element continued past its 0 V contact, whose
// first nx columns are A0's own. A0^-1 r is A_N^-1 [r; w] on them, w a source
// on column nx + 1 (the contact's) that holds the potential there at 0, so
// that the element's rows see their own Dirichlet edge:
//     u = A_N^-1 [r; 0],   u_b = u on column nx + 1 = sum_p 2 sigma_p u^_p,
//     G_b w = -u_b,        G_b = (2 / (N + 1)) sum_p sigma_p^2 T_p^-1,
// sigma_p = sin(pi p (nx + 1) / (N + 1)), and then u^_p += sigma_p T_p^-1 w /
// (N + 1) before the inverse transform. Every T_p has the cosine modes of
// the insulating edges as eigenvectors, v_q(i) = cos(pi q i / (rows - 1)),
// T_p v_q = tau_pq W v_q, W = diag(1/2, 1, .., 1, 1/2), tau_pq = t (sx kx_p
// my_q + sy mx_p ky_q), my_q = hy (4 + 2 cos phi_q) / 6, ky_q = (2 - 2 cos
// phi_q) / hy; with nu_q = v_q^T W v_q ((rows - 1) at the two ends, half of
// it inside) and C the type-I cosine transform (REDFT00, C = 2 V^T W),
//     w = -W C((C u_b) / (4 W D)),   D_q = nu_q (2 / (N + 1)) sum_p sigma_p^2 / tau_pq:
// two transforms of one column. The correction is one more sweep down and up
// y (on kFixCols modes at a time); the result is A0^-1 r as unpadded, up to
// rounding.
class XTransformInverse {
  public:
    XTransformInverse(const Mesh& mesh, double thickness, int modes, int threads)
        : rows_(mesh.rows),
          nx_(mesh.cols - 2),
          n_(modes),
          stride_(StrideOf(mesh)),
          thickness_(thickness),
          hx_(mesh.hx),
          hy_(mesh.hy),
          kx_(n_),
          mx_(n_),
          e_(n_),
          pivots_(static_cast<std::size_t>(rows_) * stride_) {
        for (int p = 1; p <= n_; ++p) {
            const double c = std::cos(std::numbers::pi * p / (n_ + 1));
            kx_[p - 1] = (2 - 2 * c) / mesh.hx;
            mx_[p - 1] = mesh.hx * (4 + 2 * c) / 6;
        }
        const int dist = static_cast<int>(stride_);
        full_ = detail::R2rRowsPlan::For(n_, kBlockRows, dist, FFTW_RODFT00, true);
        full_from_ = detail::R2rRowsPlan::For(n_, kBlockRows, dist, FFTW_RODFT00, false);
        const int last = rows_ % kBlockRows;
        if (last != 0) {
            last_ = detail::R2rRowsPlan::For(n_, last, dist, FFTW_RODFT00, true);
            last_from_ = detail::R2rRowsPlan::For(n_, last, dist, FFTW_RODFT00, false);
        }
        if (Padded()) {
            sigma_.resize(n_);
            for (int p = 1; p <= n_; ++p)
                sigma_[p - 1] = std::sin(std::numbers::pi * p * (nx_ + 1) / (n_ + 1));
            cos_.resize(rows_);
            for (int q = 0; q < rows_; ++q)
                cos_[q] = std::cos(std::numbers::pi * q / (rows_ - 1));
            const std::size_t per_block = static_cast<std::size_t>(ColBlocks()) * rows_;
            capacitance_parts_.assign(per_block, 0.0);
            edge_parts_.assign(per_block, 0.0);
            capacitance_.assign(rows_, 0.0);
            source_ = std::make_unique<detail::FftwArray>(rows_);
            cosine_ = detail::R2rRowsPlan::For(rows_, 1, rows_, FFTW_REDFT00, true);
            fix_.assign(static_cast<std::size_t>(threads) * rows_ * kFixCols, 0.0);
        }
    }

    int RowBlocks() const { return (rows_ + kBlockRows - 1) / kBlockRows; }
    int ColBlocks() const { return (n_ + kBlockCols - 1) / kBlockCols; }
    int FixBlocks() const { return (n_ + kFixCols - 1) / kFixCols; }
    bool Padded() const { return n_ > nx_; }

    // The tensor the preconditioner inverts exactly: the pivots of every
    // mode's elimination, for the columns of block `block` (padded, their
    // part of D too).
    void SetConductivity(double sx, double sy, int block) {
        const int p0 = block * kBlockCols;
        const int p1 = std::min(n_, p0 + kBlockCols);
        const double t = thickness_;
        for (int p = p0; p < p1; ++p) {
            const double mass = t * sx * kx_[p] * hy_ / 6;  // times My's stencil
            const double stiff = t * sy * mx_[p] / hy_;     // times Ky's stencil
            const double e = mass - stiff;
            const double inner = 4 * mass + 2 * stiff;
            const double end = 2 * mass + stiff;
            e_[p] = e;
            double upper = 0;  // e w of the row before
            for (int q = 0; q < rows_; ++q) {
                const double d = (q == 0 || q == rows_ - 1) ? end : inner;
                const double w = 1 / (d - e * upper);
                pivots_[static_cast<std::size_t>(q) * stride_ + p] = w;
                upper = e * w;
            }
        }
        if (!Padded()) return;
        // tau_pq = mass (4 + 2 cos phi_q) + stiff (2 - 2 cos phi_q).
        double* part = capacitance_parts_.data() + static_cast<std::size_t>(block) * rows_;
        for (int q = 0; q < rows_; ++q) {
            const double c = cos_[q];
            double sum = 0;
            for (int p = p0; p < p1; ++p) {
                const double mass = t * sx * kx_[p] * hy_ / 6;
                const double stiff = t * sy * mx_[p] / hy_;
                const double tau = mass * (4 + 2 * c) + stiff * (2 - 2 * c);
                sum += sigma_[p] * sigma_[p] / tau;
            }
            part[q] = sum;
        }
    }

    // After SetConductivity of every block: D_q, the blocks' parts in order.
    void SumCapacitance() {
        if (!Padded()) return;
        const int blocks = ColBlocks();
        for (int q = 0; q < rows_; ++q) {
            double sum = 0;
            for (int b = 0; b < blocks; ++b)
                sum += capacitance_parts_[static_cast<std::size_t>(b) * rows_ + q];
            const double nu = (q == 0 || q == rows_ - 1) ? rows_ - 1 : 0.5 * (rows_ - 1);
            capacitance_[q] = nu * 2 / (n_ + 1) * sum;
        }
    }

    // out = S r along x for the rows of block `block` (r, out in the solver's
    // layout; out may be r).
    void TransformRows(const double* r, double* out, int block) const {
        const std::size_t at = (static_cast<std::size_t>(block) * kBlockRows + 1) * stride_ + 4;
        const bool last = (block + 1) * kBlockRows > rows_;
        const detail::R2rRowsPlan& plan =
            r == out ? (last ? *last_ : *full_) : (last ? *last_from_ : *full_from_);
        plan.Execute(r + at, out + at);
    }

    // z = T^-1 z / (2 (N + 1)) in place, for the modes of block `block`
    // (padded, with that block's part of u_b on every row).
    void SolveColumns(double* z, int block) {
        const int p0 = block * kBlockCols;
        const int n = std::min(n_, p0 + kBlockCols) - p0;
        const double scale = 1 / (2.0 * (n_ + 1));
        const double* e = e_.data() + p0;
        double* const first = z + stride_ + 4 + p0;
        const double* const w0 = pivots_.data() + p0;
        {
            for (int p = 0; p < n; ++p)
                first[p] = scale * first[p] * w0[p];
        }
        for (int q = 1; q < rows_; ++q) {
            double* row = first + static_cast<std::size_t>(q) * stride_;
            const double* above = row - stride_;
            const double* w = w0 + static_cast<std::size_t>(q) * stride_;
            for (int p = 0; p < n; ++p)
                row[p] = (scale * row[p] - e[p] * above[p]) * w[p];
        }
        for (int q = rows_ - 2; q >= 0; --q) {
            double* row = first + static_cast<std::size_t>(q) * stride_;
            const double* below = row + stride_;
            const double* w = w0 + static_cast<std::size_t>(q) * stride_;
            for (int p = 0; p < n; ++p)
                row[p] -= e[p] * w[p] * below[p];
        }
        if (!Padded()) return;
        double* part = edge_parts_.data() + static_cast<std::size_t>(block) * rows_;
        const double* sigma = sigma_.data() + p0;
        for (int q = 0; q < rows_; ++q)
            part[q] = Dot(sigma, first + static_cast<std::size_t>(q) * stride_,
                          static_cast<std::size_t>(n));
    }

    // Padded, after SolveColumns of every block: the source w on the
    // contact's column that holds its potential at 0.
    void FindSource() {
        if (!Padded()) return;
        const int blocks = ColBlocks();
        double* c = source_->data();
        for (int q = 0; q < rows_; ++q) {
            double sum = 0;
            for (int b = 0; b < blocks; ++b)
                sum += edge_parts_[static_cast<std::size_t>(b) * rows_ + q];
            c[q] = 2 * sum;  // u_b
        }
        cosine_->Execute(c, c);
        for (int q = 0; q < rows_; ++q) {
            const double weight = (q == 0 || q == rows_ - 1) ? 0.5 : 1.0;
            c[q] /= 4 * weight * capacitance_[q];
        }
        cosine_->Execute(c, c);
        for (int q = 0; q < rows_; ++q) {
            const double weight = (q == 0 || q == rows_ - 1) ? 0.5 : 1.0;
            c[q] *= -weight;
        }
    }

    // Padded: z^_p += sigma_p T_p^-1 w / (N + 1) for the modes of block
    // `block` of kFixCols, with the scratch of thread `worker`.
    void Correct(double* z, int block, int worker) {
        const int p0 = block * kFixCols;
        const int n = std::min(n_, p0 + kFixCols) - p0;
        double* y = fix_.data() + static_cast<std::size_t>(worker) * rows_ * kFixCols;
        const double* e = e_.data() + p0;
        const double* w = source_->data();
        double g[kFixCols];
        for (int p = 0; p < n; ++p)
            g[p] = sigma_[p0 + p] / (n_ + 1);
        const double* const w0 = pivots_.data() + p0;
        for (int p = 0; p < n; ++p)
            y[p] = g[p] * w[0] * w0[p];
        for (int q = 1; q < rows_; ++q) {
            double* row = y + static_cast<std::size_t>(q) * kFixCols;
            const double* above = row - kFixCols;
            const double* piv = w0 + static_cast<std::size_t>(q) * stride_;
            for (int p = 0; p < n; ++p)
                row[p] = (g[p] * w[q] - e[p] * above[p]) * piv[p];
        }
        double* const first = z + stride_ + 4 + p0;
        {
            double* out = first + static_cast<std::size_t>(rows_ - 1) * stride_;
            const double* last = y + static_cast<std::size_t>(rows_ - 1) * kFixCols;
            for (int p = 0; p < n; ++p)
                out[p] += last[p];
        }
        for (int q = rows_ - 2; q >= 0; --q) {
            double* row = y + static_cast<std::size_t>(q) * kFixCols;
            const double* below = row + kFixCols;
            const double* piv = w0 + static_cast<std::size_t>(q) * stride_;
            double* out = first + static_cast<std::size_t>(q) * stride_;
            for (int p = 0; p < n; ++p) {
                row[p] -= e[p] * piv[p] * below[p];
                out[p] += row[p];
            }
        }
    }

  private:
    int rows_;
    int nx_;
    int n_;  // modes: nx_, or the padded transform's
    std::size_t stride_;
    double thickness_;
    double hx_;
    double hy_;
    std::vector<double> kx_, mx_, e_;
    std::vector<double> pivots_;  // w per row and mode, rows of stride_ values
    std::shared_ptr<const detail::R2rRowsPlan> full_, full_from_, last_, last_from_;
    // Padded only.
    std::vector<double> sigma_;                  // per mode
    std::vector<double> cos_;                    // cos phi_q per row
    std::vector<double> capacitance_parts_;      // per column block and row
    std::vector<double> capacitance_;            // D_q
    std::vector<double> edge_parts_;             // u_b's parts, per column block and row
    std::unique_ptr<detail::FftwArray> source_;  // u_b, then w
    std::shared_ptr<const detail::R2rRowsPlan> cosine_;
    std::vector<double> fix_;  // the correction's rows, kFixCols values each, per thread
};

// Union-find over the nodes: which nodes conducting cells join.
class Components {
  public:
    void Reset(std::size_t n) {
        parent_.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            parent_[k] = static_cast<int>(k);
    }
    int Find(int k) {
        while (parent_[k] != k) {
            parent_[k] = parent_[parent_[k]];
            k = parent_[k];
        }
        return k;
    }
    void Join(int a, int b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

  private:
    std::vector<int> parent_;
};

bool Conducts(const CellConductivity& s) {
    return s.xx != 0 || s.xy != 0 || s.yy != 0;
}

// The x-oriented system: the contacts are node columns 0 (1 V) and cols - 1
// (0 V); the grids as above.
struct FlowSystem {
    Mesh mesh;
    double thickness;
    int nx;  // unknown columns: node columns 1 .. cols - 2
    std::size_t stride;
    std::size_t size;  // (rows + 2) stride
    detail::ThreadTeam team;

    // Per cell (i, j), at the index of node (i, j) (so the rows of cells
    // above and below the mesh and the column after it hold 0): the
    // couplings of its element matrix.
    Grid k01, k02, k03, k12, k13, k23;
    std::vector<double> rhs;  // per row: minus the couplings of unknown (i, 1) to the 1 V contact
    Grid potential, residual, direction, product;  // product also holds the preconditioned residual
    Grid before;     // the potential of the solve before the last, once there is one
    int solved = 0;  // solves since the last reset
    // Whether an unknown is solved for (1), or left out (0: no conducting
    // cell joins it to the contacts); empty while every node is solved for.
    std::vector<unsigned char> free;
    std::vector<unsigned char> pattern;  // which cells conducted at the last check
    bool connected = true;
    Components components;
    XTransformInverse inverse;
    std::vector<double> partial;               // a sum per task
    mutable std::vector<double> scratch_rows;  // six rows for each thread of the team
    // Multigrid for strongly varying cells, built at the first solve that
    // needs it after a reset (or when the cells that conduct change).
    bool strong = false;
    // Whether the transforms along x are of a length FFTW does fast (no prime
    // factor above 13 in the cells along x): else multigrid, whose cost
    // follows the node count alone, preconditions every solve.
    bool smooth = true;
    std::shared_ptr<const detail::FlowMultigrid> multigrid;
    std::unique_ptr<detail::FlowMultigrid::Work> multigrid_work;
    bool kept = false;  // the multigrid was prepared for a curve: a reset keeps it

    FlowSystem(const Mesh& m, double t, int threads)
        : mesh(m),
          thickness(t),
          nx(m.cols - 2),
          stride(StrideOf(m)),
          size(static_cast<std::size_t>(m.rows + 2) * StrideOf(m)),
          team(threads),
          k01(size),
          k02(size),
          k03(size),
          k12(size),
          k13(size),
          k23(size),
          rhs(static_cast<std::size_t>(m.rows)),
          potential(size),
          residual(size),
          direction(size),
          product(size),
          before(size),
          inverse(m, t, TransformColumns(m), team.Size()),
          partial(static_cast<std::size_t>(std::max(RowBlocks(), inverse.ColBlocks())) * kSlots),
          scratch_rows(static_cast<std::size_t>(team.Size()) * 6 * stride, 0.0) {
        int cells = m.cols - 1;
        for (const int p : {2, 3, 5, 7, 11, 13}) {
            while (cells % p == 0)
                cells /= p;
        }
        smooth = cells == 1 || m.cols - 1 > detail::kSmallTransformCells;
        Reset();
    }

    int RowBlocks() const { return (mesh.rows + kBlockRows - 1) / kBlockRows; }
    std::size_t At(int i, int j) const {
        return static_cast<std::size_t>(i + 1) * stride + static_cast<std::size_t>(j) + kLead;
    }
    bool IsFree(std::size_t k) const { return free.empty() || free[k] != 0; }

    // Calls work(block, i0, i1, worker) for the node rows i0 .. i1 - 1 of
    // every block, on the team.
    template <typename Work>
    void EachRowBlock(Work work) {
        team.Run(RowBlocks(), [&](int block, int worker) {
            const int i0 = block * kBlockRows;
            work(block, i0, std::min(mesh.rows, i0 + kBlockRows), worker);
        });
    }

    // The sum of the first `blocks` partial sums of slot `slot`, in order.
    double Total(int blocks, int slot = 0) const {
        double sum = 0;
        for (int b = 0; b < blocks; ++b)
            sum += partial[static_cast<std::size_t>(b) * kSlots + slot];
        return sum;
    }

    void DropMultigrid() {
        multigrid_work.reset();
        multigrid.reset();
        kept = false;
    }

    void BuildMultigrid() {
        const double* couplings[6] = {k01.data(), k02.data(), k03.data(),
                                      k12.data(), k13.data(), k23.data()};
        multigrid = std::make_shared<const detail::FlowMultigrid>(
            mesh.rows, nx, stride, couplings, free.empty() ? nullptr : free.data(), team);
        multigrid_work = std::make_unique<detail::FlowMultigrid::Work>(*multigrid, team.Size());
    }

    // Back to the start of a curve: V linear between the contacts, and the
    // multigrid built afresh at the next strong solve (unless it was
    // prepared for the curve).
    void Restart() {
        if (!kept) DropMultigrid();
        Reset();
    }

    void Reset() {
        solved = 0;
        double* x = potential.data();
        for (int i = 0; i < mesh.rows; ++i) {
            for (int j = 1; j <= nx; ++j) {
                const std::size_t k = At(i, j);
                x[k] = IsFree(k) ? 1 - static_cast<double>(j) / (mesh.cols - 1) : 0;
            }
        }
    }

    double Potential(int i, int j) const {
        if (j == 0) return connected ? 1 : 0;
        if (j == mesh.cols - 1) return 0;
        return potential.data()[At(i, j)];
    }

    // Finds the unknowns that conducting cells join to both contacts, when
    // the cells that conduct differ from the last solve's.
    void FindFree(std::span<const CellConductivity> sigma) {
        const std::size_t cells = sigma.size();
        bool all = true;
        for (std::size_t c = 0; c < cells && all; ++c)
            all = Conducts(sigma[c]);
        if (all) {
            if (!free.empty()) {
                DropMultigrid();
                free.clear();
                pattern.clear();
                Reset();
            }
            connected = true;
            return;
        }
        bool same = pattern.size() == cells;
        for (std::size_t c = 0; c < cells && same; ++c)
            same = pattern[c] == (Conducts(sigma[c]) ? 1 : 0);
        if (same) return;
        pattern.resize(cells);
        for (std::size_t c = 0; c < cells; ++c)
            pattern[c] = Conducts(sigma[c]) ? 1 : 0;

        const int rows = mesh.rows;
        const int cols = mesh.cols;
        const int cell_cols = cols - 1;
        const auto node = [cols](int i, int j) { return i * cols + j; };
        components.Reset(mesh.Nodes());
        // A conducting cell joins its four corners; each contact is one
        // conductor, joining every node of it that touches a conducting cell.
        int first_a = -1;
        int first_b = -1;
        for (int i = 0; i + 1 < rows; ++i) {
            for (int j = 0; j < cell_cols; ++j) {
                if (pattern[static_cast<std::size_t>(i) * cell_cols + j] == 0) continue;
                const int corner = node(i, j);
                components.Join(corner, node(i, j + 1));
                components.Join(corner, node(i + 1, j));
                components.Join(corner, node(i + 1, j + 1));
                for (const int di : {0, 1}) {
                    if (j == 0) {
                        if (first_a < 0) first_a = node(i + di, 0);
                        components.Join(first_a, node(i + di, 0));
                    }
                    if (j == cell_cols - 1) {
                        if (first_b < 0) first_b = node(i + di, cols - 1);
                        components.Join(first_b, node(i + di, cols - 1));
                    }
                }
            }
        }
        connected =
            first_a >= 0 && first_b >= 0 && components.Find(first_a) == components.Find(first_b);
        DropMultigrid();
        free.assign(size, 0);
        if (connected) {
            const int root = components.Find(first_a);
            for (int i = 0; i < rows; ++i) {
                for (int j = 1; j <= nx; ++j)
                    free[At(i, j)] = components.Find(node(i, j)) == root ? 1 : 0;
            }
        }
        Reset();
    }

    // The cells' couplings and the right-hand side, row by row (split cells
    // from their triangles); the conducting cells' mean sxx and syy, and
    // whether they vary strongly.
    void Assemble(std::span<const CellConductivity> sigma, std::span<const SplitCell> split,
                  double& mean_xx, double& mean_yy) {
        const int rows = mesh.rows;
        const std::size_t cell_cols = static_cast<std::size_t>(mesh.cols - 1);
        const double fx = thickness * mesh.hy / (6 * mesh.hx);
        const double fy = thickness * mesh.hx / (6 * mesh.hy);
        const double fc = thickness / 2;
        EachRowBlock([&](int block, int i0, int i1, int) {
            double sum_xx = 0;
            double sum_yy = 0;
            double conducting = 0;
            double least = std::numeric_limits<double>::infinity();
            double most = 0;
            for (int i = i0; i < std::min(i1, rows - 1); ++i) {
                const CellConductivity* row =
                    sigma.data() + static_cast<std::size_t>(i) * cell_cols;
                const std::size_t at = At(i, 0);
                for (std::size_t j = 0; j < cell_cols; ++j) {
                    const Couplings k = BilinearCouplings(row[j], fx, fy, fc);
                    k01.data()[at + j] = k.k01;
                    k02.data()[at + j] = k.k02;
                    k03.data()[at + j] = k.k03;
                    k12.data()[at + j] = k.k12;
                    k13.data()[at + j] = k.k13;
                    k23.data()[at + j] = k.k23;
                    sum_xx += row[j].xx;
                    sum_yy += row[j].yy;
                    conducting += Conducts(row[j]) ? 1 : 0;
                }
                for (std::size_t j = 0; j < cell_cols; ++j) {
                    if (!Conducts(row[j])) continue;
                    const double trace = row[j].xx + row[j].yy;
                    least = std::min(least, trace);
                    most = std::max(most, trace);
                }
            }
            double* slot = partial.data() + static_cast<std::size_t>(block) * kSlots;
            slot[0] = sum_xx;
            slot[1] = sum_yy;
            slot[2] = conducting;
            slot[3] = least;
            slot[4] = most;
        });
        for (const SplitCell& cell : split) {
            const std::size_t at = At(static_cast<int>(cell.cell / cell_cols),
                                      static_cast<int>(cell.cell % cell_cols));
            const Couplings k = SplitCouplings(cell, mesh.hx, mesh.hy, thickness);
            k01.data()[at] = k.k01;
            k02.data()[at] = k.k02;
            k03.data()[at] = k.k03;
            k12.data()[at] = k.k12;
            k13.data()[at] = k.k13;
            k23.data()[at] = k.k23;
        }
        // The couplings of unknown (i, 1) to the contact's nodes at V = 1: it
        // is corner 1 of cell (i, 0) (its nodes (i, 0) and (i+1, 0) corners 0
        // and 3) and corner 2 of cell (i-1, 0) (corners 3 and 0).
        for (int i = 0; i < rows; ++i) {
            const std::size_t below = At(i, 0);
            const std::size_t above = At(i - 1, 0);
            const double b =
                (k01.data()[below] + k13.data()[below]) + (k23.data()[above] + k02.data()[above]);
            rhs[static_cast<std::size_t>(i)] = IsFree(At(i, 1)) ? -b : 0;
        }
        const int blocks = RowBlocks();
        const double n = Total(blocks, 2);
        mean_xx = Total(blocks, 0) / n;
        mean_yy = Total(blocks, 1) / n;
        double least = std::numeric_limits<double>::infinity();
        double most = 0;
        for (int b = 0; b < blocks; ++b) {
            least = std::min(least, partial[static_cast<std::size_t>(b) * kSlots + 3]);
            most = std::max(most, partial[static_cast<std::size_t>(b) * kSlots + 4]);
        }
        strong = !free.empty() || most > kStrongContrast * least || !smooth;
    }

    // out = A v on the unknowns of rows i0 .. i1 - 1 (v zero outside them),
    // cell row by cell row: each cell's element matrix times its corners'
    // values, added into the rows of its corners; returns the sum of v out
    // over them.
    double Multiply(const double* v, double* out, int i0, int i1, int worker) const {
        double* scratch = scratch_rows.data() + static_cast<std::size_t>(worker) * 6 * stride;
        double* to_low[2] = {scratch, scratch + stride};                    // f0, f1 of a cell row
        double* to_high[2] = {scratch + 2 * stride, scratch + 3 * stride};  // f3, f2
        double* before_high[2] = {scratch + 4 * stride, scratch + 5 * stride};
        const std::size_t cells = static_cast<std::size_t>(mesh.cols - 1);
        const auto forces = [&](int cell_row, double* const low[2], double* const high[2]) {
            const std::size_t at = At(cell_row, 0);
            CellRowForces(v + at, v + at + stride, k01.data() + at, k02.data() + at,
                          k03.data() + at, k12.data() + at, k13.data() + at, k23.data() + at,
                          low[0], low[1], high[1], high[0], cells);
        };
        forces(i0 - 1, to_low, before_high);  // only the part for row i0 is used
        double sum = 0;
        for (int i = i0; i < i1; ++i) {
            forces(i, to_low, to_high);
            const std::size_t first = At(i, 1);
            CombineRow(to_low[0] + 1, to_low[1], before_high[0] + 1, before_high[1], out + first,
                       nx);
            if (!free.empty()) {
                for (std::size_t k = first; k < first + static_cast<std::size_t>(nx); ++k) {
                    if (free[k] == 0) out[k] = 0;
                }
            }
            sum += Dot(v + first, out + first, static_cast<std::size_t>(nx));
            std::swap(to_high[0], before_high[0]);
            std::swap(to_high[1], before_high[1]);
        }
        return sum;
    }

    // The preconditioner's last pass on a block: the second transform, the
    // unknowns left out set to 0; returns the sum of r z over the block.
    double FinishPreconditioned(const double* r, double* z, int block, int i0, int i1) const {
        inverse.TransformRows(z, z, block);
        double sum = 0;
        const int columns = TransformColumns(mesh);
        for (int i = i0; i < i1; ++i) {
            const std::size_t first = At(i, 1);
            if (columns > nx) std::fill(z + At(i, nx + 1), z + At(i, columns + 1), 0.0);
            if (!free.empty()) {
                for (std::size_t k = first; k < first + static_cast<std::size_t>(nx); ++k) {
                    if (free[k] == 0) z[k] = 0;
                }
            }
            sum += Dot(r + first, z + first, static_cast<std::size_t>(nx));
        }
        return sum;
    }

    // The next solve starts from the last potential moved on by `ratio` times
    // its change since the one before (a linear extrapolation along a curve),
    // once two solves are there.
    void Predict(double ratio) {
        if (solved < 2) return;
        double* x = potential.data();
        double* y = before.data();
        EachRowBlock([&](int, int i0, int i1, int) {
            for (int i = i0; i < i1; ++i) {
                const std::size_t first = At(i, 1);
                for (std::size_t k = first; k < first + static_cast<std::size_t>(nx); ++k) {
                    const double next = x[k] + ratio * (x[k] - y[k]);
                    y[k] = x[k];
                    x[k] = next;
                }
            }
        });
        predicted = true;
    }
    bool predicted = false;

    // Preconditioned conjugate gradients from the current potential. The
    // step of every iteration runs on the team in five passes: the product
    // A p (and p.Ap), the update of x and r (and r.r) with the first
    // transform of the preconditioner, its tridiagonal solves, its second
    // transform (and r.z), and the new direction.
    void Solve(CurrentFlow& flow) {
        double* x = potential.data();
        double* r = residual.data();
        double* p = direction.data();
        double* q = product.data();
        const int blocks = RowBlocks();
        const int col_blocks = inverse.ColBlocks();
        const std::size_t n = static_cast<std::size_t>(nx);
        double* sums = partial.data();
        if (!predicted) {
            EachRowBlock([&](int, int i0, int i1, int) {
                for (int i = i0; i < i1; ++i) {
                    const std::size_t first = At(i, 1);
                    std::copy_n(x + first, n, before.data() + first);
                }
            });
        }
        predicted = false;
        ++solved;

        // r = b - A x, |b|^2, |r|^2, and the first transform of r.
        EachRowBlock([&](int block, int i0, int i1, int worker) {
            Multiply(x, q, i0, i1, worker);
            double bb = 0;
            double rr = 0;
            for (int i = i0; i < i1; ++i) {
                const std::size_t first = At(i, 1);
                for (std::size_t k = first; k < first + n; ++k)
                    r[k] = -q[k];
                r[first] += rhs[static_cast<std::size_t>(i)];
                bb += rhs[static_cast<std::size_t>(i)] * rhs[static_cast<std::size_t>(i)];
                rr += Dot(r + first, r + first, n);
            }
            if (!strong) inverse.TransformRows(r, q, block);
            sums[static_cast<std::size_t>(block) * kSlots] = bb;
            sums[static_cast<std::size_t>(block) * kSlots + 1] = rr;
        });
        const double rhs_norm2 = Total(blocks, 0);
        double residual_norm2 = Total(blocks, 1);
        flow.iterations = 0;
        if (rhs_norm2 == 0) {
            std::fill_n(x, size, 0.0);
            flow.relative_residual = 0;
            flow.converged = true;
            return;
        }
        const double threshold = std::max(kCurrentTolerance * kCurrentTolerance * rhs_norm2,
                                          std::numeric_limits<double>::min());
        if (residual_norm2 >= threshold) {
            if (strong && !multigrid) BuildMultigrid();
            const auto precondition_rest = [&] {
                if (strong) {
                    multigrid->Apply(r, q, *multigrid_work, team);
                    EachRowBlock([&](int block, int i0, int i1, int) {
                        double rz = 0;
                        for (int i = i0; i < i1; ++i) {
                            const std::size_t first = At(i, 1);
                            rz += Dot(r + first, q + first, n);
                        }
                        sums[static_cast<std::size_t>(block) * kSlots] = rz;
                    });
                    return Total(blocks);
                }
                team.Run(col_blocks, [&](int block, int) { inverse.SolveColumns(q, block); });
                if (inverse.Padded()) {
                    inverse.FindSource();
                    team.Run(inverse.FixBlocks(),
                             [&](int block, int worker) { inverse.Correct(q, block, worker); });
                }
                EachRowBlock([&](int block, int i0, int i1, int) {
                    sums[static_cast<std::size_t>(block) * kSlots] =
                        FinishPreconditioned(r, q, block, i0, i1);
                });
                return Total(blocks);
            };
            double rz = precondition_rest();
            EachRowBlock([&](int, int i0, int i1, int) {
                for (int i = i0; i < i1; ++i) {
                    const std::size_t first = At(i, 1);
                    std::copy_n(q + first, n, p + first);
                }
            });
            for (int it = 1; it <= kMaxCurrentIterations; ++it) {
                EachRowBlock([&](int block, int i0, int i1, int worker) {
                    sums[static_cast<std::size_t>(block) * kSlots] = Multiply(p, q, i0, i1, worker);
                });
                const double alpha = rz / Total(blocks);
                EachRowBlock([&](int block, int i0, int i1, int) {
                    double rr = 0;
                    for (int i = i0; i < i1; ++i) {
                        const std::size_t first = At(i, 1);
                        for (std::size_t k = first; k < first + n; ++k) {
                            x[k] += alpha * p[k];
                            r[k] -= alpha * q[k];
                        }
                        rr += Dot(r + first, r + first, n);
                    }
                    sums[static_cast<std::size_t>(block) * kSlots] = rr;
                    if (!strong) inverse.TransformRows(r, q, block);
                });
                flow.iterations = it;
                residual_norm2 = Total(blocks);
                if (residual_norm2 < threshold) break;
                const double rz_old = rz;
                rz = precondition_rest();
                const double beta = rz / rz_old;
                EachRowBlock([&](int, int i0, int i1, int) {
                    for (int i = i0; i < i1; ++i) {
                        const std::size_t first = At(i, 1);
                        for (std::size_t k = first; k < first + n; ++k)
                            p[k] = q[k] + beta * p[k];
                    }
                });
            }
        }
        flow.relative_residual = std::sqrt(residual_norm2 / rhs_norm2);
        flow.converged = flow.relative_residual <= kCurrentTolerance;
    }

    // The current into the element at the contact of column `col` (0 or
    // cols - 1): the sum of the reactions of its nodes, corners 0 and 3 of
    // the cells of column 0, or 1 and 2 of the last column's.
    double ContactCurrent(int col) const {
        const int j = col == 0 ? 0 : mesh.cols - 2;
        double current = 0;
        for (int i = 0; i + 1 < mesh.rows; ++i) {
            const std::size_t at = At(i, j);
            const double v0 = Potential(i, j), v1 = Potential(i, j + 1);
            const double v2 = Potential(i + 1, j + 1), v3 = Potential(i + 1, j);
            const double a01 = k01.data()[at] * (v1 - v0);
            const double a02 = k02.data()[at] * (v2 - v0);
            const double a13 = k13.data()[at] * (v3 - v1);
            const double a23 = k23.data()[at] * (v3 - v2);
            // (The coupling between the two contact nodes cancels.)
            current += col == 0 ? (a01 + a02) + (-a13 - a23) : (-a01 - a02) + (a13 + a23);
        }
        return current;
    }

    // (Jx, Jy) per cell at `scale` volts per volt of the solve: -sigma grad V
    // at the cell's centre, or for a split cell the mean of its triangles'.
    void Density(std::span<const CellConductivity> sigma, std::span<const SplitCell> split,
                 double scale, std::span<double> out) const {
        const int cell_cols = mesh.cols - 1;
        for (int i = 0; i + 1 < mesh.rows; ++i) {
            for (int j = 0; j < cell_cols; ++j) {
                const double v0 = Potential(i, j);
                const double v1 = Potential(i, j + 1);
                const double v2 = Potential(i + 1, j + 1);
                const double v3 = Potential(i + 1, j);
                const double gx = ((v1 - v0) + (v2 - v3)) / (2 * mesh.hx) * scale;
                const double gy = ((v3 - v0) + (v2 - v1)) / (2 * mesh.hy) * scale;
                const std::size_t c = static_cast<std::size_t>(i) * cell_cols + j;
                const CellConductivity& s = sigma[c];
                out[2 * c] = -(s.xx * gx + s.xy * gy);
                out[2 * c + 1] = -(s.xy * gx + s.yy * gy);
            }
        }
        for (const SplitCell& cell : split) {
            const int i = static_cast<int>(cell.cell / static_cast<std::size_t>(cell_cols));
            const int j = static_cast<int>(cell.cell % static_cast<std::size_t>(cell_cols));
            const double v[4] = {Potential(i, j), Potential(i, j + 1), Potential(i + 1, j + 1),
                                 Potential(i + 1, j)};
            const Triangle* tri = cell.rising ? kRising : kFalling;
            double jx = 0;
            double jy = 0;
            for (int t = 0; t < 2; ++t) {
                double gx = 0;
                double gy = 0;
                for (int a = 0; a < 3; ++a) {
                    gx += tri[t].gx[a] * v[tri[t].corner[a]];
                    gy += tri[t].gy[a] * v[tri[t].corner[a]];
                }
                gx *= scale / mesh.hx;
                gy *= scale / mesh.hy;
                const CellConductivity& s = t == 0 ? cell.first : cell.second;
                jx -= 0.5 * (s.xx * gx + s.xy * gy);
                jy -= 0.5 * (s.xy * gx + s.yy * gy);
            }
            out[2 * cell.cell] = jx;
            out[2 * cell.cell + 1] = jy;
        }
    }
};

Mesh Transposed(const Mesh& mesh) {
    return Mesh{.rows = mesh.cols, .cols = mesh.rows, .hx = mesh.hy, .hy = mesh.hx};
}

}  // namespace

Mesh MeshOfCells(int cells_x, int cells_y, double dx, double dy) {
    return Mesh{.rows = cells_y + 1, .cols = cells_x + 1, .hx = dx, .hy = dy};
}

struct CurrentFlowSolver::Impl {
    ContactSides contacts;
    FlowSystem system;
    // With the contacts along y: the cells' tensors, split cells and
    // densities on the transposed mesh.
    std::vector<CellConductivity> turned;
    std::vector<SplitCell> turned_split;
    std::vector<double> turned_density;

    std::span<const SplitCell> Oriented(std::span<const SplitCell> given) {
        if (contacts == ContactSides::kXEnds || given.empty()) return given;
        const std::size_t cell_rows = static_cast<std::size_t>(system.mesh.cols - 1);
        const std::size_t cell_cols = static_cast<std::size_t>(system.mesh.rows - 1);
        const auto flip = [](const CellConductivity& c) {
            return CellConductivity{.xx = c.yy, .xy = c.xy, .yy = c.xx};
        };
        turned_split.clear();
        for (const SplitCell& c : given) {
            const std::size_t i = c.cell / cell_cols;
            const std::size_t j = c.cell % cell_cols;
            // A rising diagonal stays rising, its two triangles change sides;
            // a falling one keeps them.
            turned_split.push_back({.cell = j * cell_rows + i,
                                    .rising = c.rising,
                                    .first = flip(c.rising ? c.second : c.first),
                                    .second = flip(c.rising ? c.first : c.second)});
        }
        return turned_split;
    }

    // The cells as the x-oriented system takes them.
    std::span<const CellConductivity> Oriented(std::span<const CellConductivity> given) {
        if (contacts == ContactSides::kXEnds) return given;
        // Cell (i, j) of the mesh is cell (j, i) of the transposed one.
        const int cell_rows = system.mesh.cols - 1;  // of the given mesh
        const int cell_cols = system.mesh.rows - 1;
        turned.resize(given.size());
        for (int i = 0; i < cell_rows; ++i) {
            for (int j = 0; j < cell_cols; ++j) {
                const CellConductivity& c = given[static_cast<std::size_t>(i) * cell_cols + j];
                turned[static_cast<std::size_t>(j) * cell_rows + i] = {
                    .xx = c.yy, .xy = c.xy, .yy = c.xx};
            }
        }
        return turned;
    }

    Impl(const Mesh& mesh, double t, ContactSides sides, int threads)
        : contacts(sides),
          system(sides == ContactSides::kYEnds ? Transposed(mesh) : mesh, t, threads) {}
};

CurrentFlowSolver::CurrentFlowSolver(const Mesh& mesh, double thickness, ContactSides contacts,
                                     int threads)
    : impl_(std::make_unique<Impl>(mesh, thickness, contacts, threads)) {}

CurrentFlowSolver::~CurrentFlowSolver() = default;

void CurrentFlowSolver::Prepare(std::span<const CellConductivity> reference,
                                std::span<const SplitCell> given_split) {
    Impl& impl = *impl_;
    FlowSystem& s = impl.system;
    const std::span<const CellConductivity> sigma = impl.Oriented(reference);
    const std::span<const SplitCell> split = impl.Oriented(given_split);
    s.FindFree(sigma);
    s.DropMultigrid();
    if (!s.connected) return;
    double mean_xx = 0;
    double mean_yy = 0;
    s.Assemble(sigma, split, mean_xx, mean_yy);
    if (s.strong) {
        s.BuildMultigrid();
        s.kept = true;
    }
}

void CurrentFlowSolver::Share(const CurrentFlowSolver& prepared) {
    FlowSystem& s = impl_->system;
    const FlowSystem& from = prepared.impl_->system;
    s.DropMultigrid();
    if (from.multigrid == nullptr) return;
    s.free = from.free;
    s.pattern = from.pattern;
    s.connected = from.connected;
    s.multigrid = from.multigrid;
    s.multigrid_work = std::make_unique<detail::FlowMultigrid::Work>(*s.multigrid, s.team.Size());
    s.kept = true;
    s.Reset();
}

void CurrentFlowSolver::Predict(double ratio) {
    impl_->system.Predict(ratio);
}

void CurrentFlowSolver::Reset() {
    impl_->system.Restart();
}

CurrentFlow CurrentFlowSolver::Solve(std::span<const CellConductivity> given,
                                     std::span<double> given_density,
                                     std::span<const SplitCell> given_split) {
    Impl& impl = *impl_;
    FlowSystem& s = impl.system;
    const std::span<const CellConductivity> sigma = impl.Oriented(given);
    const std::span<const SplitCell> split = impl.Oriented(given_split);
    std::span<double> density = given_density;
    if (impl.contacts == ContactSides::kYEnds && !given_density.empty()) {
        impl.turned_density.resize(given_density.size());
        density = impl.turned_density;
    }

    CurrentFlow flow;
    s.FindFree(sigma);
    if (!s.connected) {
        flow.connected = false;
        std::fill(given_density.begin(), given_density.end(), 0.0);
        return flow;
    }
    double mean_xx = 0;
    double mean_yy = 0;
    s.Assemble(sigma, split, mean_xx, mean_yy);
    s.team.Run(s.inverse.ColBlocks(),
               [&](int block, int) { s.inverse.SetConductivity(mean_xx, mean_yy, block); });
    s.inverse.SumCapacitance();
    s.Solve(flow);
    flow.current_in_a = s.ContactCurrent(0);
    flow.current_out_a = -s.ContactCurrent(s.mesh.cols - 1);
    flow.resistance_ohm = 1 / flow.current_in_a;
    if (!density.empty()) s.Density(sigma, split, 1e-3 / flow.current_in_a, density);
    if (impl.contacts == ContactSides::kYEnds && !given_density.empty()) {
        const int cell_rows = s.mesh.cols - 1;
        const int cell_cols = s.mesh.rows - 1;
        for (int i = 0; i < cell_rows; ++i) {
            for (int j = 0; j < cell_cols; ++j) {
                const std::size_t from = static_cast<std::size_t>(j) * cell_rows + i;
                const std::size_t to = static_cast<std::size_t>(i) * cell_cols + j;
                given_density[2 * to] = impl.turned_density[2 * from + 1];
                given_density[2 * to + 1] = impl.turned_density[2 * from];
            }
        }
    }
    return flow;
}

CurrentFlow SolveCurrentFlow(const Mesh& mesh, double thickness,
                             std::span<const CellConductivity> sigma, ContactSides contacts,
                             std::span<double> density) {
    CurrentFlowSolver solver(mesh, thickness, contacts, 1);
    return solver.Solve(sigma, density);
}

// Cell properties.

CellConductivity FilmConductivity(const CellModel& model, double mean_cos2, double mean_sin2) {
    // rho = [[a + d C, d S], [d S, a - d C]], a = rho_perp + d_rho / 2, d = d_rho / 2.
    const double a = model.rho_perp + model.d_rho / 2;
    const double d = model.d_rho / 2;
    const double rxx = a + d * mean_cos2;
    const double ryy = a - d * mean_cos2;
    const double rxy = d * mean_sin2;
    const double det = rxx * ryy - rxy * rxy;
    return CellConductivity{.xx = ryy / det, .xy = -rxy / det, .yy = rxx / det};
}

CellConductivity Laminate(const CellModel& model, double f, CellConductivity film) {
    return Laminate(model, f, f, film);
}

CellConductivity Laminate(const CellModel& model, double f, double fa, CellConductivity film) {
    if (!(f > 0) && !(fa > 0)) return film;
    const double k = model.stripe_conductivity;
    if (f >= 1 && fa >= 1) return {.xx = k, .xy = 0, .yy = k};
    // n across the stripes' edges, t along them.
    const double tx = std::cos(model.stripe_angle);
    const double ty = std::sin(model.stripe_angle);
    const double nx = -ty;
    const double ny = tx;
    const double nn = nx * (film.xx * nx + film.xy * ny) + ny * (film.xy * nx + film.yy * ny);
    const double nt = nx * (film.xx * tx + film.xy * ty) + ny * (film.xy * tx + film.yy * ty);
    const double tt = tx * (film.xx * tx + film.xy * ty) + ty * (film.xy * tx + film.yy * ty);
    const double g = 1 - f;
    const double across = g / nn + f / k;  // <1 / s_nn>
    const double turn = g * nt / nn;       // <s_nt / s_nn>
    const double along = (1 - fa) * (tt - nt * nt / nn) + fa * k;
    const double snn = 1 / across;
    const double snt = turn * snn;
    const double stt = along + turn * turn * snn;
    return {.xx = snn * nx * nx + 2 * snt * nx * tx + stt * tx * tx,
            .xy = snn * nx * ny + snt * (nx * ty + tx * ny) + stt * tx * ty,
            .yy = snn * ny * ny + 2 * snt * ny * ty + stt * ty * ty};
}

CellConductivity CutTriangle(const CellModel& model, double across, double along,
                             const CellModel::Crossing& crossing, CellConductivity film) {
    if (!crossing.one_edge) return Laminate(model, across, along, film);
    const double k = model.stripe_conductivity;
    const CellConductivity stripe{.xx = k, .xy = 0, .yy = k};
    double nx = -std::sin(model.stripe_angle);
    double ny = std::cos(model.stripe_angle);
    const double film_nn = nx * (film.xx * nx + film.xy * ny) + ny * (film.xy * nx + film.yy * ny);
    // The side beyond the edge is the one that conducts more across it.
    const bool stripe_beyond = k >= film_nn;
    const CellConductivity& before = stripe_beyond ? film : stripe;
    const CellConductivity& beyond = stripe_beyond ? stripe : film;
    double qx = crossing.qx;
    double qy = crossing.qy;
    double f = crossing.beyond;
    if (stripe_beyond != crossing.stripe_beyond) {
        nx = -nx;
        ny = -ny;
        qx = crossing.before_qx;
        qy = crossing.before_qy;
        f = 1 - f;
    }
    // a = (S_before - S_beyond) n / (n.S_beyond n)
    const double bx = beyond.xx * nx + beyond.xy * ny;
    const double by = beyond.xy * nx + beyond.yy * ny;
    const double nsn = nx * bx + ny * by;
    const double ax = (before.xx * nx + before.xy * ny - bx) / nsn;
    const double ay = (before.xy * nx + before.yy * ny - by) / nsn;
    const double det = 1 + qx * ax + qy * ay;
    if (!(det > 1e-6)) return Laminate(model, across, along, film);
    // N = I + n a^T; P = N^T S_beyond N.
    const double n00 = 1 + nx * ax, n01 = nx * ay, n10 = ny * ax, n11 = 1 + ny * ay;
    const double sb0 = beyond.xx * n00 + beyond.xy * n10;  // (S_beyond N) column 0
    const double sb1 = beyond.xy * n00 + beyond.yy * n10;
    const double sc0 = beyond.xx * n01 + beyond.xy * n11;  // column 1
    const double sc1 = beyond.xy * n01 + beyond.yy * n11;
    const double pxx = n00 * sb0 + n10 * sb1;
    const double pxy = n00 * sc0 + n10 * sc1;
    const double pyy = n01 * sc0 + n11 * sc1;
    const double xx = (1 - f) * before.xx + f * pxx;
    const double xy = (1 - f) * before.xy + f * pxy;
    const double yy = (1 - f) * before.yy + f * pyy;
    // M^-1 = [[1 + qy ay, -qx ay], [-qy ax, 1 + qx ax]] / det; S = M^-T X M^-1.
    const double m00 = (1 + qy * ay) / det, m01 = -qx * ay / det;
    const double m10 = -qy * ax / det, m11 = (1 + qx * ax) / det;
    const double x0 = xx * m00 + xy * m10, y0 = xy * m00 + yy * m10;  // X M^-1, column 0
    const double x1 = xx * m01 + xy * m11, y1 = xy * m01 + yy * m11;  // column 1
    const CellConductivity s{
        .xx = m00 * x0 + m10 * y0, .xy = m00 * x1 + m10 * y1, .yy = m01 * x1 + m11 * y1};
    if (!(s.xx > 0 && s.yy > 0 && s.xx * s.yy > s.xy * s.xy))
        return Laminate(model, across, along, film);
    return s;
}

CellConductivity WithStripes(const CellModel& model, std::size_t cell, CellConductivity film) {
    return Laminate(model, model.coverage[cell], film);
}

double FilmResistivityXX(const CellModel& model, double mean_cos2) {
    return model.rho_perp + model.d_rho / 2 * (1 + mean_cos2);
}

CellConductivity DirectionConductivity(const CellModel& model, double ux, double uy) {
    const double rxx = model.rho_perp + model.d_rho * (ux * ux);
    const double ryy = model.rho_perp + model.d_rho * (uy * uy);
    const double rxy = model.d_rho * (ux * uy);
    const double det = rxx * ryy - rxy * rxy;
    return CellConductivity{.xx = ryy / det, .xy = -rxy / det, .yy = rxx / det};
}

namespace {

// cos 2psi and sin 2psi of the nodes of one row.
void DoubleAngles(const CellModel& model, const double* theta, int cols, double* c, double* s) {
    for (int j = 0; j < cols; ++j) {
        const double psi2 = 2 * (theta[j] - model.current_angle);
        c[j] = std::cos(psi2);
        s[j] = std::sin(psi2);
    }
}

// cos theta and sin theta of the nodes of one row.
void Directions(const double* theta, int cols, double* c, double* s) {
    for (int j = 0; j < cols; ++j) {
        c[j] = std::cos(theta[j]);
        s[j] = std::sin(theta[j]);
    }
}

// The mean of a cell's four corners, from the rows above (a) and below (b).
double CornerMean(const double* a, const double* b, int j) {
    return 0.25 * ((a[j] + a[j + 1]) + (b[j] + b[j + 1]));
}

// The unit vector along the mean of cell j's corners' (cos, sin), rows a and
// b; corner (a, j)'s own where the mean's squared length is 0.
void MeanDirection(const double* ca, const double* sa, const double* cb, const double* sb, int j,
                   double& ux, double& uy) {
    const double mx = CornerMean(ca, cb, j);
    const double my = CornerMean(sa, sb, j);
    const double length = std::sqrt(mx * mx + my * my);
    if (length > 0) {
        ux = mx / length;
        uy = my / length;
    } else {
        ux = ca[j];
        uy = sa[j];
    }
}

// Four rows of node values for the cell loops, one set per thread, kept from
// call to call: a curve's points allocate nothing once the first is done.
double* NodeRows(int cols) {
    thread_local std::vector<double> rows;
    const std::size_t size = 4 * static_cast<std::size_t>(cols);
    if (rows.size() < size) rows.resize(size);
    return rows.data();
}

// Calls cell(i, j, c0, s0, c1, s1) for every cell, row after row: c and s
// the values `node` forms once per node, of node rows i (c0, s0) and i + 1
// (c1, s1).
template <typename Node, typename Cell>
void ForEachCell(const Mesh& mesh, std::span<const double> theta, Node node, Cell cell) {
    const int cols = mesh.cols;
    double* c0 = NodeRows(cols);
    double* s0 = c0 + cols;
    double* c1 = s0 + cols;
    double* s1 = c1 + cols;
    node(theta.data(), cols, c0, s0);
    for (int i = 0; i + 1 < mesh.rows; ++i) {
        node(theta.data() + static_cast<std::size_t>(i + 1) * cols, cols, c1, s1);
        for (int j = 0; j + 1 < cols; ++j)
            cell(i, j, c0, s0, c1, s1);
        std::swap(c0, c1);
        std::swap(s0, s1);
    }
}

// The same with the corners' mean cos 2psi and sin 2psi: cell(i, j, c, s).
template <typename Cell>
void ForEachCellMean2(const CellModel& model, std::span<const double> theta, Cell cell) {
    ForEachCell(
        model.mesh, theta,
        [&](const double* t, int cols, double* c, double* s) {
            DoubleAngles(model, t, cols, c, s);
        },
        [&](int i, int j, const double* c0, const double* s0, const double* c1, const double* s1) {
            cell(i, j, CornerMean(c0, c1, j), CornerMean(s0, s1, j));
        });
}

}  // namespace

void CellDirections(const Mesh& mesh, std::span<const double> theta, std::span<double> out) {
    const std::size_t cell_cols = mesh.cols - 1;
    ForEachCell(
        mesh, theta, Directions,
        [&](int i, int j, const double* c0, const double* s0, const double* c1, const double* s1) {
            const std::size_t cell = i * cell_cols + j;
            MeanDirection(c0, s0, c1, s1, j, out[2 * cell], out[2 * cell + 1]);
        });
}

void CellConductivities(const CellModel& model, std::span<const double> theta,
                        std::span<CellConductivity> out, std::span<SplitCell> split) {
    const std::size_t cell_cols = model.mesh.cols - 1;
    std::size_t next = 0;  // the next split cell, in cell order
    const auto put = [&](std::size_t cell, const CellConductivity& film) {
        out[cell] = model.coverage.empty() ? film : WithStripes(model, cell, film);
        if (next < split.size() && model.split[next].cell == cell) {
            const CellModel::Split& m = model.split[next];
            split[next] = {
                .cell = cell,
                .rising = m.rising,
                .first = CutTriangle(model, m.first_across, m.first, m.first_crossing, film),
                .second = CutTriangle(model, m.second_across, m.second, m.second_crossing, film)};
            ++next;
        }
    };
    if (model.corners == CellModel::Corners::kMeanTensor) {
        ForEachCellMean2(model, theta, [&](int i, int j, double c, double s) {
            put(i * cell_cols + j, FilmConductivity(model, c, s));
        });
        return;
    }
    const double cs = std::cos(model.current_angle);
    const double sn = std::sin(model.current_angle);
    ForEachCell(
        model.mesh, theta, Directions,
        [&](int i, int j, const double* c0, const double* s0, const double* c1, const double* s1) {
            double ux = 0;
            double uy = 0;
            MeanDirection(c0, s0, c1, s1, j, ux, uy);
            put(i * cell_cols + j,
                DirectionConductivity(model, ux * cs + uy * sn, uy * cs - ux * sn));
        });
}

void CellResistivitiesXX(const CellModel& model, std::span<const double> theta,
                         std::span<double> out) {
    const std::size_t cell_cols = model.mesh.cols - 1;
    ForEachCellMean2(model, theta, [&](int i, int j, double c, double) {
        const std::size_t cell = i * cell_cols + j;
        double rho = FilmResistivityXX(model, c);
        if (!model.coverage.empty() && model.coverage[cell] > 0) {
            const double f = model.coverage[cell];
            rho = 1 / ((1 - f) / rho + f * model.stripe_conductivity);
        }
        out[cell] = rho;
    });
}

namespace {

// Both bounds with rho(i, j) the rho_xx of cell (i, j); rows are the outer
// loop, columns the inner one, every sum in that order.
template <typename Rho>
ResistanceBounds Bounds(const Mesh& mesh, double thickness, Rho rho, std::vector<double>& column) {
    const int cell_rows = mesh.rows - 1;
    const int cell_cols = mesh.cols - 1;
    // A cell conducts hy t / (rho hx) along x.
    const double length = mesh.hx / (mesh.hy * thickness);
    double row_conductance = 0;
    column.assign(cell_cols, 0.0);
    for (int i = 0; i < cell_rows; ++i) {
        double series = 0;
        for (int j = 0; j < cell_cols; ++j) {
            const double r = rho(i, j);
            series += r;
            column[j] += 1 / r;
        }
        row_conductance += 1 / (series * length);
    }
    ResistanceBounds bounds;
    bounds.upper_ohm = 1 / row_conductance;
    for (int j = 0; j < cell_cols; ++j)
        bounds.lower_ohm += length / column[j];
    return bounds;
}

}  // namespace

ResistanceBounds BoundsOf(const Mesh& mesh, double thickness, std::span<const double> rho_xx) {
    std::vector<double> column;
    const std::size_t cell_cols = mesh.cols - 1;
    return Bounds(
        mesh, thickness, [&](int i, int j) { return rho_xx[i * cell_cols + j]; }, column);
}

ResistanceBounds BoundsFromCos2(const CellModel& model, double thickness,
                                std::span<const double> cos2, std::vector<double>& column) {
    const Mesh& mesh = model.mesh;
    const std::size_t cols = mesh.cols;
    const std::size_t cell_cols = mesh.cols - 1;
    const double* c = cos2.data();
    if (model.coverage.empty()) {
        return Bounds(
            mesh, thickness,
            [&](int i, int j) {
                const std::size_t at = i * cols + j;
                return FilmResistivityXX(
                    model, 0.25 * ((c[at] + c[at + 1]) + (c[at + cols] + c[at + cols + 1])));
            },
            column);
    }
    return Bounds(
        mesh, thickness,
        [&](int i, int j) {
            const std::size_t at = i * cols + j;
            const double rho = FilmResistivityXX(
                model, 0.25 * ((c[at] + c[at + 1]) + (c[at + cols] + c[at + cols + 1])));
            const double f = model.coverage[i * cell_cols + j];
            return f > 0 ? 1 / ((1 - f) / rho + f * model.stripe_conductivity) : rho;
        },
        column);
}

}  // namespace velmorin
