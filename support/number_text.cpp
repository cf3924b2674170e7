#include "support/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmorin {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// [sign]digits[.digits][e[+-]digits], at least one digit before the
// exponent; the sign '-', or also '+' where `plus`.
bool IsDecimal(std::string_view text, bool plus) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '-' || (plus && text[i] == '+'))) ++i;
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

// Whether a text of decimal form is below 1 in magnitude: the power of ten
// its first non-zero digit stands for, with the exponent, is negative. The
// exponent saturates, so it may have any number of digits.
bool BelowOne(std::string_view text) {
    constexpr long kFar = 1'000'000'000;
    std::size_t i = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    long power = 0;
    long zeros_after_point = 0;
    bool found = false;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else if (found) {
            if (!point) ++power;
        } else if (text[i] != '0') {
            found = true;
            power = point ? -(zeros_after_point + 1) : 0;
        } else if (point) {
            ++zeros_after_point;
        }
    }
    if (!found) return true;  // zero
    long exponent = 0;
    if (i < text.size()) {
        ++i;  // 'e'
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        for (; i < text.size(); ++i)
            exponent = std::min(kFar, exponent * 10 + (text[i] - '0'));
        if (negative) exponent = -exponent;
    }
    return power + exponent < 0;
}

template <class T>
Checked<T> DecimalFromText(std::string_view text, DecimalForm form, std::string_view precision) {
    if (!IsDecimal(text, form.plus)) return Refusal{std::string(kNotADecimalNumber)};
    std::string_view number = text;
    if (number.front() == '+') number.remove_prefix(1);  // from_chars takes no '+'
    T value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (!form.tiny_to_zero || !BelowOne(number)) {
            return Refusal{"is outside the range of " + std::string(precision)};
        }
        value = number.front() == '-' ? -T{0} : T{0};
    } else if (error != std::errc{} || end != number.data() + number.size()) {
        return Refusal{std::string(kNotADecimalNumber)};
    }
    return form.negative_zero ? value : value + T{0};
}

template <class T>
std::string Shortest(T value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

template <class T>
Checked<T> Within(T value, T low, T high) {
    if (value < low || value > high) {
        return Refusal{"is outside " + Shortest(low) + " to " + Shortest(high)};
    }
    return value;
}

}  // namespace

Checked<int> WholeFromText(std::string_view text, int low, int high, WholeForm form) {
    std::string_view digits = text;
    if (!digits.empty() &&
        ((form.plus && digits.front() == '+') || (form.minus && digits.front() == '-')))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return Refusal{std::string(kNotAWholeNumber)};
    // from_chars reads a leading '-' itself, but no '+'.
    const std::string_view number = text.front() == '+' ? digits : text;
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || value < low || value > high) {
        return Refusal{"is outside " + std::to_string(low) + " to " + std::to_string(high)};
    }
    return value;
}

Checked<float> SingleFromText(std::string_view text, DecimalForm form) {
    return DecimalFromText<float>(text, form, "single precision");
}

Checked<double> DoubleFromText(std::string_view text, DecimalForm form) {
    return DecimalFromText<double>(text, form, "double precision");
}

Checked<float> InRange(float value, float low, float high) {
    return Within(value, low, high);
}

Checked<double> InRange(double value, double low, double high) {
    return Within(value, low, high);
}

std::string ShortestText(float value) {
    return Shortest(value);
}

std::string ShortestText(double value) {
    return Shortest(value);
}

std::string MessageNumberText(double value) {
    std::array<char, 40> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general);
    std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::size_t digits = e + 1;
    std::string exponent = text[digits] == '-' ? "-" : "";
    if (text[digits] == '-' || text[digits] == '+') ++digits;
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    return text.substr(0, e + 1) + exponent + text.substr(digits);
}

std::string ScaledDecimalText(std::string_view text, int power) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const bool digits =
        !mantissa.empty() && mantissa.find_first_not_of("+-.0123456789") == std::string_view::npos;
    if (!digits || power == 0) return std::string(text);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view given = text.substr(e + 1);
        if (!given.empty() && given.front() == '+') given.remove_prefix(1);
        const auto [end, error] =
            std::from_chars(given.data(), given.data() + given.size(), exponent);
        if (given.empty() || error != std::errc() || end != given.data() + given.size() ||
            exponent > (1LL << 62) || exponent < -(1LL << 62))
            return std::string(text);
    }
    return std::string(mantissa) + "e" + std::to_string(exponent + power);
}

std::string FixedText(double value, int decimals) {
    // The largest double has 309 digits before the point.
    std::string text(320 + static_cast<std::size_t>(std::max(decimals, 0)), '\0');
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    return text;
}

std::string GeneralText(double value, int digits) {
    std::string text(32 + static_cast<std::size_t>(std::max(digits, 0)), '\0');
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::general, digits);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    return text;
}

std::string WholeText(long long value, int width) {
    char buffer[24];
    const unsigned long long magnitude = value < 0 ? 0 - static_cast<unsigned long long>(value)
                                                   : static_cast<unsigned long long>(value);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    std::string digits(buffer, written.ptr);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::string AboutText(double seconds) {
    struct Unit {
        double seconds;
        const char* name;
    };
    static constexpr Unit kUnits[] = {
        {365.25 * 86400, "years"}, {86400, "days"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    if (seconds < 1) {
        // One significant digit: "0.02 s"; below a millisecond, "under 1 ms".
        if (seconds < 0.001) return "under 1 ms";
        return GeneralText(seconds, 1) + " s";
    }
    for (const Unit& unit : kUnits) {
        // A unit is used from two of it on (90 s, not 1.5 min), seconds always.
        if (seconds < 2 * unit.seconds && unit.seconds > 1) continue;
        const double count = seconds / unit.seconds;
        std::string shown = FixedText(count, count < 10 ? 1 : 0) + " " + unit.name;
        if (shown.find(".0 ") != std::string::npos) shown.erase(shown.find(".0 "), 2);
        return shown;
    }
    return {};
}

std::string TimeLeftText(double seconds) {
    const long long s = std::llround(std::max(seconds, 0.0));
    if (s < 60) return WholeText(s) + " s";
    if (s < 3600) return WholeText(s / 60) + " min " + WholeText(s % 60, 2) + " s";
    return WholeText(s / 3600) + " h " + WholeText(s / 60 % 60, 2) + " min";
}

namespace {

constexpr int kSignificantDigits = 15;

// A value rounded to at most 15 significant digits: digits[0 .. count) with
// no trailing zeros, the first digit standing for 10^exponent.
struct Rounded {
    char digits[kSignificantDigits + 2];
    int count = 0;
    int exponent = 0;
};

void StripTrailingZeros(Rounded& r) {
    while (r.count > 1 && r.digits[r.count - 1] == '0')
        --r.count;
}

using Wide = unsigned __int128;

constexpr int kMaxFivePower = 40;

constexpr std::array<Wide, kMaxFivePower + 1> kPowersOfFive = [] {
    std::array<Wide, kMaxFivePower + 1> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 5;
    return p;
}();

constexpr std::array<Wide, 39> kPowersOfTen = [] {
    std::array<Wide, 39> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 10;
    return p;
}();

// The fast path for the table's values, all of them single-precision numbers
// from about 1e-5 up to 2^24: such a value is m * 2^q with an integer m below
// 2^24 and -40 <= q <= 0, so it equals the integer m * 5^-q times 10^q,
// which fits 128 bits. Rounding that integer to 15 digits (half to even, as
// the general conversion does) is exact. Returns false for any other value.
// It gives the digits the library conversion below gives, in about two
// thirds of its time on the table's values.
bool RoundedFromSingle(long double magnitude, Rounded& out) {
    const float single = static_cast<float>(magnitude);
    if (static_cast<long double>(single) != magnitude) return false;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0 || biased == 0xFF) return false;  // subnormal (zero is handled before)
    const int q = biased - 150;
    if (q > 0 || q < -kMaxFivePower) return false;
    const Wide n = Wide{(bits & 0x7FFFFF) | 0x800000} * kPowersOfFive[-q];

    int length = 1;
    while (length < static_cast<int>(kPowersOfTen.size()) && n >= kPowersOfTen[length])
        ++length;
    std::uint64_t kept = 0;
    if (length <= kSignificantDigits) {
        kept = static_cast<std::uint64_t>(n);
    } else {
        const Wide unit = kPowersOfTen[length - kSignificantDigits];
        const Wide quotient = n / unit;
        const Wide twice_remainder = (n - quotient * unit) * 2;
        kept = static_cast<std::uint64_t>(quotient);
        if (twice_remainder > unit || (twice_remainder == unit && (kept & 1) != 0)) ++kept;
        if (kept == static_cast<std::uint64_t>(kPowersOfTen[kSignificantDigits])) {
            kept /= 10;
            ++length;
        }
    }
    const auto written = std::to_chars(out.digits, out.digits + sizeof out.digits, kept);
    out.count = static_cast<int>(written.ptr - out.digits);
    out.exponent = length - 1 + q;
    StripTrailingZeros(out);
    return true;
}

// Any finite non-zero value, through the library's correctly rounded
// conversion to d.dddddddddddddde±x; its exponent already reflects a carry
// such as 9.9999999999999995 -> 1.00000000000000e+01. Values that fit a
// double take the faster double conversion: the same exact value gives the
// same digits.
Rounded RoundedFromAny(long double value) {
    char buffer[64];
    const double narrow = static_cast<double>(value);
    const auto converted =
        narrow == value ? std::to_chars(buffer, buffer + sizeof buffer, narrow,
                                        std::chars_format::scientific, kSignificantDigits - 1)
                        : std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::scientific, kSignificantDigits - 1);
    const char* at = buffer;
    if (*at == '-') ++at;
    Rounded r;
    for (; *at != 'e'; ++at) {
        if (*at != '.') r.digits[r.count++] = *at;
    }
    ++at;
    if (*at == '+') ++at;
    // The exponent ends where the converted text ends: the buffer holds
    // nothing meaningful after it.
    std::from_chars(at, converted.ptr, r.exponent);
    StripTrailingZeros(r);
    return r;
}

}  // namespace

std::string TextFromInt(int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string TextFromFloat(long double value, std::string_view decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    const bool negative = value < 0;
    Rounded rounded;
    if (!RoundedFromSingle(negative ? -value : value, rounded)) {
        rounded = RoundedFromAny(value);
    }
    const std::string_view digits(rounded.digits, static_cast<std::size_t>(rounded.count));
    const int exponent = rounded.exponent;

    std::string text;
    text.reserve(24);
    if (negative) text.push_back('-');
    if (exponent >= -4 && exponent < kSignificantDigits) {
        if (exponent < 0) {
            text.push_back('0');
            text.append(decimal_separator);
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text.append(digits);
        } else {
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                text.append(digits);
                text.append(whole - digits.size(), '0');
            } else {
                text.append(digits, 0, whole);
                text.append(decimal_separator);
                text.append(digits, whole);
            }
        }
    } else {
        text.push_back(digits[0]);
        if (digits.size() > 1) {
            text.append(decimal_separator);
            text.append(digits, 1);
        }
        text.push_back('E');
        char exponent_text[8];
        const auto e = std::to_chars(exponent_text, exponent_text + sizeof exponent_text, exponent);
        text.append(exponent_text, e.ptr);
    }
    return text;
}

std::string DecimalSeparatorFromLocale() {
    const std::lconv* conventions = std::localeconv();
    if (conventions == nullptr || conventions->decimal_point == nullptr ||
        conventions->decimal_point[0] == '\0') {
        return ".";
    }
    return conventions->decimal_point;
}

}  // namespace velmorin
