#include "physical/step_costs.h"

#include <algorithm>
#include <cmath>

namespace velmorin {
namespace {

// A step of `per_node` seconds a node, in the cell updates of that time.
std::uint64_t StepUnits(const Mesh& mesh, double per_node) {
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(mesh.Nodes()) * per_node * kCellUpdatesPerSecond));
}

}  // namespace

Work StepWork(std::uint64_t units) {
    const double u = static_cast<double>(units);
    return Work{u, u / kCellUpdatesPerSecond};
}

std::uint64_t AngleBasisUnits(const Mesh& mesh, bool stripes) {
    return StepUnits(mesh, stripes ? kStripedAngleBasisSecondsPerNode : kAngleBasisSecondsPerNode);
}

std::uint64_t BoundsPointUnits(const Mesh& mesh) {
    return StepUnits(mesh, kBoundsPointSecondsPerNode);
}

std::uint64_t CurrentPointUnits(const Mesh& mesh, bool stripes) {
    return StepUnits(mesh,
                     stripes ? kStripedCurrentPointSecondsPerNode : kCurrentPointSecondsPerNode);
}

Work PhysicalCurveWork(const PhysicalDesign& design, const Mesh& mesh, int fields) {
    const bool stripes = design.stripes.has_value();
    const Work point =
        StepWork(design.resistance == ResistanceMethod::kCurrent ? CurrentPointUnits(mesh, stripes)
                                                                 : BoundsPointUnits(mesh));
    Work work = StepWork(AngleBasisUnits(mesh, stripes));
    work.units += point.units * fields;
    work.seconds += point.seconds * fields;
    return work;
}

Work ConvergenceWork(const PhysicalDesign& design, int levels, int fields) {
    Work work;
    const Mesh coarsest = MeshOf(design);
    for (int level = 0; level < levels; ++level)
        work += PhysicalCurveWork(design, RefinedMesh(coarsest, level), fields);
    return work;
}

}  // namespace velmorin
