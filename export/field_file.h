// A run's fields as files for other tools: the magnetization and the current
// density of a design's run (design/sensor_run.h) as OVF 2.0 (ovf_file.h) or
// CSV, for velmorin-cli's field command, the Inspector's exports and the
// Python module alike.
//
// Axes: x along the track (the columns, the sense current's direction), y
// from the air-bearing edge (the rows: row 0 at y = 0, where the field
// enters), z across the film. Lengths are metres for the physical model
// (meshunit "m"); the exact model's cells are of unit size, and its files
// say meshunit "1": OVF readers take the mesh unit as a plain word, "1" is
// the word OVF files use for a quantity without a unit (the magnetization's
// valueunits), and a reader that assumes metres still sees the grid's true
// shape, cells of 1 x 1.
//
// Magnetization, physical model: on the cells of the element, the mesh of
// the current density below (cell (i, j) between the nodes of rows i, i + 1
// and columns j, j + 1, centred at ((j + 1/2) hx, (i + 1/2) hy), the box
// exactly the element: xmin = 0, xmax = W), each cell's m the direction of
// the mean of (cos theta, sin theta, 0) over its four corners, a unit
// vector: the direction the current flow's cell model conducts by
// (CellDirections), so the file read back conducts as the design. The exact model
// keeps its unit cells: m = (cos theta, sin theta, 0) at each point (i, j)
// of its grid, centred at (j, i), the box half a cell beyond it on every
// side; its angles are its grid of singles, widened to double exactly
// before cos and sin. m is without a unit ("1"); the film is one cell thick
// (zbase t / 2, zstepsize t, 1 in the exact model).
//
// Current density: J = (Jx, Jy, 0) at a sense current of 1 mA, per cell as
// current flow computes it: (cols - 1) x (rows - 1) points, cell (i, j) at
// x = (j + 1/2) hx, y = (i + 1/2) hy, so the file's box is the element
// itself and, in the physical model, the magnetization's mesh. A/m^2 in the
// physical model ("A/m2"); in the exact model's unit cells and unit
// thickness the same numbers are amperes per unit area ("A"). Only runs
// whose resistance comes from current flow have one.
//
// CSV: one line per point of the OVF file, row by row from row 0, columns
// in order:
//   row,col,x_m,y_m,m_x,m_y,m_z                           physical, m
//   row,col,x_m,y_m,J_x_A_per_m2,J_y_A_per_m2,J_z_A_per_m2  physical, J
//   row,col,x,y,m_x,m_y,m_z | row,col,x,y,J_x,J_y,J_z    exact model
// (row, col) the cell's (the exact model's magnetization: the grid point's),
// x and y its centre as in the OVF file, numbers in the shortest text that
// reads back, a period as the separator.
#pragma once

#include <string>
#include <vector>

#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "export/ovf_file.h"
#include "support/checked.h"

namespace velmorin {

enum class FieldQuantity { kMagnetization, kCurrentDensity };

// Whether the run has the quantity, or why not, to follow the quantity's name
// in a sentence: "needs current flow; this run's resistance is by the
// bounds".
Checked<void> CheckFieldQuantity(const SensorRun& run, FieldQuantity quantity);

// The run's magnetization as its field file holds it: 3 values per point,
// x (columns) fastest, then y (rows); the physical model's cells
// ((cols - 1) x (rows - 1) points), the exact model's grid (cols x rows).
std::vector<double> MagnetizationOfRun(const SensorRun& run);

// The quantity of a run of `design` as a vector field. Needs a run without a
// CheckFieldQuantity that is ok; the field refers to `design` and `run`, which must outlive
// it.
VectorField FieldOfRun(const SensorDesign& design, const SensorRun& run, FieldQuantity quantity);

// The CSV of a field made by FieldOfRun, a piece at a time into `sink`;
// false when the sink stopped.
[[nodiscard]] bool WriteFieldCsv(const SensorDesign& design, const SensorRun& run,
                                 FieldQuantity quantity, const ByteSink& sink);

enum class FieldFormat { kOvf, kCsv };

// The quantity of the run as a file at `path` (or "-", standard output),
// whole or not at all (output_file.h) and written as it is made, so a large
// mesh's file is never whole in memory: OVF 2.0 with `data`, or CSV. Needs a
// run whose CheckFieldQuantity is ok. Or why it cannot be written, to follow the
// file's name.
Checked<void> WriteFieldFile(const std::string& path, const SensorDesign& design,
                             const SensorRun& run, FieldQuantity quantity, FieldFormat format,
                             OvfData data = OvfData::kText);

// A field as an OVF 2.0 file at `path`, likewise.
Checked<void> WriteFieldFile(const std::string& path, const VectorField& field, OvfData data);

}  // namespace velmorin
