// Messages that quote what was typed: input echoed safely in a one-line
// message, in quotes, and a refused value worded as every front end words it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmorin {

// How much of a text EscapedText shows: at most this many characters (a
// UTF-8 character, or a byte shown escaped, counts as one), then "…".
inline constexpr std::size_t kShownCharacters = 60;        // a value typed
inline constexpr std::size_t kShownNameCharacters = 1024;  // a file name
inline constexpr std::size_t kAllCharacters = static_cast<std::size_t>(-1);

// Input as it may be echoed in a one-line message on a terminal: control
// characters (C0, DEL, C1), characters that show nothing or reorder the text
// around them (zero-width spaces and joiners, bidirectional marks,
// embeddings, overrides and isolates, line and paragraph separators, the
// byte order mark) and bytes that are not UTF-8 become \xNN, byte by byte;
// the rest, UTF-8 text included, stays as it is. A text of more than `most`
// characters is cut after them, on a character's boundary, and "…"
// follows, so no input makes a message longer than a few lines.
std::string EscapedText(std::string_view text, std::size_t most = kShownCharacters);

// EscapedText in single quotes: "'0.x'".
std::string QuotedText(std::string_view text, std::size_t most = kShownCharacters);

// A refused value as every front end words it, the name, the value quoted
// and the reason: "--rate '1.5' is outside 0 to 1".
std::string RefusedText(std::string_view name, std::string_view text, std::string_view reason);

}  // namespace velmorin
