#include "cli/design_options.h"

namespace velmorin::cli {
namespace {

// The default's text, as the help shows it.
std::string DefaultText(Parameter parameter) {
    const DesignCase d;
    switch (parameter) {
        case Parameter::kBias:
            return ShortestText(d.design.bias);
        case Parameter::kRate:
            return ShortestText(d.design.rate);
        case Parameter::kSweeps:
            return std::to_string(d.design.sweeps);
        case Parameter::kRows:
            return std::to_string(d.design.rows);
        case Parameter::kCols:
            return std::to_string(d.design.cols);
        case Parameter::kBase:
            return ShortestText(d.design.base);
        case Parameter::kAmr:
            return ShortestText(d.design.amr);
        case Parameter::kPoints:
            return std::to_string(d.points);
    }
    return {};
}

}  // namespace

void DesignOptions::AddRunParameters(CLI::App& command, bool with_points) {
    for (const ParameterForm& form : ParameterForms()) {
        if (form.parameter == Parameter::kPoints && !with_points) continue;
        const Parameter parameter = form.parameter;
        const CLI::Validator valid(
            [parameter](std::string& text) {
                DesignCase scratch;
                return SetParameter(scratch, parameter, text);
            },
            std::string(form.valid_form), std::string(form.name));
        command
            .add_option("--" + std::string(form.name), texts_[static_cast<int>(parameter)],
                        std::string(form.meaning) + ", default " + DefaultText(parameter))
            ->check(valid);
    }
}

void DesignOptions::AddField(CLI::App& command, CLI::Option* position) {
    const CLI::Validator valid(
        [](std::string& text) {
            float field = 0;
            return FieldFromDecimal(text, field);
        },
        "a decimal from 0 to 1", "field");
    command
        .add_option("--field", field_text_,
                    "Media field, a decimal from 0 to 1 rounded once to single precision; "
                    "instead of --position (--field 0.37 is --position 63)")
        ->check(valid)
        ->excludes(position);
}

std::string DesignOptions::Read(DesignCase& design) const {
    DesignCase read;
    for (const ParameterForm& form : ParameterForms()) {
        const std::string& text = texts_[static_cast<int>(form.parameter)];
        if (!text.empty()) {
            const std::string problem = SetParameter(read, form.parameter, text);
            if (!problem.empty()) return "--" + std::string(form.name) + ": " + problem;
        }
    }
    if (const std::string problem = DesignProblem(read.design); !problem.empty())
        return "--base and --amr: " + problem;
    design = read;
    return {};
}

float DesignOptions::Field(int position) const {
    float field = MediaFieldFromPosition(position);
    if (!field_text_.empty()) FieldFromDecimal(field_text_, field);
    return field;
}

}  // namespace velmorin::cli
