// The resistance of the magnetizations in OVF files (ovf_reader.h) by the
// current flow of physical/magnetization_flow.h: one file, or the files of a
// curve, solved in parallel in runs of 8 consecutive files, each solve of a
// run starting from the potential of the one before (the threads take the
// runs in turn, so the results do not depend on their number).
//
// A file's cells are its points: nx x ny x nz cells of its step sizes, in
// metres by its meshunit (m, um or nm); its values are the magnetization, 3
// per cell (m or M: only the direction counts), 0 outside the magnet.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "design/sensor_design.h"
#include "export/ovf_reader.h"
#include "physical/magnetization_flow.h"
#include "support/checked.h"
#include "support/run_watch.h"

namespace velmorin {

// Files solved one after another in a run, each from the potential of the
// one before.
inline constexpr std::size_t kFilesPerRun = 8;

// The parameters of a physical design that a magnetization's resistance
// takes: the film's and the barber poles'.
inline constexpr DesignKey kFilmKeys[] = {DesignKey::kResistivity,  DesignKey::kAmrRatio,
                                          DesignKey::kCurrentAngle, DesignKey::kStripeAngle,
                                          DesignKey::kStripePitch,  DesignKey::kStripeWidth,
                                          DesignKey::kStripeRatio};

// The cells of a field read, in metres, or why its values are no
// magnetization on cells current flow takes ("holds 1 value per point; a
// magnetization has 3", "its meshunit '1' is not m, um or nm").
Checked<CellGrid> MagnetizationGrid(const OvfField& field);

struct FileResistance {
    MagnetizationFlow flow;
    OvfField field;  // its header; its values only when the density was asked for
};

struct FilesRun {
    Film film;
    ContactSides contacts = ContactSides::kXEnds;
    int jobs = 1;               // files solved at a time, at most
    bool density = false;       // each flow's current density (and the file's values kept)
    RunWatch* watch = nullptr;  // stopped between files; each file adds its work
};

// The work of one file's solve on `grid`, in the units of the progress line.
std::uint64_t FileUnits(const CellGrid& grid, bool stripes);

// The flows of the files, in order; or the first file (in order) that cannot
// be read or solved, named: "m3.ovf: ends after 10 of its 3072 values" (the
// name as EscapedText shows it). Files are read on the threads that solve
// them, as many runs side by side as the calling thread's resource pool
// (support/resource_pool.h) has cores and memory for at the first file's grid,
// and the cores left over shared by each solve on large grids. A stopped
// watch ends the run with the reason "stopped".
// Throws std::bad_alloc when memory runs out, std::system_error when a
// thread cannot start.
Checked<std::vector<FileResistance>> ResistanceOfFiles(std::span<const std::string> paths,
                                                       const FilesRun& run);

// The flow of a field's magnetization on its own, or why not: on the pool's
// free cores when the grid is large.
Checked<MagnetizationFlow> ResistanceOfField(const OvfField& field, const Film& film,
                                             ContactSides contacts, bool density);
// The same of a magnetization m on a grid that CheckCellGrid takes (3
// values per cell in the grid's order, finite).
Checked<MagnetizationFlow> ResistanceOfCells(const CellGrid& grid, std::span<const double> m,
                                             const Film& film, ContactSides contacts, bool density);

// The flow's current density as a field on the file's own mesh (its base,
// steps and mesh unit), in A/m^2 at 1 mA: what `field` and `flow` hold must
// outlive it.
VectorField CurrentDensityField(const OvfField& field, const MagnetizationFlow& flow,
                                const std::string& source);

}  // namespace velmorin
