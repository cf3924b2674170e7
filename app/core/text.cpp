/*
 * Writes numbers with up to 15 significant digits, in plain notation or with an E for very large
 * and small values. The standard conversion supplies rounded digits and an exponent, and the rest
 * lays them out with the caller's decimal separator. decimal_separator_from_locale supplies the
 * separator of the C locale in force.
 */
#include "app/core/text.h"

#include <charconv>
#include <clocale>
#include <cmath>

namespace velmorin {
namespace {

constexpr int kSignificantDigits = 15;

}  // namespace

std::string text_from_int(int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string text_from_float(long double value, std::string_view decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Also catches negative zero, which would otherwise keep its minus sign.
    if (value == 0) return "0";

    // d.dddddddddddddde±x, correctly rounded; its exponent already reflects a
    // carry such as 9.9999999999999995 -> 1.00000000000000e+01.
    // Every value that fits a double (all singles and doubles) takes the fast
    // double conversion: the same exact value gives the same rounded digits.
    char buffer[64];
    const double narrow = static_cast<double>(value);
    const auto converted =
        narrow == value ? std::to_chars(buffer, buffer + sizeof buffer, narrow,
                                        std::chars_format::scientific, kSignificantDigits - 1)
                        : std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::scientific, kSignificantDigits - 1);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    const std::string_view scientific(buffer, converted.ptr - buffer);

    const bool negative = scientific.front() == '-';
    const std::size_t e_at = scientific.find('e');
    const std::string_view mantissa =
        scientific.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0));
    // The exponent ends where the converted text ends: the buffer holds
    // nothing meaningful after it.
    const char* exponent_begin = scientific.data() + e_at + 1;
    // from_chars takes a minus sign but refuses a plus.
    if (*exponent_begin == '+') ++exponent_begin;
    int exponent = 0;
    std::from_chars(exponent_begin, scientific.data() + scientific.size(), exponent);

    // The significant digits without the point and without trailing zeros.
    std::string digits;
    digits.reserve(kSignificantDigits);
    for (char ch : mantissa) {
        if (ch != '.') digits.push_back(ch);
    }
    // One digit is kept at least, so 1.50000000000000 leaves "15" and 2.00000000000000 leaves "2".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text;
    text.reserve(24);
    if (negative) text.push_back('-');
    // Plain notation covers exponents -4 to 14: 1e14 is written out in full, while 1e15 becomes
    // "1E15".
    if (exponent >= -4 && exponent < kSignificantDigits) {
        if (exponent < 0) {
            text.push_back('0');
            text.append(decimal_separator);
            // For 0.00123 the digits are "123" and the exponent is -3, so two zeros follow the
            // separator.
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text.append(digits);
        } else {
            // Digits before the separator: 1234.5 has exponent 3, so four of "12345" come first.
            // For 1200 the digits "12" are filled up with two zeros.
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
        // The exponent has no plus sign and no padding: "1.5E20", "1E-7".
        text.push_back('E');
        char exponent_text[8];
        const auto e = std::to_chars(exponent_text, exponent_text + sizeof exponent_text, exponent);
        text.append(exponent_text, e.ptr);
    }
    return text;
}

std::string decimal_separator_from_locale() {
    const std::lconv* conventions = std::localeconv();
    if (conventions == nullptr || conventions->decimal_point == nullptr ||
        conventions->decimal_point[0] == '\0') {
        return ".";
    }
    // Copied into a string, as later locale calls may overwrite the C library's storage.
    return conventions->decimal_point;
}

}  // namespace velmorin
