#include "magnetics/llg.h"

#include <algorithm>
#include <cmath>

#include "magnetics/detail/lanes.h"

namespace velmorin::magnetics {
namespace {

// Dormand-Prince 5(4): the stages' coefficients a, the fifth-order weights
// (the seventh stage's row) and the difference e of the two solutions.
constexpr double kA[7][6] = {
    {},
    {1.0 / 5},
    {3.0 / 40, 9.0 / 40},
    {44.0 / 45, -56.0 / 15, 32.0 / 9},
    {19372.0 / 6561, -25360.0 / 2187, 64448.0 / 6561, -212.0 / 729},
    {9017.0 / 3168, -355.0 / 33, 46732.0 / 5247, 49.0 / 176, -5103.0 / 18656},
    {35.0 / 384, 0, 500.0 / 1113, 125.0 / 192, -2187.0 / 6784, 11.0 / 84},
};
constexpr double kE[7] = {71.0 / 57600,      0,          -71.0 / 16695, 71.0 / 1920,
                          -17253.0 / 339200, 22.0 / 525, -1.0 / 40};

// The loops of a step, on pointers the compiler may take as apart, each
// compiled for SSE2 and for AVX2 (the same operations in the same order).

// k = s (c + alpha m x c), c = m x h, s = prefactor per free cell (0 else).
VELMORIN_INLINE void TorqueLoop(std::size_t n, const double* __restrict mx,
                                const double* __restrict my, const double* __restrict mz,
                                const double* __restrict hx, const double* __restrict hy,
                                const double* __restrict hz, const double* __restrict f,
                                double prefactor, double alpha, double* __restrict kx,
                                double* __restrict ky, double* __restrict kz) {
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = my[i] * hz[i] - mz[i] * hy[i];
        const double cy = mz[i] * hx[i] - mx[i] * hz[i];
        const double cz = mx[i] * hy[i] - my[i] * hx[i];
        const double s = prefactor * f[i];
        kx[i] = s * (cx + alpha * (my[i] * cz - mz[i] * cy));
        ky[i] = s * (cy + alpha * (mz[i] * cx - mx[i] * cz));
        kz[i] = s * (cz + alpha * (mx[i] * cy - my[i] * cx));
    }
}

// out = m + c[0] k[0] + c[1] k[1] + ..., the terms of c != 0 in order.
template <int N>
VELMORIN_INLINE void CombineLoop(std::size_t n, const double* __restrict m, const double* const* k,
                                 const double* c, double* __restrict out) {
    const double* __restrict k0 = k[0];
    const double* __restrict k1 = N > 1 ? k[1] : k[0];
    const double* __restrict k2 = N > 2 ? k[2] : k[0];
    const double* __restrict k3 = N > 3 ? k[3] : k[0];
    const double* __restrict k4 = N > 4 ? k[4] : k[0];
    const double c0 = c[0], c1 = N > 1 ? c[1] : 0, c2 = N > 2 ? c[2] : 0, c3 = N > 3 ? c[3] : 0,
                 c4 = N > 4 ? c[4] : 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = m[i] + c0 * k0[i];
        if constexpr (N > 1) v += c1 * k1[i];
        if constexpr (N > 2) v += c2 * k2[i];
        if constexpr (N > 3) v += c3 * k3[i];
        if constexpr (N > 4) v += c4 * k4[i];
        out[i] = v;
    }
}

VELMORIN_INLINE void Combine(std::size_t n, const double* m, const double* const* k,
                             const double* c, int terms, double* out) {
    switch (terms) {
        case 1:
            CombineLoop<1>(n, m, k, c, out);
            break;
        case 2:
            CombineLoop<2>(n, m, k, c, out);
            break;
        case 3:
            CombineLoop<3>(n, m, k, c, out);
            break;
        case 4:
            CombineLoop<4>(n, m, k, c, out);
            break;
        default:
            CombineLoop<5>(n, m, k, c, out);
            break;
    }
}

// m / |m| in the free cells.
VELMORIN_INLINE void NormalizeLoop(std::size_t n, double* __restrict x, double* __restrict y,
                                   double* __restrict z, const double* __restrict f) {
    for (std::size_t i = 0; i < n; ++i) {
        // Fixed and empty cells are left as they are.
        const double s = f[i] != 0 ? 1 / std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]) : 1.0;
        x[i] *= s;
        y[i] *= s;
        z[i] *= s;
    }
}

// |Sum_j e_j k_j|^2 per cell, the terms of e != 0 in order (6 of them).
VELMORIN_INLINE void ErrorLoop(std::size_t n, const double* const* kx, const double* const* ky,
                               const double* const* kz, const double* e, double* __restrict err) {
    const double* __restrict ax = kx[0];
    const double* __restrict bx = kx[1];
    const double* __restrict cx = kx[2];
    const double* __restrict dx = kx[3];
    const double* __restrict fx = kx[4];
    const double* __restrict gx = kx[5];
    const double* __restrict ay = ky[0];
    const double* __restrict by = ky[1];
    const double* __restrict cy = ky[2];
    const double* __restrict dy = ky[3];
    const double* __restrict fy = ky[4];
    const double* __restrict gy = ky[5];
    const double* __restrict az = kz[0];
    const double* __restrict bz = kz[1];
    const double* __restrict cz = kz[2];
    const double* __restrict dz = kz[3];
    const double* __restrict fz = kz[4];
    const double* __restrict gz = kz[5];
    const double e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3], e4 = e[4], e5 = e[5];
    for (std::size_t i = 0; i < n; ++i) {
        const double x =
            e0 * ax[i] + e1 * bx[i] + e2 * cx[i] + e3 * dx[i] + e4 * fx[i] + e5 * gx[i];
        const double y =
            e0 * ay[i] + e1 * by[i] + e2 * cy[i] + e3 * dy[i] + e4 * fy[i] + e5 * gy[i];
        const double z =
            e0 * az[i] + e1 * bz[i] + e2 * cz[i] + e3 * dz[i] + e4 * fz[i] + e5 * gz[i];
        err[i] = x * x + y * y + z * z;
    }
}

struct Loops {
    void (*torque)(std::size_t, const double*, const double*, const double*, const double*,
                   const double*, const double*, const double*, double, double, double*, double*,
                   double*);
    void (*combine)(std::size_t, const double*, const double* const*, const double*, int, double*);
    void (*normalize)(std::size_t, double*, double*, double*, const double*);
    void (*error)(std::size_t, const double* const*, const double* const*, const double* const*,
                  const double*, double*);
};

#define VELMORIN_LOOPS(prefix, target)                                                            \
    target void prefix##Torque(std::size_t n, const double* mx, const double* my,                 \
                               const double* mz, const double* hx, const double* hy,              \
                               const double* hz, const double* f, double p, double a, double* kx, \
                               double* ky, double* kz) {                                          \
        TorqueLoop(n, mx, my, mz, hx, hy, hz, f, p, a, kx, ky, kz);                               \
    }                                                                                             \
    target void prefix##Combine(std::size_t n, const double* m, const double* const* k,           \
                                const double* c, int terms, double* out) {                        \
        Combine(n, m, k, c, terms, out);                                                          \
    }                                                                                             \
    target void prefix##Normalize(std::size_t n, double* x, double* y, double* z,                 \
                                  const double* f) {                                              \
        NormalizeLoop(n, x, y, z, f);                                                             \
    }                                                                                             \
    target void prefix##Error(std::size_t n, const double* const* kx, const double* const* ky,    \
                              const double* const* kz, const double* e, double* err) {            \
        ErrorLoop(n, kx, ky, kz, e, err);                                                         \
    }
VELMORIN_LOOPS(Avx2, VELMORIN_AVX2)
VELMORIN_LOOPS(Sse2, )
#undef VELMORIN_LOOPS

const Loops& LoopsForCpu() {
    static const Loops avx2{Avx2Torque, Avx2Combine, Avx2Normalize, Avx2Error};
    static const Loops sse2{Sse2Torque, Sse2Combine, Sse2Normalize, Sse2Error};
    return detail::UseAvx2() ? avx2 : sse2;
}

}  // namespace

Llg::Llg(EffectiveField& field, VectorField& m, const EvolveOptions& options)
    : field_(field), m_(m), options_(options) {
    alpha_ = field.film().material.damping;
    prefactor_ = -kGamma0 / (1 + alpha_ * alpha_);
    dt_ = options.first_step;
    const std::size_t n = m.size();
    free_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        free_[i] = field.film().Free(i) ? 1.0 : 0.0;
    err_.resize(n);
    chunk_error_.resize(static_cast<std::size_t>(Chunks()));
    for (VectorField& k : k_)
        k = VectorField(n);
    stage_ = VectorField(n);
    h_ = VectorField(n);
    next_h_ = VectorField(n);
    field_.Evaluate(m_, h_, &energies_);
    if (options_.watch) options_.watch->Add(field.film().mesh.Cells());
    Torque(m_, h_, k_[0]);
}

int Llg::Chunks() const {
    return static_cast<int>((m_.size() + kChunk - 1) / kChunk);
}

void Llg::Torque(const VectorField& m, const VectorField& h, VectorField& k) {
    const Loops& loops = LoopsForCpu();
    detail::ForEach(field_.team(), Chunks(), [&](int chunk, int) {
        const std::size_t b = static_cast<std::size_t>(chunk) * kChunk;
        const std::size_t n = std::min(kChunk, m.size() - b);
        loops.torque(n, m.x.data() + b, m.y.data() + b, m.z.data() + b, h.x.data() + b,
                     h.y.data() + b, h.z.data() + b, free_.data() + b, prefactor_, alpha_,
                     k.x.data() + b, k.y.data() + b, k.z.data() + b);
    });
}

double Llg::MaxTorque() const {
    return magnetics::MaxTorque(field_.film(), m_, h_);
}

double Llg::TryStep(double dt, bool control) {
    const Film& film = field_.film();
    const std::uint64_t cells = film.mesh.Cells();
    RunWatch* watch = options_.watch;
    const Loops& loops = LoopsForCpu();
    detail::ThreadTeam& team = field_.team();
    // Stages 2 to 6 at m + dt Sum a k; the seventh at the normalised m5.
    for (int st = 1; st < 7; ++st) {
        const double* a = kA[st];
        // The terms of a != 0 (the seventh stage's second is 0).
        int stages[6];
        double coefficient[6];
        int terms = 0;
        for (int j = 0; j < st; ++j) {
            const double cj = dt * a[j];
            if (j > 0 && cj == 0) continue;
            stages[terms] = j;
            coefficient[terms++] = cj;
        }
        detail::ForEach(team, Chunks(), [&](int chunk, int) {
            const std::size_t b = static_cast<std::size_t>(chunk) * kChunk;
            const std::size_t n = std::min(kChunk, m_.size() - b);
            for (int c = 0; c < 3; ++c) {
                const auto part = [c, b](const VectorField& v) {
                    return (c == 0 ? v.x : c == 1 ? v.y : v.z).data() + b;
                };
                const double* k[6];
                for (int t = 0; t < terms; ++t)
                    k[t] = part(k_[stages[t]]);
                double* out = (c == 0 ? stage_.x : c == 1 ? stage_.y : stage_.z).data() + b;
                loops.combine(n, part(m_), k, coefficient, terms, out);
            }
            if (st == 6) {
                loops.normalize(n, stage_.x.data() + b, stage_.y.data() + b, stage_.z.data() + b,
                                free_.data() + b);
            }
        });
        field_.Evaluate(stage_, next_h_, st == 6 ? &next_energies_ : nullptr);
        if (watch) watch->Add(cells);
        Torque(stage_, next_h_, k_[st]);
    }
    double error = 0;
    if (control) {
        // dt Sum e k per cell, the largest of its lengths (per chunk, then
        // of the chunks: the same whatever the threads).
        double e[6];
        int stages[6];
        for (int j = 0, t = 0; j < 7; ++j) {
            if (kE[j] == 0) continue;
            stages[t] = j;
            e[t++] = kE[j];
        }
        detail::ForEach(team, Chunks(), [&](int chunk, int) {
            const std::size_t b = static_cast<std::size_t>(chunk) * kChunk;
            const std::size_t n = std::min(kChunk, m_.size() - b);
            const double* kx[6];
            const double* ky[6];
            const double* kz[6];
            for (int t = 0; t < 6; ++t) {
                kx[t] = k_[stages[t]].x.data() + b;
                ky[t] = k_[stages[t]].y.data() + b;
                kz[t] = k_[stages[t]].z.data() + b;
            }
            loops.error(n, kx, ky, kz, e, err_.data() + b);
            double largest = 0;
            for (std::size_t i = b; i < b + n; ++i)
                largest = std::max(largest, err_[i]);
            chunk_error_[static_cast<std::size_t>(chunk)] = largest;
        });
        for (const double v : chunk_error_)
            error = std::max(error, v);
        error = dt * std::sqrt(error);
        if (!(error <= options_.tolerance)) return error;
    }
    std::swap(m_, stage_);
    std::swap(h_, next_h_);
    std::swap(k_[0], k_[6]);
    energies_ = next_energies_;
    time_ += dt;
    return error;
}

void Llg::FixedStep(double dt) {
    TryStep(dt, false);
    ++accepted_;
}

Outcome Llg::AdvanceTo(double t) {
    while (time_ < t) {
        if (options_.watch && options_.watch->Stopped()) return Outcome::kStopped;
        const double left = t - time_;
        // The last step lands on t; a step within rounding of it does too.
        const bool last = dt_ >= left * (1 - 1e-12);
        const double dt = last ? left : dt_;
        const double error = TryStep(dt, true);
        const bool accepted = error <= options_.tolerance;
        const double factor =
            error > 0 ? std::clamp(0.9 * std::pow(options_.tolerance / error, 0.2), 0.2, 5.0) : 5.0;
        if (accepted) {
            ++accepted_;
            if (last) time_ = t;
            if (on_step) on_step(time_, energies_);
            // A shortened last step says little of the step that fits.
            dt_ = std::min(options_.max_step, last ? std::max(dt_, dt * factor) : dt * factor);
        } else {
            ++rejected_;
            dt_ = dt * factor;
        }
        if (!(dt_ > 0) || !std::isfinite(dt_)) dt_ = options_.first_step;
    }
    return Outcome::kSettled;
}

}  // namespace velmorin::magnetics
