// Operations on one pixel byte, shared by the pixel, neighbourhood, sample and
// line routines so that each piece of arithmetic exists once.
//
// Saturating: a sum that would pass 255 gives 255, a difference that would
// pass below 0 gives 0 (the carry or borrow of the 8-bit operation selects the
// bound).
#pragma once

#include <cstdint>

namespace raster::detail {

inline std::uint8_t AddSat(std::uint8_t p, std::uint8_t v) {
    const unsigned sum = unsigned{p} + v;
    return sum > 0xFF ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(sum);
}

inline std::uint8_t SubSat(std::uint8_t p, std::uint8_t v) {
    return p < v ? std::uint8_t{0} : static_cast<std::uint8_t>(p - v);
}

// Function objects applied to a pixel in place.
struct AddSatBy {
    std::uint8_t v;
    void operator()(std::uint8_t& p) const { p = AddSat(p, v); }
};

struct SubSatBy {
    std::uint8_t v;
    void operator()(std::uint8_t& p) const { p = SubSat(p, v); }
};

struct XorBy {
    std::uint8_t v;
    void operator()(std::uint8_t& p) const { p ^= v; }
};

struct SetTo {
    std::uint8_t v;
    void operator()(std::uint8_t& p) const { p = v; }
};

struct IncWrap {
    void operator()(std::uint8_t& p) const { ++p; }
};

struct DecWrap {
    void operator()(std::uint8_t& p) const { --p; }
};

}  // namespace raster::detail
