// The shards of a study merged: the line each starts with, the whole study
// in design order from parts given in any order, and one line for every set
// of parts that is not exactly the shards of one study.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "study/study_merge.h"

namespace {

using velmorin::MergeStudyParts;
using velmorin::ParseShardLine;
using velmorin::ShardLine;
using velmorin::ShardOrigin;
using velmorin::StudyDigest;
using velmorin::StudyPart;

const std::string kProgram = "velmorin-cli 0.1.0";
const std::string kHeader = "design,bias,error\n";

// Row i of a study: any text after the design's index is the row's own; one
// carries a quoted error with a comma.
std::string Row(std::size_t i) {
    if (i == 4) return "4,0.4,\"a reason, quoted\"\n";
    return std::to_string(i) + ",0." + std::to_string(i) + ",\n";
}

std::string Whole(std::size_t designs) {
    std::string text = kHeader;
    for (std::size_t i = 0; i < designs; ++i)
        text += Row(i);
    return text;
}

// The N parts of a study of `designs`, as --shard K/N writes them, named
// part-K.csv.
std::vector<StudyPart> Parts(int count, std::size_t designs, const std::string& digest) {
    std::vector<StudyPart> parts;
    for (int k = 0; k < count; ++k) {
        std::string text = ShardLine({kProgram, {k, count}, designs, digest}) + kHeader;
        for (std::size_t i = static_cast<std::size_t>(k); i < designs;
             i += static_cast<std::size_t>(count))
            text += Row(i);
        parts.push_back({"part-" + std::to_string(k) + ".csv", text});
    }
    return parts;
}

const std::string kDigest = StudyDigest("bias\n0\n0.1\n");
const std::string kOtherDigest = StudyDigest("bias\n0\n0.2\n");

TEST(StudyDigest, IsTheSha256OfTheBytes) {
    // FIPS 180-2, appendix B.1.
    EXPECT_EQ(StudyDigest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(StudyDigest(std::string("a\0b", 3)).size(), 64u);
}

TEST(ShardLine, ReadsBackWhatItWritesAndNothingElse) {
    const ShardOrigin origin{kProgram, {2, 4}, 36, kDigest};
    const std::string line = ShardLine(origin);
    EXPECT_EQ(line, "# velmorin-cli 0.1.0 study shard 2/4 of 36 designs, study file sha256 " +
                        kDigest + "\n");
    const auto read = ParseShardLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program, kProgram);
    EXPECT_EQ(read->shard.index, 2);
    EXPECT_EQ(read->shard.count, 4);
    EXPECT_EQ(read->designs, 36u);
    EXPECT_EQ(read->digest, kDigest);
    EXPECT_TRUE(
        ParseShardLine("# velmorin-cli 0.1.0 study shard 0/1 of 1 design, study file "
                       "sha256 " +
                       kDigest));

    const std::string tail = ", study file sha256 " + kDigest;
    for (const std::string& bad :
         {std::string("design,bias,error"),
          "# velmorin-cli 0.1.0 study shard 4/4 of 36 designs" + tail,
          "# velmorin-cli 0.1.0 study shard 0/0 of 36 designs" + tail,
          "# velmorin-cli 0.1.0 study shard 01/4 of 36 designs" + tail,
          "# velmorin-cli 0.1.0 study shard +1/4 of 36 designs" + tail,
          "# velmorin-cli 0.1.0 study shard 1/4 of 1 designs" + tail,
          "# velmorin-cli 0.1.0 study shard 1/4 of 99999999999999999999999 designs" + tail,
          "# velmorin-cli 0.1.0 study shard 1/4 of 36 designs" + tail.substr(0, tail.size() - 1),
          "# velmorin-cli 0.1.0 study shard 1/4 of 36 designs" + tail + "0",
          "# velmorin-cli\t0.1.0 study shard 1/4 of 36 designs" + tail,
          "# study shard 1/4 of 36 designs" + tail}) {
        EXPECT_FALSE(ParseShardLine(bad)) << bad;
    }
}

// The parts merged into `merged`, and "" or the reason they are refused.
std::string MergeInto(const std::vector<StudyPart>& parts, std::string& merged) {
    const velmorin::Checked<std::string> whole = MergeStudyParts(parts);
    if (whole.ok()) merged = whole.Value();
    return whole.Reason();
}

TEST(MergeStudyParts, GivesTheWholeStudyFromItsShardsInAnyOrder) {
    for (const auto& [count, designs] :
         {std::pair{4, std::size_t{9}}, std::pair{3, std::size_t{9}}, std::pair{1, std::size_t{5}},
          std::pair{6, std::size_t{4}}, std::pair{2, std::size_t{0}}}) {
        std::vector<StudyPart> parts = Parts(count, designs, kDigest);
        std::reverse(parts.begin(), parts.end());
        std::string merged = "unchanged";
        ASSERT_EQ(MergeInto(parts, merged), "") << count << " shards of " << designs;
        EXPECT_EQ(merged, Whole(designs)) << count << " shards of " << designs;
    }
}

// Parts of a study of 9 designs in 3 shards, changed by `change`, are refused
// with `line`, and the output is left as it was.
struct Refusal {
    const char* name;
    std::function<void(std::vector<StudyPart>&)> change;
    std::string line;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class MergeRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MergeRefuses, InOneLineNamingThePart) {
    std::vector<StudyPart> parts = Parts(3, 9, kDigest);
    GetParam().change(parts);
    std::string merged = "unchanged";
    EXPECT_EQ(MergeInto(parts, merged), GetParam().line);
    EXPECT_EQ(merged, "unchanged");
}

// The text of part K with `from` replaced by `to`.
std::function<void(std::vector<StudyPart>&)> Replace(std::size_t k, std::string from,
                                                     std::string to) {
    return [=](std::vector<StudyPart>& parts) {
        std::string& text = parts[k].text;
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Parts, MergeRefuses,
    ::testing::Values(
        Refusal{"AShardMissing", [](auto& parts) { parts.erase(parts.begin() + 1); },
                "shard 1/3 is missing: the parts given hold 2 of the 3 shards"},
        Refusal{"TwoShardsMissing", [](auto& parts) { parts.resize(1); },
                "shard 1/3 is missing (and 1 more): the parts given hold 1 of the 3 shards"},
        Refusal{"AShardTwice", [](auto& parts) { parts.push_back(parts[0]); },
                "part-0.csv: shard 0/3 again, as in part-0.csv"},
        Refusal{"AnotherStudy", [](auto& parts) { parts[2] = Parts(3, 9, kOtherDigest)[2]; },
                "part-2.csv: a shard of another study file than part-0.csv (sha256 " +
                    kOtherDigest.substr(0, 16) + "…, part-0.csv's " + kDigest.substr(0, 16) + "…)"},
        Refusal{"AnotherNumberOfDesigns", Replace(1, "of 9 designs", "of 10 designs"),
                "part-1.csv: a shard of another study file than part-0.csv (sha256 " +
                    kDigest.substr(0, 16) + "…, part-0.csv's " + kDigest.substr(0, 16) + "…)"},
        Refusal{"AnotherSplit", [](auto& parts) { parts[1] = Parts(4, 9, kDigest)[1]; },
                "part-1.csv: shard 1/4, but part-0.csv is shard 0/3; merge the shards of one "
                "split"},
        Refusal{"AnotherVersion", Replace(2, "velmorin-cli 0.1.0", "velmorin-cli 0.2.0"),
                "part-2.csv: written by velmorin-cli 0.2.0, part-0.csv by velmorin-cli 0.1.0; "
                "merge the parts of one version"},
        Refusal{"NotAShard", [](auto& parts) { parts[1].text = Whole(9); },
                "part-1.csv: is not a shard of a study: its first line is not the line "
                "velmorin-cli study --shard writes"},
        Refusal{"Empty", [](auto& parts) { parts[0].text.clear(); },
                "part-0.csv: is empty, not a shard of a study"},
        Refusal{"NoHeader", Replace(0, kHeader + Row(0) + Row(3) + Row(6), ""),
                "part-0.csv: its second line is not the header of a study's CSV"},
        Refusal{"OtherColumns", Replace(1, "design,bias,error", "design,rate,error"),
                "part-1.csv: its columns differ from those of part-0.csv"},
        Refusal{"CutShort", [](auto& parts) { parts[2].text.pop_back(); },
                "part-2.csv: line 5 ends without a line end: the part is cut short"},
        Refusal{"ARowMissing", Replace(1, Row(4), ""),
                "part-1.csv: line 4 holds design 7 where design 4 of shard 1/3 belongs"},
        Refusal{"TheLastRowMissing", Replace(1, Row(7), ""),
                "part-1.csv: holds 2 of the 3 designs of shard 1/3; design 7 is missing"},
        Refusal{"ARowOfAnotherShard", Replace(0, Row(3), Row(4)),
                "part-0.csv: line 4 holds design 4 where design 3 of shard 0/3 belongs"},
        Refusal{"ARowTwice", Replace(0, Row(6), Row(6) + Row(6)),
                "part-0.csv: line 6 holds design 6, after all 3 designs of shard 0/3"},
        Refusal{"NotARow", Replace(2, Row(5), "\n"),
                "part-2.csv: line 4 holds no design where design 5 of shard 2/3 belongs"},
        Refusal{"AnEscapedName",
                [](auto& parts) {
                    parts[1].name = "\x1b[31mpart.csv";
                    parts[1].text = "";
                },
                "\\x1b[31mpart.csv: is empty, not a shard of a study"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
