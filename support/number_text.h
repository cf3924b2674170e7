// Numbers read from text and written as text, for every input and output of
// Velmorin that is not the window's own table: command-line options, study
// files, the metrics' CSV and JSON.
//
// Whole numbers: [+-]digits, into an int from low to high ("+5" is 5, "-0"
// is 0). A text that is no whole number of the form is refused as "is not a
// whole number"; one outside the range, however many digits it has, as "is
// outside <low> to <high>".
//
// Decimal numbers: [+-]digits[.digits][e[+-]digits], one side of the "."
// possibly empty (".5", "5."); no spaces, commas, "inf", "nan" or hexadecimal.
// The text is rounded once, to the nearest single (or double): a value too
// small for the type becomes a subnormal or zero, and "-0" (or a negative
// value that small) reads +0. Refused: "is not a decimal number", and a value
// too large for the type "is outside the range of single precision" ("double
// precision").
//
// Shortest text: the fewest digits that read back as the same value ("0.01"
// for the single nearest 0.01), with a period.
//
// What each input accepts at the edges is decided here, in the named forms
// below, and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "support/checked.h"

namespace velmorin {

inline constexpr std::string_view kNotAWholeNumber = "is not a whole number";
inline constexpr std::string_view kNotADecimalNumber = "is not a decimal number";

struct WholeForm {
    bool plus = false;   // "+7" reads 7
    bool minus = false;  // "-7" reads -7 (and "-0" reads 0)
};

// Every whole number Velmorin reads takes either sign: "+4096" is 4096, and
// "-1" is read, so that it is named as outside the range rather than as no
// number. The three names say where each is read.
// Run parameters (design.h).
inline constexpr WholeForm kParameterWhole{.plus = true, .minus = true};
// Whole numbers of command-line options.
inline constexpr WholeForm kOptionWhole{.plus = true, .minus = true};
// The numbers of a shard "K/N".
inline constexpr WholeForm kDigitsWhole{.plus = true, .minus = true};
// Whole numbers of data files from other tools.
inline constexpr WholeForm kDataWhole{.plus = true, .minus = true};

struct DecimalForm {
    bool plus = false;           // "+0.5" reads 0.5
    bool negative_zero = false;  // "-0" reads -0 (else +0)
    // A value that rounds to zero in the type reads as zero of its sign
    // (else it is refused as beyond the range, like one too large).
    bool tiny_to_zero = false;
};

// Every decimal number Velmorin reads takes either sign, reads "-0" as +0
// (so a field of "-0" fills row 0 with the same zero as position 100) and
// rounds a value too small for the type, as it rounds any other.
// Run parameters and the media field (design.h).
inline constexpr DecimalForm kParameterDecimal{.plus = true, .tiny_to_zero = true};
// Decimal numbers of command-line options.
inline constexpr DecimalForm kOptionDecimal{.plus = true, .tiny_to_zero = true};
// Numbers of data files from other tools (field files, their tables).
inline constexpr DecimalForm kDataDecimal{.plus = true, .tiny_to_zero = true};

Checked<int> WholeFromText(std::string_view text, int low, int high, WholeForm form);

Checked<float> SingleFromText(std::string_view text, DecimalForm form);
Checked<double> DoubleFromText(std::string_view text, DecimalForm form);

// The value when low <= value <= high, else "is outside <low> to <high>" in
// shortest texts ("is outside 0 to 1").
Checked<float> InRange(float value, float low, float high);
Checked<double> InRange(double value, double low, double high);

std::string ShortestText(float value);
std::string ShortestText(double value);

// A number as messages write it: the fewest digits that read back as the
// same value, as %g chooses between plain and exponent form for them
// ("0.0005", "1.5", "1000000000001.0001"), the exponent with a lowercase e
// and neither a plus nor leading zeros ("4e-6", "1e200"); never by the
// locale.
std::string MessageNumberText(double value);

// A decimal text times 10^power, as a decimal text, with no rounding: its
// exponent moved ("2e-08" by 9 is "2e1", "0.5" by 6 is "0.5e6"). A text that
// is not of the decimal form, or whose exponent a long long does not hold,
// comes back as it is (its reader refuses it).
std::string ScaledDecimalText(std::string_view decimal, int power);

}  // namespace velmorin
