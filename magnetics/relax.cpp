#include "magnetics/relax.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "magnetics/detail/lanes.h"

namespace velmorin::magnetics {
namespace {

// Rounding of the energy: a rise below this share of the terms' magnitudes
// is noise, not a rise.
constexpr double kEnergyNoise = 1e-13;
// Steps tried in a row without lowering the energy before the run gives up.
constexpr int kMaxRetries = 40;
// The cells in chunks, the team's tasks; sums and maxima are taken per
// chunk and then over the chunks in order, whatever the threads.
constexpr std::size_t kChunk = 16384;

// The loops of a step, on pointers the compiler may take as apart, each
// compiled for SSE2 and for AVX2 (the same operations in the same order).
// f: 1 for a free cell, else 0; h is scaled by inv = 1 / Ms_max.

// The Cayley step of length tau from m into t: w = m x inv h,
// t = ((1 - a) m + tau w x m) / (1 + a), a = tau^2 |w|^2 / 4 (0 where m is
// 0; the fixed cells are put back afterwards).
VELMORIN_INLINE void StepLoop(std::size_t n, const double* __restrict mx,
                              const double* __restrict my, const double* __restrict mz,
                              const double* __restrict hx, const double* __restrict hy,
                              const double* __restrict hz, double inv, double tau,
                              double* __restrict tx, double* __restrict ty, double* __restrict tz) {
    for (std::size_t i = 0; i < n; ++i) {
        const double ax = inv * hx[i], ay = inv * hy[i], az = inv * hz[i];
        const double wx = my[i] * az - mz[i] * ay;
        const double wy = mz[i] * ax - mx[i] * az;
        const double wz = mx[i] * ay - my[i] * ax;
        const double a = tau * tau * (wx * wx + wy * wy + wz * wz) / 4;
        const double s = 1 / (1 + a), c = 1 - a;
        const double ux = s * (c * mx[i] + tau * (wy * mz[i] - wz * my[i]));
        const double uy = s * (c * my[i] + tau * (wz * mx[i] - wx * mz[i]));
        const double uz = s * (c * mz[i] + tau * (wx * my[i] - wy * mx[i]));
        tx[i] = ux;
        ty[i] = uy;
        tz[i] = uz;
    }
}

struct StepSums {
    double ss = 0, sy = 0, yy = 0;  // Barzilai-Borwein: s.s, s.y, y.y
    double w2 = 0;                  // the largest |m' x h'|^2 / Ms_max^2
};

// Per free cell, s = m' - m, y = g' - g with g = (m.h) m - h (h scaled),
// summed; and the largest |m' x h'|^2.
VELMORIN_INLINE void SumsLoop(std::size_t n, const double* __restrict mx,
                              const double* __restrict my, const double* __restrict mz,
                              const double* __restrict hx, const double* __restrict hy,
                              const double* __restrict hz, const double* __restrict tx,
                              const double* __restrict ty, const double* __restrict tz,
                              const double* __restrict gx, const double* __restrict gy,
                              const double* __restrict gz, const double* __restrict f, double inv,
                              double* __restrict terms) {
    for (std::size_t i = 0; i < n; ++i) {
        const double ax = inv * hx[i], ay = inv * hy[i], az = inv * hz[i];
        const double bx = inv * gx[i], by = inv * gy[i], bz = inv * gz[i];
        const double d0 = mx[i] * ax + my[i] * ay + mz[i] * az;
        const double d1 = tx[i] * bx + ty[i] * by + tz[i] * bz;
        const double sx = tx[i] - mx[i], sy = ty[i] - my[i], sz = tz[i] - mz[i];
        const double yx = (d1 * tx[i] - bx) - (d0 * mx[i] - ax);
        const double yy = (d1 * ty[i] - by) - (d0 * my[i] - ay);
        const double yz = (d1 * tz[i] - bz) - (d0 * mz[i] - az);
        const double wx = ty[i] * bz - tz[i] * by;
        const double wy = tz[i] * bx - tx[i] * bz;
        const double wz = tx[i] * by - ty[i] * bx;
        const double k = f[i];
        terms[4 * i] = k * (sx * sx + sy * sy + sz * sz);
        terms[4 * i + 1] = k * (sx * yx + sy * yy + sz * yz);
        terms[4 * i + 2] = k * (yx * yx + yy * yy + yz * yz);
        terms[4 * i + 3] = k * (wx * wx + wy * wy + wz * wz);
    }
}

VELMORIN_AVX2 void StepAvx2(std::size_t n, const double* mx, const double* my, const double* mz,
                            const double* hx, const double* hy, const double* hz, double inv,
                            double tau, double* tx, double* ty, double* tz) {
    StepLoop(n, mx, my, mz, hx, hy, hz, inv, tau, tx, ty, tz);
}
void StepSse2(std::size_t n, const double* mx, const double* my, const double* mz, const double* hx,
              const double* hy, const double* hz, double inv, double tau, double* tx, double* ty,
              double* tz) {
    StepLoop(n, mx, my, mz, hx, hy, hz, inv, tau, tx, ty, tz);
}
VELMORIN_AVX2 void SumsAvx2(std::size_t n, const double* mx, const double* my, const double* mz,
                            const double* hx, const double* hy, const double* hz, const double* tx,
                            const double* ty, const double* tz, const double* gx, const double* gy,
                            const double* gz, const double* f, double inv, double* terms) {
    SumsLoop(n, mx, my, mz, hx, hy, hz, tx, ty, tz, gx, gy, gz, f, inv, terms);
}
void SumsSse2(std::size_t n, const double* mx, const double* my, const double* mz, const double* hx,
              const double* hy, const double* hz, const double* tx, const double* ty,
              const double* tz, const double* gx, const double* gy, const double* gz,
              const double* f, double inv, double* terms) {
    SumsLoop(n, mx, my, mz, hx, hy, hz, tx, ty, tz, gx, gy, gz, f, inv, terms);
}

// The largest |m x h|^2 over the free cells of a chunk (h scaled).
double ChunkTorque(std::size_t b, std::size_t n, const VectorField& m, const VectorField& h,
                   const double* f, double inv) {
    double largest = 0;
    for (std::size_t i = b; i < b + n; ++i) {
        const double ax = inv * h.x[i], ay = inv * h.y[i], az = inv * h.z[i];
        const double wx = m.y[i] * az - m.z[i] * ay;
        const double wy = m.z[i] * ax - m.x[i] * az;
        const double wz = m.x[i] * ay - m.y[i] * ax;
        largest = std::max(largest, f[i] * (wx * wx + wy * wy + wz * wz));
    }
    return largest;
}

}  // namespace

RelaxResult Relax(EffectiveField& field, VectorField& m, const RelaxOptions& options) {
    const Film& film = field.film();
    const std::size_t n = m.size();
    const double scale = film.LargestMs();
    const double inv = 1 / scale;
    const std::uint64_t cells = film.mesh.Cells();
    RunWatch* watch = options.watch;
    detail::ThreadTeam& team = field.team();
    const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
    const auto range = [n](int chunk) {
        const std::size_t b = static_cast<std::size_t>(chunk) * kChunk;
        return std::pair{b, std::min(kChunk, n - b)};
    };
    std::vector<double> free(n);
    std::vector<std::size_t> fixed;  // magnetic cells that keep their m
    for (std::size_t i = 0; i < n; ++i) {
        free[i] = film.Free(i) ? 1.0 : 0.0;
        if (film.Magnetic(i) && !film.Free(i)) fixed.push_back(i);
    }

    VectorField h(n), trial(n), trial_h(n);
    std::vector<double> terms(4 * n);
    std::vector<StepSums> sums(static_cast<std::size_t>(chunks));
    Energies energy, trial_energy;
    field.Evaluate(m, h, &energy);
    RelaxResult result;
    result.evaluations = 1;
    if (watch) watch->Add(cells);

    detail::ForEach(team, chunks, [&](int chunk, int) {
        const auto [b, count] = range(chunk);
        sums[static_cast<std::size_t>(chunk)].w2 = ChunkTorque(b, count, m, h, free.data(), inv);
    });
    double w2 = 0;
    for (const StepSums& s : sums)
        w2 = std::max(w2, s.w2);
    double w_max = std::sqrt(w2);
    double tau = w_max > 0 ? 0.01 / w_max : 1;
    int retries = 0;
    const bool avx2 = detail::UseAvx2();
    for (;;) {
        if (w_max < options.torque) {
            result.outcome = Outcome::kSettled;
            break;
        }
        if (result.steps >= options.max_steps || retries > kMaxRetries) {
            result.outcome = Outcome::kUnsettled;
            break;
        }
        if (watch && watch->Stopped()) {
            result.outcome = Outcome::kStopped;
            break;
        }
        // No cell turns by more than kMaxTurn (2 atan(tau |w| / 2)).
        tau = std::min(tau, 2 * std::tan(kMaxTurn / 2) / w_max);
        detail::ForEach(team, chunks, [&](int chunk, int) {
            const auto [b, count] = range(chunk);
            (avx2 ? StepAvx2 : StepSse2)(count, m.x.data() + b, m.y.data() + b, m.z.data() + b,
                                         h.x.data() + b, h.y.data() + b, h.z.data() + b, inv, tau,
                                         trial.x.data() + b, trial.y.data() + b,
                                         trial.z.data() + b);
        });
        for (const std::size_t i : fixed)
            trial.Set(i, m.At(i));
        field.Evaluate(trial, trial_h, &trial_energy);
        ++result.evaluations;
        if (watch) watch->Add(cells);
        if (trial_energy.Total() >
            energy.Total() +
                kEnergyNoise * std::max(energy.Magnitude(), trial_energy.Magnitude())) {
            tau /= 4;
            ++retries;
            continue;
        }
        retries = 0;
        // Barzilai-Borwein: s = m' - m, y = g' - g, g = -(h - (m.h) m); and the
        // torque of the new state.
        detail::ForEach(team, chunks, [&](int chunk, int) {
            const auto [b, count] = range(chunk);
            double* t = terms.data() + 4 * b;
            (avx2 ? SumsAvx2 : SumsSse2)(count, m.x.data() + b, m.y.data() + b, m.z.data() + b,
                                         h.x.data() + b, h.y.data() + b, h.z.data() + b,
                                         trial.x.data() + b, trial.y.data() + b, trial.z.data() + b,
                                         trial_h.x.data() + b, trial_h.y.data() + b,
                                         trial_h.z.data() + b, free.data() + b, inv, t);
            StepSums s;
            for (std::size_t i = 0; i < count; ++i) {
                s.ss += t[4 * i];
                s.sy += t[4 * i + 1];
                s.yy += t[4 * i + 2];
                s.w2 = std::max(s.w2, t[4 * i + 3]);
            }
            sums[static_cast<std::size_t>(chunk)] = s;
        });
        double ss = 0, sy = 0, yy = 0;
        w2 = 0;
        for (const StepSums& s : sums) {
            ss += s.ss;
            sy += s.sy;
            yy += s.yy;
            w2 = std::max(w2, s.w2);
        }
        std::swap(m, trial);
        std::swap(h, trial_h);
        energy = trial_energy;
        ++result.steps;
        w_max = std::sqrt(w2);
        if (sy > 0) {
            tau = result.steps % 2 == 1 ? ss / sy : sy / yy;
        } else {
            tau *= 2;
        }
        if (options.on_step) options.on_step({result.steps, w_max * scale, energy});
    }
    result.max_torque = w_max * scale;
    result.energies = energy;
    return result;
}

}  // namespace velmorin::magnetics
