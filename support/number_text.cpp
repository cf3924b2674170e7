#include "support/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>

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

}  // namespace velmorin
