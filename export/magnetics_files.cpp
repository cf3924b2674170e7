/*
 * Carries a film's magnetization to an OVF field and back to a start state, and makes the text
 * lines of two tab-separated tables, one for states and one for time steps. On the way out, the
 * field reads its values from the magnetization only when asked. On the way in, the file's header
 * is held against the film's mesh before any value is used, and each magnetic cell's vector is
 * scaled to length 1. The table functions return one line at a time, so the caller puts the header
 * line first and then the rows.
 */
#include "export/magnetics_files.h"

#include <cmath>
#include <initializer_list>

#include "support/number_text.h"

namespace velmorin {
namespace {

// Values go in the order given, and nothing checks them against the column names: a row and its
// header must be changed together.
std::string Row(std::initializer_list<double> values) {
    std::string line;
    for (const double v : values) {
        if (!line.empty()) line += '\t';
        line += ShortestText(v == 0 ? 0.0 : v);  // no "-0"
    }
    return line + "\n";
}

std::string Header(std::initializer_list<const char*> columns) {
    std::string line = "# ";
    // The line already holds "# ", so an empty line can't mark the first column as it does in Row.
    bool first = true;
    for (const char* c : columns) {
        if (!first) line += '\t';
        line += c;
        first = false;
    }
    return line + "\n";
}

// mu0 H in T.
magnetics::Vec3 Tesla(magnetics::Vec3 h) {
    return magnetics::kMu0 * h;
}

std::string Nanometres(double metres) {
    return ShortestText(metres * 1e9);
}

std::string MeshWords(int nx, int ny, int nz, double dx, double dy, double dz) {
    return std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz) +
           " cells of " + Nanometres(dx) + " x " + Nanometres(dy) + " x " + Nanometres(dz) + " nm";
}

}  // namespace

VectorField MagnetizationOvf(const magnetics::Film& film, const magnetics::VectorField& m,
                             std::string title, std::vector<std::string> descriptions) {
    const magnetics::Mesh& mesh = film.mesh;
    VectorField f;
    f.title = std::move(title);
    f.descriptions = std::move(descriptions);
    // mesh_unit: m, the default
    f.nodes = {mesh.nx, mesh.ny, 1};
    f.step = {mesh.dx, mesh.dy, mesh.dz};
    // The base is the centre of the first cell, which puts the film's corner at 0: cells of 5 nm
    // start at 2.5 nm.
    f.base = {mesh.dx / 2, mesh.dy / 2, mesh.dz / 2};
    f.labels = {"m_x", "m_y", "m_z"};
    f.units = {"1", "1", "1"};
    // Holds a reference to m, not a copy, so m must outlive the returned field and stay unchanged
    // until it is written.
    f.value = [&m](std::size_t k) { return std::array<double, 3>{m.x[k], m.y[k], m.z[k]}; };
    return f;
}

std::string MeshText(const magnetics::Mesh& mesh) {
    return MeshWords(mesh.nx, mesh.ny, 1, mesh.dx, mesh.dy, mesh.dz);
}

namespace {

// Why the field's header does not fit the film, or "".
std::string HeaderProblem(const OvfField& field, const magnetics::Film& film) {
    const magnetics::Mesh& mesh = film.mesh;
    if (field.dimension != 3) {
        return "holds " + std::to_string(field.dimension) +
               " values a point; a magnetization has 3";
    }
    const double unit = MetresPerMeshUnit(field.mesh_unit);
    // A unit that is no length gives 0; it is refused here because the steps below could not be
    // turned into metres.
    if (!(unit > 0)) {
        return "has the mesh unit '" + field.mesh_unit + "', not a length (m, um, µm or nm)";
    }
    const double want[3] = {mesh.dx, mesh.dy, mesh.dz};
    bool same = field.nodes[0] == mesh.nx && field.nodes[1] == mesh.ny && field.nodes[2] == 1;
    for (int a = 0; a < 3 && same; ++a) {
        const double step = field.step[static_cast<std::size_t>(a)] * unit;
        // The tolerance is relative, so steps rounded in a file's text still match: a 5 nm cell
        // may be off by 0.0005 nm. A step that is not a number fails the comparison and is
        // refused.
        same = std::fabs(step - want[a]) <= 1e-4 * want[a];
    }
    if (!same) {
        return "has a mesh of " +
               MeshWords(field.nodes[0], field.nodes[1], field.nodes[2], field.step[0] * unit,
                         field.step[1] * unit, field.step[2] * unit) +
               ", not the film's " + MeshText(mesh);
    }
    return {};
}

}  // namespace

// Needs a field read with its values: the header check makes the node counts and the 3 values per
// cell agree with the film, which is what the indexing below relies on.
Checked<magnetics::VectorField> StateFromOvf(const OvfField& field, const magnetics::Film& film) {
    const magnetics::Mesh& mesh = film.mesh;
    if (const std::string problem = HeaderProblem(field, film); !problem.empty())
        return Refusal{problem};
    magnetics::VectorField m(mesh.Cells());
    for (std::size_t i = 0; i < m.size(); ++i) {
        const magnetics::Vec3 v{field.values[3 * i], field.values[3 * i + 1],
                                field.values[3 * i + 2]};
        // Cells outside the magnet are passed over before the length test, so zeros there don't
        // refuse the file.
        if (!film.Magnetic(i)) continue;
        const double n = magnetics::Norm(v);
        // Written as a negation so that NaN is refused along with zero. Cells run along x first:
        // with nx = 4, i = 6 is reported as cell (2, 1).
        if (!(n > 0) || !std::isfinite(n)) {
            return Refusal{"has no direction at cell (" + std::to_string(i % mesh.nx) + ", " +
                           std::to_string(i / mesh.nx) + "), which is magnetic"};
        }
        // Only the direction is kept, so a file in A/m serves as well as one of unit vectors: (0,
        // 3, 4) becomes (0, 0.6, 0.8).
        m.Set(i, (1 / n) * v);
    }
    return m;
}

Checked<OvfField> ReadStartFile(const std::string& path, const magnetics::Film& film,
                                OvfFileFailure* failure) {
    Checked<OvfField> field = ReadOvfFile(path, 3 * film.mesh.Cells(), failure);
    // A failure of the file itself goes back as it is. With a null `failure` the two cases can't
    // be told apart, so the header is tried for any refusal.
    if (field.ok() || (failure != nullptr && failure->file)) return field;
    // Refused: where that is for its size, its header names the mesh.
    const Checked<OvfField> header = ReadOvfHeader(path);
    // The mesh reason replaces the first one only when the header reads and does not fit;
    // otherwise the reader's own reason stands.
    if (header.ok()) {
        if (const std::string problem = HeaderProblem(header.Value(), film); !problem.empty())
            return Refusal{problem};
    }
    return field;
}

std::string StatesTableHeader() {
    return Header(
        {"point ()",     "branch ()",   "H (A/m)",          "Hx (A/m)",       "Hy (A/m)",
         "Hz (A/m)",     "B_extx (T)",  "B_exty (T)",       "B_extz (T)",     "mx ()",
         "my ()",        "mz ()",       "E_total (J)",      "E_exchange (J)", "E_anisotropy (J)",
         "E_zeeman (J)", "E_demag (J)", "max_torque (A/m)", "settled ()",     "steps ()"});
}

// Gives its 20 values in the order of StatesTableHeader. The counts are cast because a braced list
// of doubles takes no narrowing from integers, and `settled` is written as 1 or 0.
std::string StatesTableRow(const StateRow& r) {
    const magnetics::Vec3 b = Tesla(r.external);
    const magnetics::Energies& e = r.energies;
    return Row({static_cast<double>(r.point),
                static_cast<double>(r.branch),
                r.along,
                r.external.x,
                r.external.y,
                r.external.z,
                b.x,
                b.y,
                b.z,
                r.mean.x,
                r.mean.y,
                r.mean.z,
                e.Total(),
                e.exchange,
                e.anisotropy,
                e.zeeman,
                e.demag,
                r.max_torque,
                r.settled ? 1.0 : 0.0,
                static_cast<double>(r.steps)});
}

std::string DynamicsTableHeader() {
    return Header({"t (s)", "mx ()", "my ()", "mz ()", "E_total (J)", "E_exchange (J)",
                   "E_anisotropy (J)", "E_zeeman (J)", "E_demag (J)", "Hx (A/m)", "Hy (A/m)",
                   "Hz (A/m)", "B_extx (T)", "B_exty (T)", "B_extz (T)", "max_torque (A/m)"});
}

// Follows DynamicsTableHeader, where the energies come before the applied field, unlike in the
// states table.
std::string DynamicsTableRow(const DynamicsRow& r) {
    const magnetics::Vec3 b = Tesla(r.external);
    const magnetics::Energies& e = r.energies;
    return Row({r.time, r.mean.x, r.mean.y, r.mean.z, e.Total(), e.exchange, e.anisotropy, e.zeeman,
                e.demag, r.external.x, r.external.y, r.external.z, b.x, b.y, b.z, r.max_torque});
}

}  // namespace velmorin
