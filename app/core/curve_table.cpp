/*
 * Runs the model at each position from kMaxPosition down to kMinPosition, then derives the
 * sensitivities and the total change in resistance. The runs come first because a row's
 * sensitivity needs the resistance of both neighbours.
 */
#include "app/core/curve_table.h"

#include <algorithm>

namespace velmorin {

AngleRange AngleRangeOf(const SensorGrid& grid) {
    const float* cells = grid.block.get();
    const auto [low, high] =
        std::minmax_element(cells, cells + SensorGrid::kRows * SensorGrid::kCols);
    return {*low, *high};
}

CurveTable ComputeCurveTable(std::stop_token stop) {
    CurveTable table;
    table.rows.reserve(kMaxPosition + 1);
    for (int position = kMaxPosition; position >= kMinPosition; --position) {
        // Looked at between runs, so a stop waits for the run in progress and yields an empty
        // table.
        if (stop.stop_requested()) return {};
        const Relaxed run = RelaxAt(position);
        table.rows.push_back({run.field, run.resistance, 0, AngleRangeOf(run.grid)});
    }
    auto& rows = table.rows;
    const std::size_t n = rows.size() - 1;
    for (std::size_t k = 0; k <= n; ++k) {
        const std::size_t low = k == 0 ? 0 : k - 1;
        const std::size_t high = k == n ? n : k + 1;
        rows[k].sensitivity = (rows[high].resistance - rows[low].resistance) /
                              (static_cast<double>(rows[high].field) - rows[low].field);
    }
    // Relative to the first row: from 100 to 98 is -2.
    table.delta_r_percent = (rows[n].resistance - rows[0].resistance) / rows[0].resistance * 100;
    return table;
}

}  // namespace velmorin
