// The dash arithmetic shared by the styled line and the styled point plots: a
// 16-bit on/off pattern read from bit 0 and rotated right one bit per step of
// length, and a 16-bit phase that gathers the extra length of diagonal steps.
#pragma once

#include <bit>
#include <cstdint>

namespace raster::detail {

// (sqrt(2) - 1) * 65536 rounded: the extra length of a diagonal step.
inline constexpr std::uint16_t kDiagonalExtra = 0x6A0A;

// Rotates the pattern right by one bit; returns the bit that moved (old bit 0).
inline bool StepPattern(std::uint16_t& pattern) {
    const bool bit = (pattern & 1u) != 0;
    pattern = std::rotr(pattern, 1);
    return bit;
}

// Adds amount to the phase modulo 65536; returns whether the addition carried.
inline bool AddPhase(std::uint16_t& phase, std::uint16_t amount) {
    const unsigned sum = unsigned{phase} + amount;
    phase = static_cast<std::uint16_t>(sum);
    return sum > 0xFFFF;
}

// A diagonal step: the phase gains the extra length, and a whole extra step
// of length rotates the pattern once more.
inline void DiagonalCorrection(std::uint16_t& pattern, std::uint16_t& phase) {
    if (AddPhase(phase, kDiagonalExtra)) StepPattern(pattern);
}

}  // namespace raster::detail
