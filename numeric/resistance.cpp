#include "numeric/resistance.h"

#include <cmath>

namespace numeric {
namespace {

// The angle-dependent part of a cell's resistivity, magnitude * cos^2, formed
// in extended precision from the double cosine.
inline Extended AnisotropicPart(float magnitude, float theta) {
    const double c = std::cos(static_cast<double>(theta));
    return (Extended{magnitude} * c) * c;
}

}  // namespace

double NetResistance(RowTable grid, int rows, int cols, float base, float magnitude) {
    const Extended one = 1.0f;

    double conductance = 0.0;
    for (int i = 0; i < rows; ++i) {
        const float* row = grid[i];
        // The base part of every cell is in the starting value.
        double series = static_cast<double>(static_cast<Extended>(cols) * base);
        for (int j = 0; j < cols; ++j) {
            series = static_cast<double>(AnisotropicPart(magnitude, row[j]) + series);
        }
        conductance = static_cast<double>(one / series + conductance);
    }
    const double series_parallel = static_cast<double>(one / conductance);

    double parallel_series = 0.0;
    for (int j = 0; j < cols; ++j) {
        double column = 0.0;
        for (int i = 0; i < rows; ++i) {
            column =
                static_cast<double>(one / (AnisotropicPart(magnitude, grid[i][j]) + base) + column);
        }
        parallel_series = static_cast<double>(one / column + parallel_series);
    }

    return static_cast<double>((Extended{series_parallel} + parallel_series) * Extended{0.5f});
}

}  // namespace numeric
