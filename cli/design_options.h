// The run parameters and the field as options of velmorin-cli's subcommands.
// Each option's text is checked by the core's own parameter forms, so the
// command line and a study file accept and refuse the same texts with the
// same words.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <string>

#include "app/core/design.h"

namespace velmorin::cli {

class DesignOptions {
  public:
    // --bias --rate --sweeps --rows --cols --base --amr, and --points when
    // `with_points`.
    void AddRunParameters(CLI::App& command, bool with_points);

    // --field F, excluded together with `position`.
    void AddField(CLI::App& command, CLI::Option* position);

    // After a successful parse: the design the options give (defaults for
    // those not given). Returns "" or a one-line reason naming the options
    // when the design cannot run (base and amr together).
    std::string Read(DesignCase& design) const;

    // The field of --field when it was given, else that of `position`.
    float Field(int position) const;

  private:
    std::array<std::string, 8> texts_{};  // by Parameter, empty when not given
    std::string field_text_;
};

}  // namespace velmorin::cli
