// Numbers read from text and written as text, for every input and output of
// Velmorin that is not the window's own table: command-line options, study
// files, the metrics' CSV and JSON.
//
// Whole numbers: decimal digits, with a leading sign where the form allows
// one, into an int from low to high. A text that is no whole number of the
// form is refused as "is not a whole number"; one outside the range, however
// many digits it has, as "is outside <low> to <high>".
//
// Decimal numbers: [sign]digits[.digits][e[+-]digits], one side of the "."
// possibly empty (".5", "5."); no spaces, commas, "inf", "nan" or hexadecimal.
// The text is rounded once, to the nearest single (or double). Refused: "is
// not a decimal number", and a value beyond the type's range "is outside the
// range of single precision" ("double precision").
//
// Shortest text: the fewest digits that read back as the same value ("0.01"
// for the single nearest 0.01), with a period.
//
// What each input accepts at the edges is decided here, in the named forms
// below, and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "core/checked.h"

namespace velmorin {

inline constexpr std::string_view kNotAWholeNumber = "is not a whole number";
inline constexpr std::string_view kNotADecimalNumber = "is not a decimal number";

struct WholeForm {
    bool plus = false;   // "+7" reads 7
    bool minus = false;  // "-7" reads -7 (and "-0" reads 0)
};

// Run parameters (design.h): "+4096" is 4096.
inline constexpr WholeForm kParameterWhole{.plus = true};
// Whole numbers of command-line options: "-1" is read, so that it is named
// as outside the range rather than as no number.
inline constexpr WholeForm kOptionWhole{.minus = true};
// Plain digits, as in a shard "K/N".
inline constexpr WholeForm kDigitsWhole{};

struct DecimalForm {
    bool plus = false;           // "+0.5" reads 0.5
    bool negative_zero = false;  // "-0" reads -0 (else +0)
    // A value that rounds to zero in the type reads as zero of its sign
    // (else it is refused as beyond the range, like one too large).
    bool tiny_to_zero = false;
};

// Run parameters and the media field (design.h): "-0" is +0, so a field of
// "-0" fills row 0 with the same zero as position 100.
inline constexpr DecimalForm kParameterDecimal{.plus = true};
// Decimal numbers of command-line options.
inline constexpr DecimalForm kOptionDecimal{.negative_zero = true};

Checked<int> WholeFromText(std::string_view text, int low, int high, WholeForm form);

Checked<float> SingleFromText(std::string_view text, DecimalForm form);
Checked<double> DoubleFromText(std::string_view text, DecimalForm form);

// The value when low <= value <= high, else "is outside <low> to <high>" in
// shortest texts ("is outside 0 to 1").
Checked<float> InRange(float value, float low, float high);
Checked<double> InRange(double value, double low, double high);

std::string ShortestText(float value);
std::string ShortestText(double value);

}  // namespace velmorin
