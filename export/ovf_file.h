// A vector field on a rectangular mesh as an OVF 2.0 file, the format
// micromagnetic tools and their Python readers exchange fields in.
//
// File layout (one segment):
//   # OOMMF OVF 2.0
//   # Segment count: 1
//   # Begin: Segment
//   # Begin: Header
//   # Title: ...            one line
//   # Desc: ...             any number of lines
//   # meshtype: rectangular
//   # meshunit: m           the unit of every length below
//   # xmin ... zmax         the bounding box: the cells around the points
//   # valuedim: 3
//   # valuelabels: a b c    # valueunits: u v w   (no spaces inside one)
//   # xbase, ybase, zbase   the position of the first point
//   # xnodes, ynodes, znodes
//   # xstepsize, ystepsize, zstepsize
//   # End: Header
//   # Begin: Data Text | Binary 8
//   ...
//   # End: Data Text | Binary 8
//   # End: Segment
// Every point is the centre of a cell of the step sizes, so the box is
// base - step / 2 to base + (nodes - 1/2) step along each axis. Points run
// x fastest, then y, then z. Text data is one line per point, its three
// values separated by spaces, each the shortest text that reads back to the
// same double. Binary 8 data is, right after the newline of its Begin line,
// the check value 123456789012345.0 and then the values, each an IEEE double
// in little-endian byte order (the byte order OVF 2.0 prescribes, whatever
// the machine's), followed by a newline before its End line. Numbers in the
// header are shortest texts too; lines end in "\n".
//
// The fields Velmorin writes are made in field_file.h.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

enum class OvfData { kText, kBinary8 };

// OVF 2.0's check value, the first number of Binary 8 data.
inline constexpr double kOvfBinary8Check = 123456789012345.0;

struct VectorField {
    std::string title;                      // one line
    std::vector<std::string> descriptions;  // a "# Desc:" line each
    std::string mesh_unit = "m";
    std::array<int, 3> nodes{1, 1, 1};    // x, y, z, each at least 1
    std::array<double, 3> base{};         // the first point, in mesh units
    std::array<double, 3> step{1, 1, 1};  // between points, above 0
    std::array<std::string, 3> labels;    // one word each
    std::array<std::string, 3> units;     // one word each
    // The value at point k (x fastest, then y, then z), for k from 0 to
    // nodes[0] * nodes[1] * nodes[2] - 1, asked for in that order.
    std::function<std::array<double, 3>(std::size_t k)> value;

    std::size_t Points() const;
};

// Receives the bytes of a file in order; returns false to stop (a failed
// write).
using ByteSink = std::function<bool(std::string_view bytes)>;

// Writes the field's OVF 2.0 file into `sink` a piece at a time, so a large
// field needs no whole file in memory. Returns false when the sink stopped.
// Line breaks and other control characters in the title and descriptions
// are written as spaces, so each stays one header line.
[[nodiscard]] bool WriteOvf(const VectorField& field, OvfData data, const ByteSink& sink);

}  // namespace velmorin
