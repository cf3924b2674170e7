// The cell model of a physical design on one mesh: its film's resistivity
// and anisotropy, the turned current of the classic barber-pole model, the
// share of each cell under its shorting stripes and the cells their edges
// cut, split along a diagonal with each triangle's share and the edge's place
// in it (physical_model.h), as the current-flow solve and the bounds take
// them (current_flow.h).
#pragma once

#include <vector>

#include "conduction/current_flow.h"
#include "physical/physical_model.h"

namespace velmorin {

// `current` is the sense current's direction on the mesh (rad from x): 0
// with the contacts at the two ends along x, pi / 2 with them along y.
CellModel CellModelOf(const PhysicalDesign& design, const Mesh& mesh, double current = 0);

// The fraction of each cell's area under the design's stripes, exactly (the
// area of a rectangle on one side of a straight line in closed form); empty
// without stripes.
std::vector<double> StripeCoverage(const PhysicalDesign& design, const Mesh& mesh);

}  // namespace velmorin
