#include "export/ovf_file.h"

#include <bit>
#include <cstdint>

#include "support/number_text.h"

namespace velmorin {
namespace {

// Points per piece handed to the sink.
constexpr std::size_t kPointsPerPiece = 4096;

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    return line;
}

void AppendLittleEndian(std::string& bytes, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes += static_cast<char>(bits & 0xff);
        bits >>= 8;
    }
}

std::string Header(const VectorField& f, OvfData data) {
    std::string h = "# OOMMF OVF 2.0\n# Segment count: 1\n# Begin: Segment\n# Begin: Header\n";
    const auto line = [&h](std::string_view key, const std::string& value) {
        h += "# ";
        h += key;
        h += ": ";
        h += value;
        h += '\n';
    };
    line("Title", OneLine(f.title));
    for (const std::string& description : f.descriptions)
        line("Desc", OneLine(description));
    line("meshtype", "rectangular");
    line("meshunit", f.mesh_unit);
    static constexpr const char* kAxes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a)
        line(std::string(kAxes[a]) + "min", ShortestText(f.base[a] - f.step[a] / 2));
    for (int a = 0; a < 3; ++a)
        line(std::string(kAxes[a]) + "max",
             ShortestText(f.base[a] + (f.nodes[a] - 0.5) * f.step[a]));
    line("valuedim", "3");
    line("valuelabels", f.labels[0] + ' ' + f.labels[1] + ' ' + f.labels[2]);
    line("valueunits", f.units[0] + ' ' + f.units[1] + ' ' + f.units[2]);
    for (int a = 0; a < 3; ++a)
        line(std::string(kAxes[a]) + "base", ShortestText(f.base[a]));
    for (int a = 0; a < 3; ++a)
        line(std::string(kAxes[a]) + "nodes", std::to_string(f.nodes[a]));
    for (int a = 0; a < 3; ++a)
        line(std::string(kAxes[a]) + "stepsize", ShortestText(f.step[a]));
    h += "# End: Header\n";
    h += data == OvfData::kText ? "# Begin: Data Text\n" : "# Begin: Data Binary 8\n";
    return h;
}

}  // namespace

std::size_t VectorField::Points() const {
    return static_cast<std::size_t>(nodes[0]) * static_cast<std::size_t>(nodes[1]) *
           static_cast<std::size_t>(nodes[2]);
}

bool WriteOvf(const VectorField& field, OvfData data, const ByteSink& sink) {
    if (!sink(Header(field, data))) return false;
    std::string piece;
    if (data == OvfData::kBinary8) AppendLittleEndian(piece, kOvfBinary8Check);
    const std::size_t points = field.Points();
    for (std::size_t k = 0; k < points; ++k) {
        const std::array<double, 3> v = field.value(k);
        if (data == OvfData::kBinary8) {
            for (const double component : v)
                AppendLittleEndian(piece, component);
        } else {
            piece += ShortestText(v[0]);
            piece += ' ';
            piece += ShortestText(v[1]);
            piece += ' ';
            piece += ShortestText(v[2]);
            piece += '\n';
        }
        if ((k + 1) % kPointsPerPiece == 0) {
            if (!sink(piece)) return false;
            piece.clear();
        }
    }
    piece += data == OvfData::kText ? "# End: Data Text\n" : "\n# End: Data Binary 8\n";
    piece += "# End: Segment\n";
    return sink(piece);
}

}  // namespace velmorin
