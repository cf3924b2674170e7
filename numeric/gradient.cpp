#include "numeric/gradient.h"

#include <cmath>
#include <cstdint>

#include "numeric/detail/sweep_frame.h"

namespace numeric {
namespace {

using detail::Stencil;

// Only mask byte 1 keeps a cell.
constexpr auto kWrites = [](std::uint8_t mask) { return mask != 1; };

template <class CellOp>
inline void Differences(RowTable source, RowTable destination, CellMask mask, int rows, int cols,
                        CellOp&& cell) {
    detail::SweepInteriorMasked<detail::Columns::kRightToLeft>(source, destination, mask, rows,
                                                               cols, kWrites, cell);
}

}  // namespace

void GradientMagnitude(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    Differences(source, destination, mask, rows, cols, [](const Stencil& s) {
        const Extended dx = s.DiffAlongRow();
        const Extended dy = s.DiffAcrossRows();
        *s.out = static_cast<float>(std::sqrt(dx * dx + dy * dy) * Extended{0.5f});
    });
}

void GradientAngle(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    Differences(source, destination, mask, rows, cols, [](const Stencil& s) {
        *s.out = static_cast<float>(std::atan2(s.DiffAlongRow(), s.DiffAcrossRows()));
    });
}

void NegGradientX(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    Differences(source, destination, mask, rows, cols, [](const Stencil& s) {
        *s.out = static_cast<float>((Extended{s.here[-1]} - s.here[1]) * Extended{0.5f});
    });
}

void NegGradientY(RowTable source, RowTable destination, CellMask mask, int rows, int cols) {
    Differences(source, destination, mask, rows, cols, [](const Stencil& s) {
        *s.out = static_cast<float>((Extended{s.below[0]} - s.above[0]) * Extended{0.5f});
    });
}

}  // namespace numeric
