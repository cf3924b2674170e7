// The micromagnetic engine's states and runs as files for other tools: the
// magnetization as OVF 2.0 (ovf_file.h), a start state read from one
// (ovf_reader.h), and the tables of relaxed states and of dynamics, as
// mumax3 writes its table.txt (data_table.h reads them back).
//
// Magnetization: m on the film's cells (magnetics/film.h), cell (ix, iy)
// centred at ((ix + 1/2) dx, (iy + 1/2) dy, dz / 2) in metres (meshunit m),
// so the file's box is exactly the film: 0 to nx dx, 0 to ny dy, 0 to dz.
// Points run x fastest (along the track), then y (from the air-bearing
// edge); m_x m_y m_z without a unit ("1"), 0 in cells of Ms 0.
//
// Tables: a first line "# " and the columns, tab-separated, each with its
// unit in parentheses; then a row a line, numbers in the shortest text that
// reads back, tab-separated. Fields are the uniform external field (the
// applied field and the bias together) as H in A/m and as mu0 H in T
// (B_extx, B_exty, B_extz, the columns other tools' tables name), energies in
// J, the largest torque |m x H| of the free cells in A/m.
//   states (relax: one row; loop: a row per field)
//     point, branch (1 the field's magnitude rising, -1 falling, 0 none),
//     H (A/m, the magnitude along the loop's direction; 0 for relax), Hx, Hy,
//     Hz, B_extx, B_exty, B_extz, mx, my, mz, E_total, E_exchange,
//     E_anisotropy, E_zeeman, E_demag, max_torque, settled (1 or 0), steps
//   dynamics (evolve: a row every interval, the first at t = 0)
//     t (s), mx, my, mz, E_total, E_exchange, E_anisotropy, E_zeeman,
//     E_demag, Hx, Hy, Hz, B_extx, B_exty, B_extz, max_torque
#pragma once

#include <string>
#include <vector>

#include "export/ovf_file.h"
#include "export/ovf_reader.h"
#include "magnetics/effective_field.h"
#include "magnetics/film.h"
#include "support/checked.h"

namespace velmorin {

// The film's magnetization as an OVF 2.0 field; `m` must outlive it.
VectorField MagnetizationOvf(const magnetics::Film& film, const magnetics::VectorField& m,
                             std::string title, std::vector<std::string> descriptions);

// A start state for the film from an OVF file's field, each value
// normalised (OOMMF's files hold M in A/m, mumax3's m), or why not, to follow
// the file's name: a field of other than 3 values a point, a mesh unit that
// is no length, a mesh other than the film's (its cells' counts, and their
// sizes within 1e-4), or a magnetic cell whose value is 0.
Checked<magnetics::VectorField> StateFromOvf(const OvfField& field, const magnetics::Film& film);

// The field of the OVF file at `path` as a start state for the film: its
// values read up to the film's cells' worth (ReadOvfFile), or why not, to
// follow the file's name. A file too large for the film says that its mesh
// is not the film's, as StateFromOvf says it, where its header tells its
// mesh. `failure` as ReadOvfFile's.
Checked<OvfField> ReadStartFile(const std::string& path, const magnetics::Film& film,
                                OvfFileFailure* failure = nullptr);

// The film's mesh in words: "128 x 32 x 1 cells of 3.90625 x 3.90625 x 3 nm".
std::string MeshText(const magnetics::Mesh& mesh);

// A state of the film, for a row of the states table.
struct StateRow {
    int point = 0;
    int branch = 0;            // 1, -1 or 0
    double along = 0;          // A/m, along the loop's direction
    magnetics::Vec3 external;  // the applied field and the bias, A/m
    magnetics::Vec3 mean;      // <m>
    magnetics::Energies energies;
    double max_torque = 0;  // A/m
    bool settled = false;
    long steps = 0;
};

struct DynamicsRow {
    double time = 0;  // s
    magnetics::Vec3 mean;
    magnetics::Energies energies;
    magnetics::Vec3 external;  // A/m
    double max_torque = 0;     // A/m
};

std::string StatesTableHeader();
std::string StatesTableRow(const StateRow& row);
std::string DynamicsTableHeader();
std::string DynamicsTableRow(const DynamicsRow& row);

}  // namespace velmorin
