// Readings of a curve given point by point, shared by every model's figures
// and the Inspector's readouts. `field(k)` and `value(k)` give point k of n
// as doubles; fields ascend. Each reading is made one way, so the figures of
// one curve agree to the bit wherever they are read.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace velmorin {

// dR/dH at point k of n (n >= 2): the difference over the neighbouring
// points, central inside the curve and one-sided at its ends.
template <typename Field, typename Value>
double PointSensitivity(std::size_t n, std::size_t k, Field field, Value value) {
    const std::size_t a = k == 0 ? 0 : k - 1;
    const std::size_t b = k + 1 == n ? k : k + 1;
    return (value(b) - value(a)) / (field(b) - field(a));
}

// PointSensitivity at every point, in order.
template <typename Field, typename Value>
std::vector<double> PointSensitivities(std::size_t n, Field field, Value value) {
    std::vector<double> sensitivities(n);
    for (std::size_t k = 0; k < n; ++k)
        sensitivities[k] = PointSensitivity(n, k, field, value);
    return sensitivities;
}

// The value at `at`: exact at a point, linear between the two points around
// it; nullopt with fewer than two points or outside the first to the last
// field.
template <typename Field, typename Value>
std::optional<double> LinearAt(std::size_t n, Field field, Value value, double at) {
    if (n < 2 || at < field(0) || at > field(n - 1)) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        if (field(k) == at) return value(k);
        if (k > 0 && field(k) > at) {
            const double a = value(k - 1);
            const double b = value(k);
            const double t = (at - field(k - 1)) / (field(k) - field(k - 1));
            return a + (b - a) * t;
        }
    }
    return std::nullopt;
}

}  // namespace velmorin
