// The run parameters and the field as options of velmorin-cli's commands.
// Each option's form is the core's own parameter form (core/design.h), so
// the command line and a study file accept and refuse the same texts with the
// same words.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "core/design.h"

namespace velmorin::cli {

// The form of a run parameter's value, read by the core.
ValueForm<ParameterValue> ParameterValueForm(const ParameterForm& form);

class DesignOptions {
  public:
    // --bias --rate --sweeps --rows --cols --base --amr, and --points when
    // `with_points`.
    void AddRunParameters(CommandLine& line, CLI::App* command, bool with_points);

    // --field F, the alternative to --position.
    void AddField(CommandLine& line, CLI::App* command);

    // After a successful parse: the design the options give (defaults for
    // those not given). Returns "" or a one-line message when the design
    // cannot run (base and amr together) or --field and --position were both
    // given.
    [[nodiscard]] std::string Read(const CommandLine& line, DesignCase& design) const;

    // The field of --field when it was given, else that of `position`.
    float Field(int position) const;

  private:
    std::array<std::optional<ParameterValue>, 8> values_{};  // by Parameter, empty when not given
    std::optional<float> field_;
};

}  // namespace velmorin::cli
