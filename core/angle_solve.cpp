#include "core/angle_solve.h"

#include <cmath>
#include <cstddef>
#include <future>
#include <numbers>

#include "core/detail/r2r.h"

namespace velmorin {
namespace {

// From this many nodes on, the two solves of a basis run on two threads.
constexpr std::size_t kThreadedNodes = 1 << 16;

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

// The screened Laplace equation with bias `bias` and `edge` on row 0, columns
// 1 to cols - 2 (every other edge node 0); the whole grid, edges included.
std::vector<double> ScreenedSolve(const Mesh& mesh, double decay_length, double bias, double edge) {
    const int ni = mesh.rows - 2;
    const int nj = mesh.cols - 2;
    const double screen = 1 / (decay_length * decay_length);
    detail::FftwArray work(static_cast<std::size_t>(ni) * nj);
    const detail::R2rPlan plan(work, ni, nj, FFTW_RODFT00, FFTW_RODFT00);

    // Right-hand side of -(laplacian) theta + theta / lambda^2 = b / lambda^2,
    // the edge values moved over: only interior row 1 has edge neighbours
    // that are not 0, all of its columns.
    double* f = work.data();
    const double body = bias * screen;
    const double first = body + edge / (mesh.hy * mesh.hy);
    for (int j = 0; j < nj; ++j)
        f[j] = first;
    for (std::size_t k = nj; k < work.size(); ++k)
        f[k] = body;

    plan.Execute();
    const std::vector<double> ex = Eigenvalues(nj, mesh.hx);
    const std::vector<double> ey = Eigenvalues(ni, mesh.hy);
    for (int q = 0; q < ni; ++q) {
        double* row = f + static_cast<std::size_t>(q) * nj;
        const double yq = ey[q] + screen;
        for (int p = 0; p < nj; ++p)
            row[p] /= ex[p] + yq;
    }
    plan.Execute();

    const double scale = 1 / (4.0 * (ni + 1) * (nj + 1));
    std::vector<double> theta(mesh.Nodes(), 0.0);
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

}  // namespace

AngleBasis SolveAngleBasis(const PhysicalDesign& design) {
    return SolveAngleBasis(design, MeshOf(design));
}

AngleBasis SolveAngleBasis(const PhysicalDesign& design, const Mesh& mesh) {
    AngleBasis basis{.mesh = mesh, .bias = {}, .unit = {}};
    const auto unit = [&] { return ScreenedSolve(mesh, design.decay_length, 0, design.max_angle); };
    if (mesh.Nodes() >= kThreadedNodes) {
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
    return ScreenedSolve(mesh, design.decay_length, design.bias_angle, field * design.max_angle);
}

}  // namespace velmorin
