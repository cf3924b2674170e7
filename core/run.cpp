#include "core/run.h"

#include <algorithm>
#include <cmath>

#include "numeric/relax.h"
#include "numeric/resistance.h"

namespace velmorin {

using numeric::Extended;

SensorGrid::SensorGrid(int rows, int cols)
    : rows(rows),
      cols(cols),
      block(std::make_unique<float[]>(static_cast<std::size_t>(rows) * cols)),
      table(std::make_unique<float*[]>(rows)) {
    for (int i = 0; i < rows; ++i)
        table[i] = block.get() + static_cast<std::size_t>(i) * cols;
}

float MediaFieldFromPosition(int position) {
    const Extended difference = Extended{kFieldOffset} - position;  // exact
    return static_cast<float>(difference * Extended{kFieldScale});
}

double DecimalFieldFromPosition(int position) {
    return CurveRowFromPosition(position) / 100.0;
}

int PositionFromDecimalField(double field) {
    return PositionFromCurveRow(static_cast<int>(std::lround(field * 100)));
}

void SetBoundary(SensorGrid& grid, float field) {
    for (int j = 1; j <= grid.cols - 2; ++j)
        grid.table[0][j] = field;
}

void RelaxSchedule(SensorGrid& a, SensorGrid& b, int sweeps, float bias, float rate) {
    const int rows = a.rows;
    const int cols = a.cols;
    for (int pair = 0; pair < sweeps / 2; ++pair) {
        numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, bias, rate);
        numeric::RelaxBiased(b.Rows(), a.Rows(), rows, cols, bias, rate);
    }
    numeric::RelaxBiased(a.Rows(), b.Rows(), rows, cols, bias, rate);
}

double LargestChange(const SensorGrid& a, const SensorGrid& b) {
    Extended largest = 0;
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.cols; ++j) {
            const Extended change = std::fabs(Extended{b.At(i, j)} - Extended{a.At(i, j)});
            largest = std::max(largest, change);
        }
    }
    return static_cast<double>(largest);
}

Relaxed RelaxDesign(const Design& design, float field) {
    SensorGrid a(design.rows, design.cols);
    SensorGrid b(design.rows, design.cols);
    SetBoundary(a, field);
    SetBoundary(b, field);
    RelaxSchedule(a, b, design.sweeps, design.bias, design.rate);
    const double resistance =
        numeric::NetResistance(b.Rows(), design.rows, design.cols, design.base, design.amr);
    const double last_change = LargestChange(a, b);
    return Relaxed{field, std::move(b), resistance, last_change};
}

Relaxed RelaxAt(int position) {
    return RelaxDesign(Design{}, MediaFieldFromPosition(position));
}

}  // namespace velmorin
