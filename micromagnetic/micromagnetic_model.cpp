#include "micromagnetic/micromagnetic_model.h"

#include <algorithm>
#include <cmath>

#include "magnetics/demag.h"
#include "magnetics/detail/team.h"
#include "magnetics/effective_field.h"
#include "support/resource_pool.h"

namespace velmorin::micromagnetic {
namespace {

bool Positive(double v) {
    return std::isfinite(v) && v > 0;
}

bool Finite(magnetics::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A magnetic mesh of the element's cells `nx` wide.
magnetics::Mesh EngineMesh(const ElementMesh& mesh, int nx) {
    return magnetics::Mesh{nx, mesh.ny, mesh.dx, mesh.dy, mesh.dz};
}

// The state vectors a curve keeps beside the field: the state, the two
// before it (the predictor), the relaxation's three and the check's two.
constexpr std::size_t kStateFields = 8;

}  // namespace

ElementMesh ElementMeshOf(const MicromagneticDesign& d) {
    ElementMesh mesh;
    mesh.nx = static_cast<int>(std::max(1L, std::lround(d.track_width / d.cell)));
    mesh.ny = static_cast<int>(std::max(1L, std::lround(d.stripe_height / d.cell)));
    mesh.dx = d.track_width / mesh.nx;
    mesh.dy = d.stripe_height / mesh.ny;
    mesh.dz = d.thickness;
    return mesh;
}

ElementMesh RefinedElementMesh(const ElementMesh& mesh, int level) {
    ElementMesh fine = mesh;
    fine.nx = mesh.nx << level;
    fine.ny = mesh.ny << level;
    fine.dx = std::ldexp(mesh.dx, -level);
    fine.dy = std::ldexp(mesh.dy, -level);
    return fine;
}

HardBiasCells HardBiasCellsOf(const HardBias& bias, const ElementMesh& mesh) {
    HardBiasCells cells;
    cells.length = static_cast<int>(std::max(1L, std::lround(bias.length / mesh.dx)));
    cells.gap = static_cast<int>(std::lround(bias.gap / mesh.dx));
    return cells;
}

std::size_t EstimatedBytes(const MicromagneticDesign& design, const ElementMesh& mesh) {
    const magnetics::Mesh engine = EngineMesh(mesh, mesh.nx);
    const std::size_t vector_bytes = 3 * sizeof(double) * mesh.Cells();
    std::size_t bytes = magnetics::EffectiveField::Bytes(engine, {}) + kStateFields * vector_bytes +
                        MagnetizationFlowBytes(FlowGrid(mesh));
    if (design.hard_bias) {
        const HardBiasCells cells = HardBiasCellsOf(*design.hard_bias, mesh);
        const magnetics::Mesh wide = EngineMesh(mesh, mesh.nx + 2 * (cells.length + cells.gap));
        bytes += magnetics::Demag::Bytes(wide, 1) + 3 * 3 * sizeof(double) * wide.Cells();
    }
    return bytes;
}

MicromagneticFault CheckMicromagneticDesign(const MicromagneticDesign& design) {
    return CheckMicromagneticMesh(design, ElementMeshOf(design));
}

MicromagneticFault CheckMicromagneticMesh(const MicromagneticDesign& d, const ElementMesh& mesh) {
    using enum MicromagneticFault;
    if (!Positive(d.track_width) || !Positive(d.stripe_height) || !Positive(d.thickness) ||
        !Positive(d.cell)) {
        return kSize;
    }
    const Film& film = d.film;
    if (!Positive(film.resistivity) || !std::isfinite(film.amr_ratio) || film.amr_ratio <= -1 ||
        !std::isfinite(film.current_angle)) {
        return kFilm;
    }
    if (film.stripes) {
        const Stripes& s = *film.stripes;
        if (!std::isfinite(s.angle) || !Positive(s.pitch) || !std::isfinite(s.width) ||
            s.width < 0 || !Positive(s.ratio)) {
            return kFilm;
        }
    }
    const magnetics::Material& m = d.material;
    if (!Positive(m.ms) || !std::isfinite(m.exchange) || m.exchange < 0 ||
        !std::isfinite(m.anisotropy) || !Finite(m.easy_axis) || magnetics::Norm(m.easy_axis) == 0 ||
        !std::isfinite(m.damping) || m.damping < 0) {
        return kMaterial;
    }
    if (!std::isfinite(d.field_angle) || !Finite(d.bias_field) ||
        (d.field_decay && !Positive(*d.field_decay))) {
        return kField;
    }
    if (d.hard_bias) {
        const HardBias& b = *d.hard_bias;
        if (!std::isfinite(b.remanence) || b.remanence < 0 || !Positive(b.length) ||
            !std::isfinite(b.gap) || b.gap < 0) {
            return kHardBias;
        }
    }
    if (d.cell > d.stripe_height / 2 || d.cell > d.track_width / 2) return kCellAboveHalfSide;
    // Compared as doubles first: a side of 1e30 cells must not overflow an int.
    if (d.track_width / d.cell >= kMaxElementCellsPerSide + 0.5 ||
        d.stripe_height / d.cell >= kMaxElementCellsPerSide + 0.5 ||
        mesh.nx > kMaxElementCellsPerSide || mesh.ny > kMaxElementCellsPerSide) {
        return kTooManyCells;
    }
    if (d.hard_bias) {
        const double wide =
            (d.track_width + 2 * (d.hard_bias->length + d.hard_bias->gap)) / mesh.dx;
        if (!(wide < magnetics::kMaxCellsPerSide)) return kTooManyCells;
    }
    if (EstimatedBytes(d, mesh) > kMemoryBudgetBytes) return kMemory;
    return kNone;
}

magnetics::Film ElementFilm(const MicromagneticDesign& design, const ElementMesh& mesh) {
    magnetics::Material material = design.material;
    material.easy_axis = magnetics::Unit(material.easy_axis);
    return magnetics::Film::Uniform(EngineMesh(mesh, mesh.nx), material);
}

magnetics::Vec3 FieldDirection(const MicromagneticDesign& design) {
    return {std::cos(design.field_angle), std::sin(design.field_angle), 0};
}

std::vector<double> MediaProfile(const MicromagneticDesign& design, const ElementMesh& mesh) {
    std::vector<double> profile(static_cast<std::size_t>(mesh.ny), 1.0);
    if (!design.field_decay) return profile;
    for (int iy = 0; iy < mesh.ny; ++iy)
        profile[static_cast<std::size_t>(iy)] =
            std::exp(-(iy + 0.5) * mesh.dy / *design.field_decay);
    return profile;
}

magnetics::VectorField HardBiasField(const MicromagneticDesign& design, const ElementMesh& mesh,
                                     int threads) {
    if (!design.hard_bias || design.hard_bias->remanence == 0) return {};
    const HardBiasCells cells = HardBiasCellsOf(*design.hard_bias, mesh);
    const int offset = cells.length + cells.gap;
    const int wide_nx = mesh.nx + 2 * offset;
    const magnetics::Mesh wide = EngineMesh(mesh, wide_nx);
    magnetics::VectorField m(wide.Cells());
    std::vector<double> ms(wide.Cells(), 0.0);
    for (int iy = 0; iy < mesh.ny; ++iy) {
        for (int ix = 0; ix < wide_nx; ++ix) {
            if (ix >= cells.length && ix < wide_nx - cells.length) continue;
            const std::size_t i = static_cast<std::size_t>(iy) * wide_nx + ix;
            m.x[i] = 1;
            ms[i] = design.hard_bias->remanence;
        }
    }
    magnetics::detail::ThreadTeam team(std::max(1, threads));
    magnetics::Demag demag(wide, team);
    magnetics::VectorField h(wide.Cells());
    demag.Field(m, ms, h);
    magnetics::VectorField field(mesh.Cells());
    for (int iy = 0; iy < mesh.ny; ++iy) {
        for (int ix = 0; ix < mesh.nx; ++ix) {
            const std::size_t from = static_cast<std::size_t>(iy) * wide_nx + ix + offset;
            field.Set(static_cast<std::size_t>(iy) * mesh.nx + ix, h.At(from));
        }
    }
    return field;
}

CellGrid FlowGrid(const ElementMesh& mesh) {
    return CellGrid{{mesh.nx, mesh.ny, 1}, {mesh.dx, mesh.dy, mesh.dz}};
}

}  // namespace velmorin::micromagnetic
