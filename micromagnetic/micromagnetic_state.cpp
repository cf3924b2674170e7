#include "micromagnetic/micromagnetic_state.h"

#include <algorithm>
#include <cmath>

#include "magnetics/outcome.h"
#include "magnetics/relax.h"

namespace velmorin::micromagnetic {
namespace {

using magnetics::Vec3;
using magnetics::VectorField;

// A drop of the energy below this share of its terms' magnitudes is
// rounding, not a lower state.
constexpr double kProbeNoise = 1e-11;
// Two turns lower the energy alike when their drops differ by less than
// this share of the larger.
constexpr double kProbeTie = 0.25;
// Relaxations after the first that a step may take from a lower turn.
constexpr int kMaxProbeRounds = 2;

// Every free cell of `from` turned in the plane by `angle` into `to`.
void TurnInPlane(const magnetics::Film& film, const VectorField& from, double angle,
                 VectorField& to) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    to = from;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!film.Free(i)) continue;
        to.x[i] = c * from.x[i] - s * from.y[i];
        to.y[i] = s * from.x[i] + c * from.y[i];
    }
}

}  // namespace

SensorState::SensorState(const MicromagneticDesign& design, int threads)
    : SensorState(design, ElementMeshOf(design), threads) {}

SensorState::SensorState(const MicromagneticDesign& design, const ElementMesh& mesh, int threads)
    : design_(design),
      mesh_(mesh),
      direction_(FieldDirection(design)),
      profile_(MediaProfile(design, mesh)),
      hard_bias_(HardBiasField(design, mesh, threads)) {
    field_ = std::make_unique<magnetics::EffectiveField>(
        ElementFilm(design, mesh), magnetics::FieldOptions{.demag = true, .threads = threads});
    field_->zeeman().SetBias(design.bias_field);
    flow_ = std::make_unique<MagnetizationSolver>(FlowGrid(mesh), design.film, ContactSides::kXEnds,
                                                  threads);
    h_ = VectorField(mesh.Cells());
}

SensorState::~SensorState() = default;

void SensorState::Reset() {
    started_ = false;
    steps_taken_ = 0;
    m_ = {};
    before_ = {};
    flow_->Reset();
}

Vec3 SensorState::StartDirection() const {
    // The direction the element's bias sets: the bias field and the
    // magnets' mean field over the element; +x, the track, without bias.
    Vec3 bias = design_.bias_field;
    if (hard_bias_.size() != 0) {
        Vec3 sum;
        for (std::size_t i = 0; i < hard_bias_.size(); ++i)
            sum = sum + hard_bias_.At(i);
        bias = bias + (1.0 / static_cast<double>(hard_bias_.size())) * sum;
    }
    return magnetics::Norm(bias) > 0 ? bias : Vec3{1, 0, 0};
}

void SensorState::SetField(double field) {
    const bool decaying = design_.field_decay.has_value();
    magnetics::Zeeman& zeeman = field_->zeeman();
    if (!decaying) {
        zeeman.SetApplied(field * direction_);
        if (hard_bias_.size() != 0 && zeeman.CellField().size() == 0)
            zeeman.SetCellField(hard_bias_);
        return;
    }
    VectorField cell = hard_bias_.size() != 0 ? hard_bias_ : VectorField(mesh_.Cells());
    for (int iy = 0; iy < mesh_.ny; ++iy) {
        const Vec3 h = field * profile_[static_cast<std::size_t>(iy)] * direction_;
        for (int ix = 0; ix < mesh_.nx; ++ix) {
            const std::size_t i = static_cast<std::size_t>(iy) * mesh_.nx + ix;
            cell.x[i] += h.x;
            cell.y[i] += h.y;
            cell.z[i] += h.z;
        }
    }
    zeeman.SetCellField(std::move(cell));
}

void SensorState::Predict(double field) {
    if (steps_taken_ < 2 || field_last_ == field_before_) return;
    const double ratio = (field - field_last_) / (field_last_ - field_before_);
    if (!(ratio > 0 && ratio <= 1)) return;
    const magnetics::Film& film = field_->film();
    // The chord of kPredictedTurn.
    const double largest = 2 * std::sin(kPredictedTurn / 2);
    for (std::size_t i = 0; i < m_.size(); ++i) {
        if (film.Free(i) && magnetics::Norm(m_.At(i) - before_.At(i)) > largest) return;
    }
    for (std::size_t i = 0; i < m_.size(); ++i) {
        if (!film.Free(i)) continue;
        const Vec3 now = m_.At(i);
        m_.Set(i, magnetics::Unit(now + ratio * (now - before_.At(i))));
    }
}

bool SensorState::Relax(StatePoint& point, RunWatch* watch) {
    // One run of the minimiser, stopped between its steps once `watch` is.
    const auto relax = [&]() {
        magnetics::RunWatch inner;
        magnetics::RelaxOptions options;
        options.torque = kTorqueTolerance;
        options.watch = &inner;
        if (watch != nullptr) {
            options.on_step = [&](const magnetics::RelaxStep&) {
                if (watch->Stopped()) inner.Stop();
            };
            if (watch->Stopped()) inner.Stop();
        }
        const magnetics::RelaxResult result = magnetics::Relax(*field_, m_, options);
        point.steps += result.steps;
        point.evaluations += result.evaluations;
        point.energy = result.energies.Total();
        point.settled = result.outcome == magnetics::Outcome::kSettled;
        return result;
    };
    magnetics::RelaxResult result = relax();
    for (int round = 0; round <= kMaxProbeRounds; ++round) {
        if (result.outcome == magnetics::Outcome::kStopped) return false;
        if (!point.settled || round == kMaxProbeRounds) break;
        if (!LowerTurn(result.energies.Total(), result.energies.Magnitude(), point)) break;
        std::swap(m_, turned_);
        result = relax();
    }
    return true;
}

bool SensorState::LowerTurn(double energy, double magnitude, StatePoint& point) {
    const magnetics::Film& film = field_->film();
    const double noise = kProbeNoise * magnitude;
    double drop[2];
    Vec3 mean[2];
    magnetics::Energies turned_energy;
    for (int k = 0; k < 2; ++k) {
        TurnInPlane(film, m_, k == 0 ? kProbeTurn : -kProbeTurn, turned_);
        field_->Evaluate(turned_, h_, &turned_energy);
        ++point.evaluations;
        drop[k] = energy - turned_energy.Total();
        mean[k] = magnetics::MeanMagnetization(film, turned_);
    }
    if (!(drop[0] > noise) && !(drop[1] > noise)) return false;
    int pick = drop[0] >= drop[1] ? 0 : 1;
    if (drop[0] > noise && drop[1] > noise &&
        std::fabs(drop[0] - drop[1]) <= kProbeTie * std::max(drop[0], drop[1])) {
        // Alike: the turn towards +x, then towards +y.
        const double dx = mean[0].x - mean[1].x;
        pick = std::fabs(dx) > 1e-12 ? (dx > 0 ? 0 : 1) : (mean[0].y >= mean[1].y ? 0 : 1);
    }
    TurnInPlane(film, m_, pick == 0 ? kProbeTurn : -kProbeTurn, turned_);
    return true;
}

std::optional<StatePoint> SensorState::Step(double field, magnetics::Branch branch,
                                            RunWatch* watch) {
    SetField(field);
    if (!started_) {
        m_ = magnetics::UniformState(field_->film(), StartDirection());
        started_ = true;
        steps_taken_ = 0;
    }
    VectorField last = m_;
    Predict(field);
    StatePoint point;
    point.field = field;
    point.branch = branch;
    if (!Relax(point, watch)) return std::nullopt;
    before_ = std::move(last);
    field_before_ = field_last_;
    field_last_ = field;
    ++steps_taken_;
    point.mean = magnetics::MeanMagnetization(field_->film(), m_);
    const MagnetizationFlow flow = flow_->Solve(Interleaved());
    point.resistance_ohm = flow.resistance_ohm;
    point.converged = flow.converged;
    return point;
}

std::vector<double> SensorState::CurrentDensity() {
    if (!started_) return {};
    const MagnetizationFlow flow = flow_->Solve(Interleaved(), true);
    std::vector<double> density(2 * mesh_.Cells());
    for (std::size_t i = 0; i < mesh_.Cells(); ++i) {
        density[2 * i] = flow.density[3 * i];
        density[2 * i + 1] = flow.density[3 * i + 1];
    }
    return density;
}

StateSnapshot SensorState::Snapshot(const StatePoint& point) {
    return StateSnapshot{point, mesh_, m_, CurrentDensity()};
}

std::vector<double> SensorState::Interleaved() const {
    std::vector<double> m(3 * m_.size());
    for (std::size_t i = 0; i < m_.size(); ++i) {
        m[3 * i] = m_.x[i];
        m[3 * i + 1] = m_.y[i];
        m[3 * i + 2] = m_.z[i];
    }
    return m;
}

}  // namespace velmorin::micromagnetic
