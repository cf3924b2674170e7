#include "export/field_file.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "export/output_file.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

bool Physical(const SensorRun& run) {
    return run.model == Model::kPhysical;
}

// Node spacing and film thickness in mesh units.
std::array<double, 3> Steps(const SensorDesign& design, const SensorRun& run) {
    if (!Physical(run)) return {1, 1, 1};
    return {run.mesh.hx, run.mesh.hy, design.Physical().thickness};
}

std::string ParameterLine(const SensorDesign& design) {
    std::string line = "parameters:";
    for (const auto& [name, text] : DesignTexts(design)) {
        if (text.empty()) continue;
        line += ' ';
        line += name;
        line += '=';
        line += text;
    }
    return line;
}

std::vector<std::string> Descriptions(const SensorDesign& design, const SensorRun& run,
                                      FieldQuantity quantity) {
    const bool physical = Physical(run);
    std::string origin = "written by Velmorin: the ";
    origin += physical ? "physical" : "exact";
    origin += " model's run at field ";
    origin += ShortestText(run.field);
    origin += " (a fraction of full field)";
    std::string resistance = "resistance ";
    resistance += ShortestText(run.resistance);
    resistance += physical ? " ohm" : " (the model's units)";
    resistance +=
        design.Method() == ResistanceMethod::kCurrent ? " by current flow" : " by the bounds";
    std::string what =
        quantity == FieldQuantity::kCurrentDensity
            ? "current density at the cell centres, at a sense current of 1 mA"
        : physical ? "m on the cells of the element, each the direction of the mean of (cos "
                     "theta, sin theta, 0) over its four corners"
                   : "m = (cos theta, sin theta, 0) at the points of the grid, cells of unit size";
    if (quantity == FieldQuantity::kCurrentDensity && !physical)
        what += ", in A per unit area of the unit cells";
    return {std::move(origin), std::move(resistance), ParameterLine(design),
            "x along the track (columns), y from the air-bearing edge (rows, row 0 at y = "
            "ybase), z across the film",
            std::move(what)};
}

}  // namespace

Checked<void> CheckFieldQuantity(const SensorRun& run, FieldQuantity quantity) {
    if (quantity == FieldQuantity::kCurrentDensity && run.current_density.empty())
        return Refusal{"needs current flow; this run's resistance is by the bounds"};
    return {};
}

std::vector<double> MagnetizationOfRun(const SensorRun& run) {
    const Mesh& mesh = run.mesh;
    if (!Physical(run)) {
        std::vector<double> m(3 * mesh.Nodes());
        for (std::size_t k = 0; k < mesh.Nodes(); ++k) {
            const double theta = run.exact.grid.block[k];
            m[3 * k] = std::cos(theta);
            m[3 * k + 1] = std::sin(theta);
        }
        return m;
    }
    std::vector<double> u(2 * mesh.Cells());
    CellDirections(mesh, run.angles, u);
    std::vector<double> m(3 * mesh.Cells());
    for (std::size_t cell = 0; cell < mesh.Cells(); ++cell) {
        m[3 * cell] = u[2 * cell];
        m[3 * cell + 1] = u[2 * cell + 1];
    }
    return m;
}

VectorField FieldOfRun(const SensorDesign& design, const SensorRun& run, FieldQuantity quantity) {
    const bool physical = Physical(run);
    VectorField field;
    field.descriptions = Descriptions(design, run, quantity);
    field.mesh_unit = std::string(physical ? "m" : "1");
    field.step = Steps(design, run);
    field.base = {0, 0, field.step[2] / 2};
    if (quantity == FieldQuantity::kMagnetization) {
        field.title = "Velmorin magnetization";
        field.nodes = {run.mesh.cols, run.mesh.rows, 1};
        if (physical) {
            field.nodes = {run.mesh.cols - 1, run.mesh.rows - 1, 1};
            field.base[0] = field.step[0] / 2;
            field.base[1] = field.step[1] / 2;
        }
        field.labels = {"m_x", "m_y", "m_z"};
        field.units = {"1", "1", "1"};
        field.value = [m = std::make_shared<const std::vector<double>>(MagnetizationOfRun(run))](
                          std::size_t k) -> std::array<double, 3> {
            return {(*m)[3 * k], (*m)[3 * k + 1], (*m)[3 * k + 2]};
        };
        return field;
    }
    field.title = "Velmorin current density";
    field.nodes = {run.mesh.cols - 1, run.mesh.rows - 1, 1};
    field.base[0] = field.step[0] / 2;
    field.base[1] = field.step[1] / 2;
    field.labels = {"J_x", "J_y", "J_z"};
    const std::string unit = physical ? "A/m2" : "A";
    field.units = {unit, unit, unit};
    field.value = [&run](std::size_t k) -> std::array<double, 3> {
        return {run.current_density[2 * k], run.current_density[2 * k + 1], 0.0};
    };
    return field;
}

bool WriteFieldCsv(const SensorDesign& design, const SensorRun& run, FieldQuantity quantity,
                   const ByteSink& sink) {
    const bool physical = Physical(run);
    const bool m = quantity == FieldQuantity::kMagnetization;
    const VectorField field = FieldOfRun(design, run, quantity);
    std::string piece = physical ? "row,col,x_m,y_m," : "row,col,x,y,";
    if (m) {
        piece += "m_x,m_y,m_z\n";
    } else {
        piece += physical ? "J_x_A_per_m2,J_y_A_per_m2,J_z_A_per_m2\n" : "J_x,J_y,J_z\n";
    }
    const int cols = field.nodes[0];
    const std::size_t points = field.Points();
    for (std::size_t k = 0; k < points; ++k) {
        const int row = static_cast<int>(k / static_cast<std::size_t>(cols));
        const int col = static_cast<int>(k % static_cast<std::size_t>(cols));
        const std::array<double, 3> v = field.value(k);
        piece += TextFromInt(row) + ',' + TextFromInt(col) + ',' +
                 ShortestText(field.base[0] + col * field.step[0]) + ',' +
                 ShortestText(field.base[1] + row * field.step[1]) + ',' + ShortestText(v[0]) +
                 ',' + ShortestText(v[1]) + ',' + ShortestText(v[2]) + '\n';
        if (piece.size() >= 1 << 16) {
            if (!sink(piece)) return false;
            piece.clear();
        }
    }
    return sink(piece);
}

namespace {

// The file at `path` written by `write` into a sink.
Checked<void> WriteThroughSink(const std::string& path,
                               const std::function<bool(const ByteSink&)>& write) {
    return WriteWholeFile(path, [&](std::FILE* file) {
        return write([file](std::string_view bytes) {
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        });
    });
}

}  // namespace

Checked<void> WriteFieldFile(const std::string& path, const SensorDesign& design,
                             const SensorRun& run, FieldQuantity quantity, FieldFormat format,
                             OvfData data) {
    return WriteThroughSink(path, [&](const ByteSink& sink) {
        if (format == FieldFormat::kCsv) return WriteFieldCsv(design, run, quantity, sink);
        return WriteOvf(FieldOfRun(design, run, quantity), data, sink);
    });
}

Checked<void> WriteFieldFile(const std::string& path, const VectorField& field, OvfData data) {
    return WriteThroughSink(path,
                            [&](const ByteSink& sink) { return WriteOvf(field, data, sink); });
}

}  // namespace velmorin
