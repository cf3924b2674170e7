// Numbers read from text and written as text, for every input and output of
// Velmorin: command-line options, study files, the metrics' CSV and JSON, the
// window's table and every message. None of it depends on the C locale: the
// window's decimal separator is passed in (DecimalSeparatorFromLocale reads
// the user's).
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

// The fixed and general forms of the C library's "%.Nf" and "%.Ng" in its
// default locale, with a period whatever the locale: FixedText(2.25, 1) is
// "2.2", GeneralText(0.0234, 1) is "0.02".
std::string FixedText(double value, int decimals);
std::string GeneralText(double value, int digits);

// Plain decimal digits, zero-padded on the left to at least `width`: "07".
std::string WholeText(long long value, int width = 0);

// Numbers as the window and velmorin-cli's table show them.
// Plain decimal digits, a minus sign for negative values: "0", "15", "-3".
std::string TextFromInt(int value);

// The general format with 15 significant digits. The value is rounded to 15
// significant decimal digits (ties to even on the exact binary value); trailing
// zeros of the fraction are dropped, and the separator with them when no digit
// follows it. Plain notation is used for zero and for magnitudes from 0.0001
// up to but excluding 10^15 after rounding; any other magnitude is written as
// the mantissa, "E", a minus sign only for a negative exponent, and the
// exponent without leading zeros ("1E15", "9.99999999999999E-5"). Negative
// zero reads "0"; infinities and NaN read "INF", "-INF" and "NAN".
// Independent of the C locale: the separator is the one passed in.
std::string TextFromFloat(long double value, std::string_view decimal_separator = ".");

// The decimal separator of the user's locale (LC_NUMERIC), or "." where the
// locale names none.
std::string DecimalSeparatorFromLocale();

// Seconds as a short text, rounded to what a person plans by: "0.02 s",
// "7 s", "12 min", "20 h", "3 days", "600 years".
std::string AboutText(double seconds);

// Seconds as whole seconds, minutes and hours, for a time left: "25 s",
// "3 min 05 s", "2 h 07 min".
std::string TimeLeftText(double seconds);

}  // namespace velmorin
