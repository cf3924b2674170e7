// velmorin-cli resistance: the resistance of the magnetizations in OVF files
// from other tools (mumax3, OOMMF, Ubermag) by Velmorin's current flow, with
// the physical model's film and barber poles; several files make a curve,
// the field of each from the table beside them (export/field_resistance.h,
// export/data_table.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "design/sensor_design.h"
#include "export/field_resistance.h"
#include "export/resistance_text.h"

namespace velmorin::cli {

class ResistanceCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Prints a row per file (CSV or JSON), whole or not at all. Status 2
    // with one line naming the file: a file or table that cannot be read, a
    // mesh current flow cannot take, no conducting path between the
    // contacts, or bad options; 1 when an output cannot be written.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    // 0, or the status after one line on `err` for options that do not go
    // together or a target that cannot be written.
    int CheckTargets(const CommandLine& line, std::ostream& err) const;
    // Writes the current density of the first file (with --current) and the
    // rows; 0 or kOutputError after one line on `err`.
    int WriteOutputs(const ResistanceCurve& curve, const std::vector<FileResistance>& results,
                     std::ostream& err) const;

    static constexpr std::size_t kKeys = static_cast<std::size_t>(DesignKey::kPoints) + 1;
    std::vector<std::string> files_;
    std::array<std::optional<DesignValue>, kKeys> film_{};  // by DesignKey
    std::optional<std::string> table_;
    std::string along_ = "x";
    std::string format_ = "csv";
    std::optional<int> jobs_;
    std::optional<std::string> current_;
    std::string data_ = "text";
    std::string output_ = "-";
};

}  // namespace velmorin::cli
