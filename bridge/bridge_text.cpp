#include "bridge/bridge_text.h"

#include <algorithm>
#include <cmath>

#include "support/number_text.h"

namespace velmorin {
namespace {

std::string NumberOrNull(const std::optional<double>& value) {
    return value ? ShortestText(*value) : "null";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 15];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string JsonValueOf(const OutputEntry& entry) {
    switch (entry.kind) {
        case OutputEntry::Kind::kNone:
            return "null";
        case OutputEntry::Kind::kNumber:
            return entry.text;
        case OutputEntry::Kind::kWord:
            break;
    }
    return JsonString(entry.text);
}

// The bridge's own parameters and its poles.
std::vector<std::pair<std::string, std::string>> OwnTexts(const BridgeCase& bridge) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const BridgeParameterForm& form : BridgeParameterForms()) {
        if (form.key == BridgeKey::kTemperature && !bridge.temperatures.empty()) {
            texts.emplace_back("temperatures", bridge.temperatures_text);
        } else {
            texts.emplace_back(std::string(form.name), BridgeText(bridge.inputs, form.key));
        }
    }
    const BridgeElements elements = ElementsOf(bridge.design);
    texts.emplace_back("poles", elements.stripes ? "stripes" : "current");
    texts.emplace_back("pole_angle_deg", ShortestText(elements.pole_angle_deg));
    return texts;
}

std::string UnitOfParameter(std::string_view name) {
    for (const DesignParameterForm& form : DesignParameterForms()) {
        if (form.name == name) return std::string(DesignUnit(form.key));
    }
    if (const BridgeParameterForm* form = FindBridgeParameter(name)) return std::string(form->unit);
    if (name == "temperatures") return "°C";
    if (name == "pole_angle_deg") return "deg";
    return {};
}

void AddJsonEntry(std::string& json, std::string_view name, const std::string& value,
                  bool last = false) {
    json += "  \"" + std::string(name) + "\": " + value + (last ? "\n" : ",\n");
}

std::string JsonArray(const std::vector<BridgePoint>& curve, double BridgePoint::*member) {
    std::string array = "[";
    for (std::size_t k = 0; k < curve.size(); ++k) {
        if (k > 0) array += ", ";
        array +=
            NumberOrNull(std::isfinite(curve[k].*member) ? std::optional<double>(curve[k].*member)
                                                         : std::nullopt);
    }
    return array + "]";
}

std::string Padded(std::string text, std::size_t width) {
    // Counts characters, not bytes, so that "µm" pads as two.
    std::size_t shown = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++shown;
    }
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

std::string Line(const std::string& name, const std::string& value, const std::string& unit,
                 std::size_t width) {
    std::string line = Padded(name, width) + "  " + (value.empty() ? "-" : value);
    if (!unit.empty() && !value.empty()) line += " " + unit;
    return line + "\n";
}

std::string ParameterLines(const BridgeCase& bridge, std::size_t width) {
    std::string text;
    for (const auto& [name, value] : BridgeParameterTexts(bridge))
        text += Line(name, value, UnitOfParameter(name), width);
    return text;
}

std::size_t NameWidth(const BridgeCase& bridge, FieldUnit unit) {
    std::size_t width = 0;
    for (const auto& [name, value] : BridgeParameterTexts(bridge))
        width = std::max(width, name.size());
    for (const std::string& name : BridgeFigureNames(unit))
        width = std::max(width, name.size());
    return width;
}

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string cell = "\"";
    for (const char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + "\"";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> BridgeParameterTexts(const BridgeCase& bridge) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto& [name, text] : DesignTexts(bridge.design))
        texts.emplace_back(std::string(name), std::move(text));
    for (auto& entry : OwnTexts(bridge))
        texts.push_back(std::move(entry));
    return texts;
}

OutputTable BridgeParameterTable(const BridgeCase& bridge) {
    OutputTable table;
    for (auto& [name, text] : BridgeParameterTexts(bridge))
        table.push_back(ParameterEntry(std::move(name), std::move(text)));
    return table;
}

OutputTable BridgeFigureTable(const BridgeCase& bridge, const BridgeResult& result) {
    OutputTable table;
    for (NamedFigure& figure : NamedFigures(result.figures, FieldUnitOf(bridge.design))) {
        if (figure.value) {
            table.push_back(
                {std::move(figure.name), OutputEntry::Kind::kNumber, ShortestText(*figure.value)});
        } else {
            table.push_back({std::move(figure.name), OutputEntry::Kind::kNone, {}});
        }
    }
    return table;
}

OutputTable BridgeTemperatureTable(const BridgeCase& bridge, std::size_t k,
                                   const BridgeResult& result) {
    OutputTable table{
        {"temperature_c", OutputEntry::Kind::kNumber, ShortestText(bridge.temperatures[k].celsius)},
        {"temperature_k", OutputEntry::Kind::kNumber, ShortestText(bridge.temperatures[k].kelvin)},
    };
    for (OutputEntry& entry : BridgeFigureTable(bridge, result))
        table.push_back(std::move(entry));
    return table;
}

std::string BridgeJson(const BridgeCase& bridge, const BridgeResult& result) {
    std::string json = "{\n";
    for (const OutputEntry& entry : BridgeParameterTable(bridge))
        AddJsonEntry(json, entry.name, JsonValueOf(entry));
    for (const OutputEntry& entry : BridgeFigureTable(bridge, result))
        AddJsonEntry(json, entry.name, JsonValueOf(entry));
    json += "  \"curve\": {\n";
    if (FieldUnitOf(bridge.design) == FieldUnit::kKiloAmperePerMetre) {
        json += "    \"field_ka_m\": " + JsonArray(result.curve, &BridgePoint::field) + ",\n";
        json += "    \"branch\": [";
        for (std::size_t k = 0; k < result.curve.size(); ++k) {
            json += k == 0 ? "\"" : ", \"";
            json += result.curve[k].branch == magnetics::Branch::kUp ? "up\"" : "down\"";
        }
        json += "],\n";
    } else {
        json += "    \"field\": " + JsonArray(result.curve, &BridgePoint::field) + ",\n";
    }
    json += "    \"output_mv_per_v\": " + JsonArray(result.curve, &BridgePoint::output_mv_per_v) +
            ",\n";
    json +=
        "    \"resistance_plus_ohm\": " + JsonArray(result.curve, &BridgePoint::plus_ohm) + ",\n";
    json +=
        "    \"resistance_minus_ohm\": " + JsonArray(result.curve, &BridgePoint::minus_ohm) + "\n";
    return json + "  }\n}\n";
}

std::string BridgeCsvHeaderCells(const BridgeCase& bridge) {
    std::string header;
    for (const auto& [name, text] : OwnTexts(bridge))
        header += (header.empty() ? "" : ",") + name;
    for (const std::string& name : BridgeFigureNames(FieldUnitOf(bridge.design)))
        header += "," + name;
    return header;
}

std::string BridgeCsvParameterCells(const BridgeCase& bridge) {
    std::string row;
    bool first = true;
    for (const auto& [name, text] : OwnTexts(bridge)) {
        if (!first) row += ',';
        row += CsvCell(text);
        first = false;
    }
    return row;
}

std::string BridgeCsvCells(const BridgeCase& bridge, const BridgeResult& result) {
    std::string row = BridgeCsvParameterCells(bridge);
    for (const NamedFigure& figure : NamedFigures(result.figures, FieldUnitOf(bridge.design))) {
        row += ',';
        if (figure.value) row += ShortestText(*figure.value);
    }
    return row;
}

std::string BridgeCsv(const BridgeCase& bridge, const BridgeResult& result) {
    std::string header;
    std::string row;
    for (const auto& [name, text] : DesignTexts(bridge.design)) {
        header += std::string(name) + ",";
        row += CsvCell(text) + ",";
    }
    return header + BridgeCsvHeaderCells(bridge) + "\n" + row + BridgeCsvCells(bridge, result) +
           "\n";
}

std::string BridgeText(const BridgeCase& bridge, const BridgeResult& result) {
    const FieldUnit unit = FieldUnitOf(bridge.design);
    const std::size_t width = NameWidth(bridge, unit);
    std::string text = ParameterLines(bridge, width) + "\n";
    for (const NamedFigure& figure : NamedFigures(result.figures, unit)) {
        text += Line(figure.name, figure.value ? ShortestText(*figure.value) : std::string(),
                     figure.unit, width);
    }
    return text;
}

std::string BridgeTableJson(const BridgeCase& bridge, std::span<const BridgeResult> results) {
    std::string json = "{\n";
    for (const OutputEntry& entry : BridgeParameterTable(bridge))
        AddJsonEntry(json, entry.name, JsonValueOf(entry));
    json += "  \"temperatures\": [";
    for (std::size_t k = 0; k < results.size(); ++k) {
        json += k == 0 ? "\n    {" : ",\n    {";
        bool first = true;
        for (const OutputEntry& entry : BridgeTemperatureTable(bridge, k, results[k])) {
            json += (first ? "\"" : ", \"") + entry.name + "\": " + JsonValueOf(entry);
            first = false;
        }
        json += "}";
    }
    return json + (results.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string BridgeTableCsv(const BridgeCase& bridge, std::span<const BridgeResult> results) {
    const FieldUnit unit = FieldUnitOf(bridge.design);
    std::string csv = "temperature_c,temperature_k";
    for (const std::string& name : BridgeFigureNames(unit))
        csv += "," + name;
    csv += "\n";
    for (std::size_t k = 0; k < results.size(); ++k) {
        csv += ShortestText(bridge.temperatures[k].celsius) + "," +
               ShortestText(bridge.temperatures[k].kelvin);
        for (const NamedFigure& figure : NamedFigures(results[k].figures, unit)) {
            csv += ',';
            if (figure.value) csv += ShortestText(*figure.value);
        }
        csv += "\n";
    }
    return csv;
}

std::string BridgeTableText(const BridgeCase& bridge, std::span<const BridgeResult> results) {
    const FieldUnit unit = FieldUnitOf(bridge.design);
    std::string text = ParameterLines(bridge, NameWidth(bridge, unit)) + "\n";
    // The figures that move with temperature, by their places in NamedFigures.
    const std::vector<std::string> names = BridgeFigureNames(unit);
    const auto place = [&names](std::string_view start) {
        return static_cast<std::size_t>(
            std::find_if(names.begin(), names.end(),
                         [start](const std::string& n) { return n.starts_with(start); }) -
            names.begin());
    };
    const std::size_t columns[] = {place("sensitivity_at_zero"), place("offset"),
                                   place("detectivity_at_1hz"), place("detectivity_at_1khz"),
                                   place("bridge_resistance")};
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"temperature_c", "temperature_k"};
    for (const std::size_t c : columns)
        header.push_back(names[c]);
    rows.push_back(header);
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::vector<NamedFigure> figures = NamedFigures(results[k].figures, unit);
        std::vector<std::string> row = {ShortestText(bridge.temperatures[k].celsius),
                                        ShortestText(bridge.temperatures[k].kelvin)};
        for (const std::size_t c : columns)
            row.push_back(figures[c].value ? ShortestText(*figures[c].value) : "-");
        rows.push_back(row);
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? Padded(row[c], widths[c]) + "  " : row[c];
        text += line + "\n";
    }
    return text;
}

}  // namespace velmorin
