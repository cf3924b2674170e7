// velmorin-cli study: the metrics of every design of a CSV file, on threads,
// optionally one shard of the file; or the shards' outputs merged into the
// whole study's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "study/study.h"

namespace velmorin::cli {

class StudyCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Reads, checks and runs the study, then writes its rows. Returns the
    // exit status: 0; 2 with one line on `err` for a file that cannot be read
    // or has a bad line, before any design runs; 1 with one line when a
    // design's run failed not by its own fault (nothing is written then) or
    // the output cannot be written.
    // With --merge: checks and merges the parts (study/study_merge.h); 2 with
    // one line naming the part for a part that cannot be read, is not a
    // shard, is foreign or doubled or holds other rows, or a shard that is
    // missing, nothing written then; 1 when the output cannot be written.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    int Merge(const CommandLine& line, std::ostream& err) const;
    // Runs the designs read and writes the output, `shard_line` first.
    int RunDesigns(const Study& designs, const std::string& shard_line, std::ostream& err) const;

    std::string input_;
    std::optional<int> jobs_;         // empty: every core
    std::optional<Shard> shard_;      // empty: 0/1, the whole study
    std::vector<std::string> parts_;  // --merge
    std::string output_ = "-";
};

}  // namespace velmorin::cli
