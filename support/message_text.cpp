#include "support/message_text.h"

namespace velmorin {

namespace {

// Characters that show nothing, or change how the text around them is
// shown, though they are no controls: zero-width spaces and joiners, the
// line and paragraph separators, the marks, embeddings, overrides and
// isolates of bidirectional text, the word joiner and invisible operators,
// and the byte order mark (a second one at the start of a file).
bool IsInvisibleFormat(char32_t code) {
    return (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0xFEFF;
}

}  // namespace

std::string EscapedText(std::string_view word, std::size_t most) {
    std::string shown;
    const auto escape = [&shown](unsigned char byte) {
        constexpr std::string_view kHex = "0123456789abcdef";
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
    };
    std::size_t i = 0;
    for (std::size_t characters = 0; i < word.size(); ++characters) {
        if (characters == most) {
            shown += "\u2026";
            break;
        }
        const auto byte = static_cast<unsigned char>(word[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f) {
                escape(byte);
            } else {
                shown.push_back(static_cast<char>(byte));
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, then continuation
        // bytes; overlong forms, surrogates and C1 controls are escaped.
        const int length = byte >= 0xC2 && byte <= 0xDF   ? 2
                           : byte >= 0xE0 && byte <= 0xEF ? 3
                           : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                          : 0;
        char32_t code = length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool valid = length > 0 && i + length <= word.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(word[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        valid =
            valid && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid && code >= 0xA0 && !IsInvisibleFormat(code)) {
            shown.append(word.substr(i, length));
            i += length;
        } else if (valid) {
            for (int k = 0; k < length; ++k)
                escape(static_cast<unsigned char>(word[i + k]));
            i += length;
        } else {
            escape(byte);
            ++i;
        }
    }
    return shown;
}

std::string QuotedText(std::string_view text, std::size_t most) {
    std::string quoted(1, '\'');
    quoted += EscapedText(text, most);
    quoted += '\'';
    return quoted;
}

std::string RefusedText(std::string_view name, std::string_view text, std::string_view reason) {
    std::string refused(name);
    refused += ' ';
    refused += QuotedText(text);
    refused += ' ';
    refused += reason;
    return refused;
}

}  // namespace velmorin
