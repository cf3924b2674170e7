#include "physical/angle_solve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <future>
#include <numbers>

#include "conduction/huge_pages.h"
#include "conduction/r2r.h"

namespace velmorin {
namespace {

// -(eigenvalue) of the one-dimensional second difference with Dirichlet ends,
// mode p = 1 .. n, spacing h: 4 sin^2(pi p / (2 (n + 1))) / h^2.
std::vector<double> Eigenvalues(int n, double h) {
    std::vector<double> e(n);
    for (int p = 1; p <= n; ++p) {
        const double s = std::sin(std::numbers::pi * p / (2.0 * (n + 1)));
        e[p - 1] = 4 * s * s / (h * h);
    }
    return e;
}

// The transform 2 sum_k sin(pi k m / (n + 1)) (k = 1 .. n) of a constant 1:
// 2 cot(pi m / (2 (n + 1))) for odd m, 0 for even m; m = 1 .. n.
std::vector<double> SineOfOne(int n) {
    std::vector<double> c(n, 0.0);
    for (int m = 1; m <= n; m += 2)
        c[m - 1] = 2 / std::tan(std::numbers::pi * m / (2.0 * (n + 1)));
    return c;
}

// The screened Laplace equation with bias `bias` and `edge` on row 0, columns
// 1 to cols - 2 (every other edge node 0); the whole grid, edges included.
//
// The right-hand side of -(laplacian) theta + theta / lambda^2 = b / lambda^2
// with the edge values moved over is f = b / lambda^2 everywhere plus
// edge / hy^2 on interior row 1 (all of its columns), and its transform is
// known in closed form: f^_qp = (b / lambda^2 C_q + edge / hy^2 2 sin(pi q /
// (rows - 1))) C_p, C the transform of a constant (SineOfOne). So one
// transform, back from the modes, solves the equation.
std::vector<double> ScreenedSolve(const Mesh& mesh, double decay_length, double bias, double edge) {
    const int ni = mesh.rows - 2;
    const int nj = mesh.cols - 2;
    const double screen = 1 / (decay_length * decay_length);
    const double body = bias * screen;
    const double first = edge / (mesh.hy * mesh.hy);
    detail::FftwArray work(static_cast<std::size_t>(ni) * nj);
    const auto plan = detail::R2rPlan::For(ni, nj, FFTW_RODFT00, FFTW_RODFT00);

    const std::vector<double> ex = Eigenvalues(nj, mesh.hx);
    const std::vector<double> ey = Eigenvalues(ni, mesh.hy);
    const std::vector<double> cx = SineOfOne(nj);
    const std::vector<double> cy = SineOfOne(ni);
    double* f = work.data();
    for (int q = 0; q < ni; ++q) {
        const double row =
            body * cy[q] + first * 2 * std::sin(std::numbers::pi * (q + 1) / (ni + 1));
        const double yq = ey[q] + screen;
        double* out = f + static_cast<std::size_t>(q) * nj;
        for (int p = 0; p < nj; ++p)
            out[p] = row * cx[p] / (ex[p] + yq);
    }
    plan->Execute(work);

    const double scale = 1 / (4.0 * (ni + 1) * (nj + 1));
    std::vector<double> theta = detail::LargeVector<double>(mesh.Nodes(), 0.0);
    for (int j = 1; j <= nj; ++j)
        theta[j] = edge;
    for (int i = 0; i < ni; ++i) {
        const double* in = f + static_cast<std::size_t>(i) * nj;
        double* out = theta.data() + static_cast<std::size_t>(i + 1) * mesh.cols + 1;
        for (int j = 0; j < nj; ++j)
            out[j] = in[j] * scale;
    }
    return theta;
}

// Whether the two-sided transform is fast on this mesh: each side's cells
// few or of a length FFTW transforms fast.
bool FastBothWays(const Mesh& mesh) {
    const auto fast = [](int cells) {
        return cells <= detail::kSmallTransformCells || detail::FastTransformCells(cells);
    };
    return fast(mesh.rows - 1) && fast(mesh.cols - 1);
}

// The screened Laplace equation on a mesh whose sides do not both transform
// fast: the sine transform along x only, of a fast length, and along y the
// tridiagonal system of each mode, solved directly.
//
// Along x the transform runs over N unknown columns, N + 1 cells of a fast
// length (detail::PaddedTransformCells) at least the mesh's nx + 1: the
// element continued by N - nx columns past its edge at column nx + 1, where
// theta must be 0. A source W on that column makes it so: with the
// right-hand side f (constant along x on the element, 0 beyond it), the
// transform F (RODFT00 of N, F^2 = 2 (N + 1)) and sigma_p = sin(pi p (nx +
// 1) / (N + 1)), each mode p = 1 .. N solves
//     T_p theta^_p = c_p f + sigma_p W,   T_p = (lambda_p + s) I + Ky,
// c_p = (F of the element's columns' indicator)_p, lambda_p the x modes'
// eigenvalues, s = 1 / lambda^2, Ky the second difference along y
// (Dirichlet). theta on column nx + 1 is sum_p sigma_p theta^_p / (N + 1),
// which vanishes for every row when, in the sine modes q of y (eigenvalues
// mu_q; Phi the sine basis),
//     W~_q = -f~_q E_q / D_q,  E_q = sum_p sigma_p c_p / (lambda_p + mu_q + s),
//                              D_q = sum_p sigma_p^2 / (lambda_p + mu_q + s),
// W = Phi W~: one transform of one column, whatever its length. Then theta on
// the element solves the equation with its own edges exactly (what the
// element's rows see at column nx + 1 is 0, its Dirichlet edge). Where x
// transforms fast of itself, N = nx and W = 0.
//
// Each mode's tridiagonal system (diagonal lambda_p + s + 2 / hy^2, off
// -1 / hy^2, strictly dominant) is eliminated down the rows and substituted
// back up, the inverse pivots kept per row and mode for both solves of a
// basis. Then one inverse transform along each row.
class ColumnSolve {
  public:
    ColumnSolve(const Mesh& mesh, double decay_length, int threads)
        : ni_(mesh.rows - 2),
          nx_(mesh.cols - 2),
          n_(detail::FastTransformCells(mesh.cols - 1) ||
                     mesh.cols - 1 <= detail::kSmallTransformCells
                 ? nx_
                 : detail::PaddedTransformCells(mesh.cols - 1) - 1),
          dist_((n_ + 3) / 4 * 4),
          hy_(mesh.hy),
          screen_(1 / (decay_length * decay_length)),
          lambda_(Eigenvalues(n_, mesh.hx)),
          c_(n_),
          sigma_(n_, 0.0),
          pivots_(static_cast<std::size_t>(ni_) * dist_),
          ratio_(ni_, 0.0) {
        if (n_ == nx_) {
            c_ = SineOfOne(n_);
        } else {
            for (int p = 1; p <= n_; ++p) {
                // 2 sum_{j=1..nx} sin(j a) = 2 sin(nx a / 2) sin((nx + 1) a / 2) / sin(a / 2).
                const double a = std::numbers::pi * p / (n_ + 1);
                c_[p - 1] =
                    2 * std::sin(nx_ * a / 2) * std::sin((nx_ + 1) * a / 2) / std::sin(a / 2);
                sigma_[p - 1] = std::sin((nx_ + 1) * a);
            }
        }
        const auto pivots = [this](int p0, int p1) { Pivots(p0, p1); };
        if (threads > 1) {
            std::future<void> other = std::async(std::launch::async, pivots, n_ / 2, n_);
            pivots(0, n_ / 2);
            other.get();
        } else {
            pivots(0, n_);
        }
        if (n_ > nx_) {
            // E_q / D_q per y mode, summed over the x modes in order.
            const std::vector<double> mu = Eigenvalues(ni_, mesh.hy);
            for (int q = 0; q < ni_; ++q) {
                double e = 0;
                double d = 0;
                for (int p = 0; p < n_; ++p) {
                    const double g = 1 / (lambda_[p] + mu[q] + screen_);
                    e += sigma_[p] * c_[p] * g;
                    d += sigma_[p] * sigma_[p] * g;
                }
                ratio_[q] = e / d;
            }
        }
    }

    // The whole grid of the solve with bias `bias` and `edge` on row 0.
    std::vector<double> Solve(const Mesh& mesh, double bias, double edge) const {
        const double body = bias * screen_;
        const double first = edge / (hy_ * hy_);
        // The source on column nx + 1, from f's sine coefficients:
        // f~_q = (b s C_q + first 2 sin(pi q / (ni + 1))) / (ni + 1), C the
        // transform of a constant; W = Phi W~ = RODFT00(W~) / 2.
        std::vector<double> w(ni_, 0.0);
        if (n_ > nx_) {
            detail::FftwArray column(ni_);
            const std::vector<double> ones = SineOfOne(ni_);
            for (int q = 0; q < ni_; ++q) {
                const double f = (body * ones[q] +
                                  first * 2 * std::sin(std::numbers::pi * (q + 1) / (ni_ + 1))) /
                                 (ni_ + 1);
                column.data()[q] = -f * ratio_[q] / 2;
            }
            detail::R2rRowsPlan::For(ni_, 1, ni_, FFTW_RODFT00, true)
                ->Execute(column.data(), column.data());
            std::copy_n(column.data(), ni_, w.begin());
        }
        // Down the rows: z_i = (rhs_i + z_{i-1} / hy^2) w_i, rhs_i = c_p f_i +
        // sigma_p W_i, f_i = body (+ first on row 1); then up them.
        detail::FftwArray work(static_cast<std::size_t>(ni_) * dist_);
        double* z = work.data();
        const double off = 1 / (hy_ * hy_);
        for (int i = 0; i < ni_; ++i) {
            double* row = z + static_cast<std::size_t>(i) * dist_;
            const double* piv = pivots_.data() + static_cast<std::size_t>(i) * dist_;
            const double f = i == 0 ? body + first : body;
            const double wi = w[i];
            if (i == 0) {
                for (int p = 0; p < n_; ++p)
                    row[p] = (c_[p] * f + sigma_[p] * wi) * piv[p];
            } else {
                const double* above = row - dist_;
                for (int p = 0; p < n_; ++p)
                    row[p] = ((c_[p] * f + sigma_[p] * wi) + off * above[p]) * piv[p];
            }
        }
        for (int i = ni_ - 2; i >= 0; --i) {
            double* row = z + static_cast<std::size_t>(i) * dist_;
            const double* below = row + dist_;
            const double* piv = pivots_.data() + static_cast<std::size_t>(i) * dist_;
            for (int p = 0; p < n_; ++p)
                row[p] += off * piv[p] * below[p];
        }
        detail::R2rRowsPlan::For(n_, ni_, dist_, FFTW_RODFT00, true)->Execute(z, z);

        const double scale = 1 / (2.0 * (n_ + 1));
        std::vector<double> theta = detail::LargeVector<double>(mesh.Nodes(), 0.0);
        for (int j = 1; j <= nx_; ++j)
            theta[j] = edge;
        for (int i = 0; i < ni_; ++i) {
            const double* in = z + static_cast<std::size_t>(i) * dist_;
            double* out = theta.data() + static_cast<std::size_t>(i + 1) * mesh.cols + 1;
            for (int j = 0; j < nx_; ++j)
                out[j] = in[j] * scale;
        }
        return theta;
    }

  private:
    // The inverse pivots of modes p0 .. p1 - 1, row after row:
    // w_1 = 1 / d, w_i = 1 / (d - w_{i-1} / hy^4), d = lambda_p + s + 2 / hy^2.
    void Pivots(int p0, int p1) {
        const double off2 = 1 / (hy_ * hy_ * hy_ * hy_);
        for (int i = 0; i < ni_; ++i) {
            double* piv = pivots_.data() + static_cast<std::size_t>(i) * dist_;
            const double* above = piv - dist_;
            for (int p = p0; p < p1; ++p) {
                const double d = lambda_[p] + screen_ + 2 / (hy_ * hy_);
                piv[p] = 1 / (i == 0 ? d : d - off2 * above[p]);
            }
        }
    }

    int ni_;    // unknown rows
    int nx_;    // unknown columns of the element
    int n_;     // of the transform: nx_ and the columns past the edge
    int dist_;  // values a row of the work arrays
    double hy_;
    double screen_;  // 1 / lambda^2
    std::vector<double> lambda_, c_, sigma_;
    detail::FftwArray pivots_;
    std::vector<double> ratio_;  // E_q / D_q
};

}  // namespace

AngleBasis SolveAngleBasis(const PhysicalDesign& design) {
    return SolveAngleBasis(design, MeshOf(design));
}

AngleBasis SolveAngleBasis(const PhysicalDesign& design, const Mesh& mesh, int threads) {
    AngleBasis basis{.mesh = mesh, .bias = {}, .unit = {}};
    const bool threaded = threads > 1 && mesh.Nodes() >= kThreadedAngleNodes;
    if (!FastBothWays(mesh)) {
        const ColumnSolve solve(mesh, design.decay_length, threaded ? 2 : 1);
        const auto unit = [&] { return solve.Solve(mesh, 0, design.max_angle); };
        if (threaded) {
            std::future<std::vector<double>> other = std::async(std::launch::async, unit);
            basis.bias = solve.Solve(mesh, design.bias_angle, 0);
            basis.unit = other.get();
        } else {
            basis.bias = solve.Solve(mesh, design.bias_angle, 0);
            basis.unit = unit();
        }
        return basis;
    }
    const auto unit = [&] { return ScreenedSolve(mesh, design.decay_length, 0, design.max_angle); };
    if (threaded) {
        std::future<std::vector<double>> other = std::async(std::launch::async, unit);
        basis.bias = ScreenedSolve(mesh, design.decay_length, design.bias_angle, 0);
        basis.unit = other.get();
    } else {
        basis.bias = ScreenedSolve(mesh, design.decay_length, design.bias_angle, 0);
        basis.unit = unit();
    }
    return basis;
}

void AnglesAt(const AngleBasis& basis, double field, std::span<double> out) {
    const std::size_t n = basis.bias.size();
    for (std::size_t k = 0; k < n; ++k)
        out[k] = basis.bias[k] + field * basis.unit[k];
}

std::vector<double> SolveAngles(const PhysicalDesign& design, const Mesh& mesh, double field) {
    if (!FastBothWays(mesh)) {
        return ColumnSolve(mesh, design.decay_length, 1)
            .Solve(mesh, design.bias_angle, field * design.max_angle);
    }
    return ScreenedSolve(mesh, design.decay_length, design.bias_angle, field * design.max_angle);
}

}  // namespace velmorin
