// The shards of a study and their merge.
//
// A study run as one shard of N (velmorin-cli study --shard K/N) writes one
// line before its CSV naming where its rows come from:
//
//   # velmorin-cli 0.1.0 study shard 1/4 of 36 designs, study file sha256 9f86...
//
// the program and its version, the shard, how many designs the whole study
// has, and the SHA-256 of the study file's bytes (64 lowercase hex digits).
// A run without --shard writes no such line.
//
// Merging the parts checks that they are the N shards of one study file,
// written by one version of the program, each shard once, none missing, and
// that each holds exactly its designs: i mod N = K, ascending, every one up
// to the study's last. Then it gives the CSV header and every row in design
// order, byte for byte what the study writes unsharded (a row depends only
// on its design and index, study.h). Anything else is refused in one line
// naming the part at fault, or the shard that is missing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/study.h"

namespace velmorin {

// SHA-256 of `bytes`, as 64 lowercase hex digits (OpenSSL's libcrypto).
std::string StudyDigest(std::string_view bytes);

// Where a shard's rows come from: its first line.
struct ShardOrigin {
    std::string program;  // "velmorin-cli 0.1.0": the program and its version
    Shard shard;
    std::size_t designs = 0;  // in the whole study
    std::string digest;       // StudyDigest of the study file
};

// The line above, ending in '\n'. `program` is one word and a version
// without spaces; the digest 64 hex digits.
std::string ShardLine(const ShardOrigin& origin);

// The origin a line (without its line end) names, or none when it is not a
// shard line exactly as ShardLine writes it.
std::optional<ShardOrigin> ParseShardLine(std::string_view line);

// One part to merge: its name as the user gave it (for messages) and its
// bytes.
struct StudyPart {
    std::string name;
    std::string text;
};

// The parts merged (the header and every row, in design order), or one line
// naming the part ("part-2.csv: shard 2/4 again, as in part-1.csv") or the
// missing shard ("shard 3/4 is missing ..."). Names are shown escaped.
Checked<std::string> MergeStudyParts(const std::vector<StudyPart>& parts);

}  // namespace velmorin
