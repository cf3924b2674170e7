#include "cli/converge_command.h"

#include "cli/long_run.h"
#include "design/sensor_run.h"
#include "export/sensor_text.h"
#include "micromagnetic/loop_costs.h"
#include "micromagnetic/sensor_loop.h"
#include "physical/physical_curve.h"
#include "physical/step_costs.h"

namespace velmorin::cli {
namespace {

constexpr int kMaxLevels = 8;

// Why the finest mesh of a convergence study cannot run, or "".
std::string FinestMeshProblem(const SensorDesign& design, int levels) {
    const PhysicalDesign physical = design.Physical();
    const PhysicalDesignFault fault = CheckConvergenceStudy(physical, levels);
    if (fault == PhysicalDesignFault::kNone) return {};
    const Mesh finest = RefinedMesh(MeshOf(physical), levels - 1);
    std::string why = "the finest mesh, " + std::to_string(finest.rows) + " x " +
                      std::to_string(finest.cols) + " nodes,";
    if (fault == PhysicalDesignFault::kTooManyCells) {
        why += " has more than " + std::to_string(kMaxCellsPerSide) + " cells along a side";
    } else if (fault == PhysicalDesignFault::kMemory) {
        why += " needs more memory than the budget of " + std::to_string(kMemoryBudgetBytes >> 30) +
               " GiB";
    } else {
        why += " cannot be solved";
    }
    return "--levels " + std::to_string(levels) + ": " + why +
           "; fewer levels or a larger --cell fit";
}

// The same for a micromagnetic design.
std::string FinestCellsProblem(const SensorDesign& design, int levels) {
    const micromagnetic::MicromagneticFault fault =
        micromagnetic::CheckLoopConvergence(design.Micromagnetic(), levels);
    if (fault == micromagnetic::MicromagneticFault::kNone) return {};
    const micromagnetic::ElementMesh finest = micromagnetic::RefinedElementMesh(
        micromagnetic::ElementMeshOf(design.Micromagnetic()), levels - 1);
    std::string why = "the finest mesh, " + std::to_string(finest.nx) + " x " +
                      std::to_string(finest.ny) + " cells,";
    if (fault == micromagnetic::MicromagneticFault::kTooManyCells) {
        why += " has more than " + std::to_string(micromagnetic::kMaxElementCellsPerSide) +
               " cells along a side";
    } else if (fault == micromagnetic::MicromagneticFault::kMemory) {
        why += " needs more memory than the budget of " + std::to_string(kMemoryBudgetBytes >> 30) +
               " GiB";
    } else {
        why += " cannot be solved";
    }
    return "--levels " + std::to_string(levels) + ": " + why +
           "; fewer levels or a larger --cell fit";
}

}  // namespace

void ConvergeCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "converge",
        "Run one physical or micromagnetic design at the cell D, D/2, D/4, ... and print each "
        "figure at each mesh, the observed order and the Richardson estimate");
    design_.AddDesign(
        line, command_,
        {.exact = false, .points = true, .window = true, .micromagnetic = true, .range = true});
    line.AddOption(command_, "--levels", levels_,
                   "Meshes, each with half the cell of the one before",
                   WholeNumber(kMinLevels, kMaxLevels, "N"));
    line.AddOption(command_, "--format", format_, "Output format",
                   OneOf({"text", "json"}, "FORMAT"));
    command_->footer(ConvergenceCostHelp() + "\n" + StripesConvergenceHelp() + "\n" + StopHelp());
}

int ConvergeCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WarnOfDesign(err, given.Value().design);
    // Without a physical parameter the design is the physical model's default.
    SensorDesign design = given.Value().design;
    if (design.model == Model::kMicromagnetic) return RunLoops(design, out, err);
    design.model = Model::kPhysical;
    if (const std::string problem = FinestMeshProblem(design, levels_); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    const std::vector<double> fields = MetricsFields(design);
    LongRun long_run(ConvergenceWork(design.Physical(), levels_, static_cast<int>(fields.size())));
    const ConvergenceStudy study =
        StudyConvergence(design.Physical(), fields, levels_, design.window, {}, long_run.Watch());
    long_run.End();
    out << (format_ == "json" ? ConvergenceJson(design, study) : ConvergenceText(design, study));
    return 0;
}

int ConvergeCommand::RunLoops(const SensorDesign& design, std::ostream& out,
                              std::ostream& err) const {
    std::string problem = CheckMetricsRange(design, OptionName).Reason();
    if (problem.empty()) problem = FinestCellsProblem(design, levels_);
    if (!problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    const micromagnetic::MicromagneticDesign magnetic = design.Micromagnetic();
    const bool both = design.micromagnetic.branches == micromagnetic::Branches::kBoth;
    LongRun long_run(micromagnetic::LoopConvergenceWork(magnetic, levels_,
                                                        both ? 2 * design.points : design.points));
    const ConvergenceStudy study = micromagnetic::StudyLoopConvergence(
        magnetic, design.Range(), levels_, {}, long_run.Watch());
    long_run.End();
    out << (format_ == "json" ? ConvergenceJson(design, study) : ConvergenceText(design, study));
    return 0;
}

}  // namespace velmorin::cli
