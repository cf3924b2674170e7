#include "core/design.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

#include "numeric/grid.h"

namespace velmorin {
namespace {

using numeric::Extended;

constexpr std::array<ParameterForm, 8> kForms{{
    {Parameter::kBias, "bias", "B", "a decimal number",
     "Angle every sweep pulls toward, in radians"},
    {Parameter::kRate, "rate", "R", "a decimal number from 0 to 1",
     "Fraction of the distance to the bias removed in one sweep"},
    {Parameter::kSweeps, "sweeps", "N", "an odd whole number from 1 to 2147483647",
     "Number of biased sweeps (pairs A to B, B to A, and one more)"},
    {Parameter::kRows, "rows", "R", "a whole number from 3 to 4096", "Grid rows"},
    {Parameter::kCols, "cols", "C", "a whole number from 3 to 4096", "Grid columns"},
    {Parameter::kBase, "base", "B", "a decimal number above 0", "Resistivity at cos^2 = 0"},
    {Parameter::kAmr, "amr", "A", "a decimal number, base + amr above 0",
     "AMR ratio: resistivity added at cos^2 = 1"},
    {Parameter::kPoints, "points", "N", "a whole number from 2 to 10001",
     "Field steps from 0 to 1 of the metrics"},
}};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// [+-]digits[.digits][e[+-]digits], at least one digit before the exponent.
bool IsDecimal(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// A decimal rounded once to single precision, -0 read as +0.
std::string FloatFromText(std::string_view text, float& value) {
    if (!IsDecimal(text)) return "is not a decimal number";
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    float parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) return "is outside the range of single precision";
    if (error != std::errc{} || end != digits.data() + digits.size())
        return "is not a decimal number";
    value = parsed + 0.0f;
    return {};
}

std::string IntFromText(std::string_view text, int low, int high, int& value) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return "is not a whole number";
    int parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc{} || parsed < low || parsed > high) {
        return "is outside " + std::to_string(low) + " to " + std::to_string(high);
    }
    value = parsed;
    return {};
}

std::string FloatInRange(std::string_view text, float low, float high, float& value) {
    float parsed = 0;
    if (std::string problem = FloatFromText(text, parsed); !problem.empty()) return problem;
    if (parsed < low || parsed > high) {
        return "is outside " + ShortestText(low) + " to " + ShortestText(high);
    }
    value = parsed;
    return {};
}

}  // namespace

std::span<const ParameterForm> ParameterForms() {
    return kForms;
}

const ParameterForm* FindParameter(std::string_view name) {
    for (const ParameterForm& form : kForms) {
        if (form.name == name) return &form;
    }
    return nullptr;
}

std::string SetParameter(DesignCase& into, Parameter parameter, std::string_view text) {
    Design& d = into.design;
    switch (parameter) {
        case Parameter::kBias:
            return FloatFromText(text, d.bias);
        case Parameter::kRate:
            return FloatInRange(text, 0.0f, 1.0f, d.rate);
        case Parameter::kSweeps: {
            int sweeps = 0;
            if (std::string problem = IntFromText(text, 1, INT_MAX, sweeps); !problem.empty())
                return problem;
            if (sweeps % 2 == 0) return "is not odd";
            d.sweeps = sweeps;
            return {};
        }
        case Parameter::kRows:
            return IntFromText(text, kMinGridSize, kMaxGridSize, d.rows);
        case Parameter::kCols:
            return IntFromText(text, kMinGridSize, kMaxGridSize, d.cols);
        case Parameter::kBase: {
            float base = 0;
            if (std::string problem = FloatFromText(text, base); !problem.empty()) return problem;
            if (!(base > 0)) return "is not above 0";
            d.base = base;
            return {};
        }
        case Parameter::kAmr:
            return FloatFromText(text, d.amr);
        case Parameter::kPoints:
            return IntFromText(text, kMinPoints, kMaxPoints, into.points);
    }
    return "unknown parameter";
}

std::string DesignProblem(const Design& design) {
    if (!(Extended{design.base} + Extended{design.amr} > 0)) {
        return "base + amr is " + ShortestText(design.base) + " + " + ShortestText(design.amr) +
               ", not above 0";
    }
    return {};
}

std::string FieldFromDecimal(std::string_view text, float& field) {
    return FloatInRange(text, 0.0f, 1.0f, field);
}

std::string ShortestText(float value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string ShortestText(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace velmorin
