/*
 * Joins the CSV outputs of the shards of one study into the whole study's CSV, after checking that
 * they belong together. Each part opens with the line ShardLine writes, and ParseShardLine reads
 * it back to learn the program, split, number of designs and digest of the study file.
 * MergeStudyParts takes the parts in any order, compares each with the first, checks its rows one
 * by one, and joins them only when no shard is missing. The first problem found ends the merge
 * with a Refusal. Headers and rows are held as views into the parts' text, so that text must stay
 * alive and unchanged until the join.
 */
#include "study/study_merge.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "support/message_text.h"

namespace velmorin {
namespace {

// ShardLine writes these pieces and ParseShardLine searches for them, so changing one makes parts
// already written unreadable.
constexpr std::string_view kStart = "# ";
constexpr std::string_view kStudyShard = " study shard ";
constexpr std::string_view kStudyFile = ", study file sha256 ";
constexpr std::size_t kDigestDigits = 64;
// A digest in a message: enough digits to tell two apart.
constexpr std::size_t kShownDigestDigits = 16;

// ParseShardLine insists on the same singular and plural, so the two must change together.
std::string DesignsText(std::size_t designs) {
    return std::to_string(designs) + (designs == 1 ? " design" : " designs");
}

std::string ShardText(Shard shard) {
    return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Decimal digits as ShardLine writes them (no sign, no leading zero) into
// `value`; false when they are not, or do not fit.
template <class T>
bool ReadDigits(std::string_view text, T& value) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    // Checked before from_chars because that would take a minus sign for a signed type such as the
    // shard's int.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Lower case only, as StudyDigest writes it: digests are compared as text, so another case would
// look like another study file.
bool IsDigest(std::string_view text) {
    return text.size() == kDigestDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The next line of `text` without its '\n', which is removed; none when
// no line end is left (the rest stays in `text`).
std::optional<std::string_view> NextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    // Steps over the '\n' as well. The view returned still points into the caller's text with the
    // '\n' just after it, which lets ReadRows widen a line by one byte to take its end back in.
    text.remove_prefix(end + 1);
    return line;
}

// The designs of shard K of N in a study of `designs`.
std::size_t ShardSize(Shard shard, std::size_t designs) {
    const auto k = static_cast<std::size_t>(shard.index);
    // A study may have fewer designs than shards, which leaves the later shards empty. Returning
    // here also keeps the unsigned subtraction below from wrapping.
    if (k >= designs) return 0;
    // Counts K, K + N, K + 2N and so on below `designs`. With 10 designs, shard 1/3 has (10 - 1 -
    // 1) / 3 + 1 = 3 of them: 1, 4 and 7.
    return (designs - k - 1) / static_cast<std::size_t>(shard.count) + 1;
}

// A part read so far: its origin, its CSV header, its rows with line ends.
struct ReadPart {
    // Not owned: points at the caller's StudyPart, whose text `header` and `rows` view. Moving a
    // ReadPart leaves those views valid.
    const StudyPart* part = nullptr;
    std::string shown;  // its name, escaped
    ShardOrigin origin;
    std::string_view header;  // with its line end
    std::vector<std::string_view> rows;
};

// What a row's first cell holds, for a message: "design 7", or "no design".
std::string RowDesign(std::string_view row) {
    const std::size_t comma = row.find(',');
    std::size_t design = 0;
    if (comma != std::string_view::npos && ReadDigits(row.substr(0, comma), design))
        return "design " + std::to_string(design);
    return "no design";
}

// Reads one part's lines, or says what is wrong, after the part's name.
Checked<void> ReadRows(ReadPart& read) {
    std::string_view text = read.part->text;
    (void)NextLine(text);  // the shard line, read by the caller
    const std::optional<std::string_view> header = NextLine(text);
    if (!header || !header->starts_with("design,") || !header->ends_with(",error"))
        return Refusal{"its second line is not the header of a study's CSV"};
    // One byte longer than the line, to include the '\n' NextLine found there.
    read.header = std::string_view(header->data(), header->size() + 1);

    const Shard shard = read.origin.shard;
    const std::size_t designs = read.origin.designs;
    const std::size_t expected = ShardSize(shard, designs);
    const auto step = static_cast<std::size_t>(shard.count);
    std::size_t line = 2;
    while (!text.empty()) {
        ++line;
        const std::optional<std::string_view> row = NextLine(text);
        if (!row)
            return Refusal{"line " + std::to_string(line) +
                           " ends without a line end: the part is cut short"};
        // Tested before the row's number is worked out, so the design computed below always lies
        // within the study and cannot overflow.
        if (read.rows.size() == expected) {
            return Refusal{"line " + std::to_string(line) + " holds " + RowDesign(*row) +
                           ", after all " + DesignsText(expected) + " of shard " +
                           ShardText(shard)};
        }
        // Rows must come in ascending design order without gaps: in shard 1/3, after two rows, the
        // next must be 1 + 2 * 3 = design 7. JoinedRows relies on this to find a row by its
        // position alone.
        const std::size_t design = static_cast<std::size_t>(shard.index) + read.rows.size() * step;
        // The comma is part of the comparison, so that a row of design 10 does not pass for design
        // 1. The cells after it are not examined.
        if (!row->starts_with(std::to_string(design) + ",")) {
            return Refusal{"line " + std::to_string(line) + " holds " + RowDesign(*row) +
                           " where design " + std::to_string(design) + " of shard " +
                           ShardText(shard) + " belongs"};
        }
        read.rows.emplace_back(row->data(), row->size() + 1);
    }
    // Catches a part cut off exactly at a line end, which the line end test above cannot see. As
    // the rows have no gaps, the next one due is the first missing.
    if (read.rows.size() < expected) {
        const std::size_t missing = static_cast<std::size_t>(shard.index) + read.rows.size() * step;
        return Refusal{"holds " + std::to_string(read.rows.size()) + " of the " +
                       DesignsText(expected) + " of shard " + ShardText(shard) + "; design " +
                       std::to_string(missing) + " is missing"};
    }
    return {};
}

}  // namespace

std::string StudyDigest(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from libcrypto");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half of the byte first, so a byte of 10 gives "0a"; the 32 bytes of SHA-256 make
        // the 64 digits IsDigest expects.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// For shard 1 of 3 of ten designs by program P, the line is "# P study shard 1/3 of 10 designs,
// study file sha256 " and the digest. ParseShardLine takes it back without the '\n'.
std::string ShardLine(const ShardOrigin& origin) {
    return std::string(kStart) + origin.program + std::string(kStudyShard) +
           ShardText(origin.shard) + " of " + DesignsText(origin.designs) +
           std::string(kStudyFile) + origin.digest + "\n";
}

std::optional<ShardOrigin> ParseShardLine(std::string_view line) {
    if (!line.starts_with(kStart)) return std::nullopt;
    line.remove_prefix(kStart.size());
    ShardOrigin origin;
    const std::size_t study = line.find(kStudyShard);
    if (study == std::string_view::npos || study == 0) return std::nullopt;
    origin.program = std::string(line.substr(0, study));
    // A name that escaping would change is refused, so an accepted one can stand in a message as
    // it is.
    if (EscapedText(origin.program, kAllCharacters) != origin.program) return std::nullopt;
    line.remove_prefix(study + kStudyShard.size());

    const std::size_t slash = line.find('/');
    const std::size_t of = line.find(" of ");
    const std::size_t file = line.find(kStudyFile);
    // The separators must come in this order; otherwise the lengths passed to substr below would
    // wrap around.
    if (slash == std::string_view::npos || of == std::string_view::npos || slash > of ||
        file == std::string_view::npos || of > file)
        return std::nullopt;
    if (!ReadDigits(line.substr(0, slash), origin.shard.index) ||
        !ReadDigits(line.substr(slash + 1, of - slash - 1), origin.shard.count) ||
        origin.shard.count < 1 || origin.shard.index >= origin.shard.count)
        return std::nullopt;
    std::string_view designs = line.substr(of + 4, file - of - 4);
    const std::size_t space = designs.find(' ');
    if (space == std::string_view::npos || !ReadDigits(designs.substr(0, space), origin.designs) ||
        designs.substr(space + 1) != (origin.designs == 1 ? "design" : "designs"))
        return std::nullopt;
    // The digest runs to the end of the line, so anything after it, even the '\r' of a CRLF, makes
    // it too long and the line is refused.
    origin.digest = std::string(line.substr(file + kStudyFile.size()));
    if (!IsDigest(origin.digest)) return std::nullopt;
    return origin;
}

namespace {

// The part read: its first line naming its study, then its rows; or why it is
// not a shard.
Checked<ReadPart> ReadShardPart(const StudyPart& part) {
    ReadPart p;
    p.part = &part;
    p.shown = EscapedText(part.name, kShownNameCharacters);
    const std::string at = p.shown + ": ";
    std::string_view text = part.text;
    const std::optional<std::string_view> first = NextLine(text);
    const std::optional<ShardOrigin> origin =
        first ? ParseShardLine(*first) : std::optional<ShardOrigin>();
    if (!origin) {
        if (part.text.empty()) return Refusal{at + "is empty, not a shard of a study"};
        return Refusal{at +
                       "is not a shard of a study: its first line is not the line "
                       "velmorin-cli study --shard writes"};
    }
    p.origin = *origin;
    return p;
}

// Whether a part is of the same program, study and split as the first.
Checked<void> CheckSameStudy(const ReadPart& p, const ReadPart& front) {
    // Comparing with the first part is enough: parts that all equal it in these fields equal one
    // another.
    const std::string at = p.shown + ": ";
    const ShardOrigin& o = front.origin;
    if (p.origin.program != o.program) {
        return Refusal{at + "written by " + EscapedText(p.origin.program) + ", " + front.shown +
                       " by " + EscapedText(o.program) + "; merge the parts of one version"};
    }
    if (p.origin.digest != o.digest || p.origin.designs != o.designs) {
        return Refusal{at + "a shard of another study file than " + front.shown + " (sha256 " +
                       p.origin.digest.substr(0, kShownDigestDigits) + "…, " + front.shown + "'s " +
                       o.digest.substr(0, kShownDigestDigits) + "…)"};
    }
    if (p.origin.shard.count != o.shard.count) {
        return Refusal{at + "shard " + ShardText(p.origin.shard) + ", but " + front.shown +
                       " is shard " + ShardText(o.shard) + "; merge the shards of one split"};
    }
    return {};
}

// Whether the parts hold every one of the `count` shards.
Checked<void> CheckNoShardMissing(std::vector<std::pair<int, std::size_t>> holders, int count) {
    // The caller has refused repeated shards and differing counts, so the holders are distinct
    // numbers below `count`, and `count` of them are all the shards.
    if (holders.size() >= static_cast<std::size_t>(count)) return {};
    std::sort(holders.begin(), holders.end());
    int missing = 0;
    // In sorted order, holder i is shard i until the first gap. With shards 0, 1 and 3 of 5 held,
    // this stops at 2, and the message adds "(and 1 more)" for shard 4.
    while (static_cast<std::size_t>(missing) < holders.size() &&
           holders[static_cast<std::size_t>(missing)].first == missing)
        ++missing;
    const std::size_t absent = static_cast<std::size_t>(count) - holders.size();
    return Refusal{"shard " + ShardText(Shard{missing, count}) + " is missing" +
                   (absent > 1 ? " (and " + std::to_string(absent - 1) + " more)" : "") +
                   ": the parts given hold " + std::to_string(holders.size()) + " of the " +
                   std::to_string(count) + " shards"};
}

// Every shard once, each with exactly its rows: design i is row i / N of
// shard i mod N.
std::string JoinedRows(const std::vector<ReadPart>& read) {
    // Needs every check of MergeStudyParts to have passed: an absent shard would leave a null
    // pointer in `by_shard`, and a short one would be indexed past its rows. For N = 3, design 7
    // is row 7 / 3 = 2 of shard 7 mod 3 = 1, whose rows are 1, 4 and 7.
    const ShardOrigin& origin = read.front().origin;
    const auto n = static_cast<std::size_t>(origin.shard.count);
    std::vector<const ReadPart*> by_shard(n);
    std::size_t size = read.front().header.size();
    for (const ReadPart& p : read) {
        by_shard[static_cast<std::size_t>(p.origin.shard.index)] = &p;
        for (const std::string_view row : p.rows)
            size += row.size();
    }
    std::string text;
    text.reserve(size);
    text += read.front().header;
    for (std::size_t i = 0; i < origin.designs; ++i)
        text += by_shard[i % n]->rows[i / n];
    return text;
}

}  // namespace

Checked<std::string> MergeStudyParts(const std::vector<StudyPart>& parts) {
    if (parts.empty()) return Refusal{"no part to merge"};
    std::vector<ReadPart> read;
    read.reserve(parts.size());
    // The part that holds shard K, by K, as they come.
    std::vector<std::pair<int, std::size_t>> holders;
    for (const StudyPart& part : parts) {
        Checked<ReadPart> shard = ReadShardPart(part);
        if (!shard.ok()) return Refusal{shard.Reason()};
        ReadPart& p = shard.Value();
        const std::string at = p.shown + ": ";
        // The first part has nothing to be compared with; it sets what the others must match.
        if (!read.empty()) {
            if (Checked<void> same = CheckSameStudy(p, read.front()); !same.ok())
                return Refusal{same.Reason()};
        }
        const auto held = std::find_if(holders.begin(), holders.end(), [&](const auto& h) {
            return h.first == p.origin.shard.index;
        });
        // A repeated shard is refused even when its rows are identical, before they are read. The
        // holder's position in `read` gives the name of the earlier part.
        if (held != holders.end()) {
            return Refusal{at + "shard " + ShardText(p.origin.shard) + " again, as in " +
                           read[held->second].shown};
        }
        if (Checked<void> rows = ReadRows(p); !rows.ok()) return Refusal{at + rows.Reason()};
        if (!read.empty() && p.header != read.front().header)
            return Refusal{at + "its columns differ from those of " + read.front().shown};
        // Must precede the push_back: read.size() is then the position the part is about to take,
        // and `p` has not been moved from.
        holders.emplace_back(p.origin.shard.index, read.size());
        read.push_back(std::move(p));
    }
    // Comes before the join, which allocates one pointer for each shard the first line claims: by
    // then there are as many parts as shards, so a huge claimed N cannot cost memory.
    if (Checked<void> whole = CheckNoShardMissing(holders, read.front().origin.shard.count);
        !whole.ok())
        return Refusal{whole.Reason()};
    return JoinedRows(read);
}

}  // namespace velmorin
