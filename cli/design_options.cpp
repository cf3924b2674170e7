#include "cli/design_options.h"

#include "core/number_text.h"
#include "core/run.h"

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

ValueForm<ParameterValue> ParameterValueForm(const ParameterForm& form) {
    const Parameter parameter = form.parameter;
    return ValueForm<ParameterValue>{
        std::string(form.placeholder), std::string(form.valid_form),
        [parameter](const std::string& text) { return ParameterFromText(parameter, text); }};
}

void DesignOptions::AddRunParameters(CommandLine& line, CLI::App* command, bool with_points) {
    for (const ParameterForm& form : ParameterForms()) {
        if (form.parameter == Parameter::kPoints && !with_points) continue;
        line.AddOption(command, "--" + std::string(form.name),
                       values_[static_cast<int>(form.parameter)], DefaultText(form.parameter),
                       std::string(form.meaning), ParameterValueForm(form));
    }
}

void DesignOptions::AddField(CommandLine& line, CLI::App* command) {
    line.AddOption(
        command, "--field", field_, {},
        "Media field, instead of --position: --field 0.37 is --position 63",
        ValueForm<float>{"F", "a decimal number from 0 to 1",
                         [](const std::string& text) { return FieldFromDecimal(text); }});
}

std::string DesignOptions::Read(const CommandLine& line, DesignCase& design) const {
    if (line.Given("--field") && line.Given("--position"))
        return "--field and --position both give the field; give one of them";
    DesignCase read;
    for (const ParameterForm& form : ParameterForms()) {
        if (const auto& value = values_[static_cast<int>(form.parameter)])
            SetParameterValue(read, form.parameter, *value);
    }
    if (const std::string problem = DesignProblem(read.design); !problem.empty())
        return "--base and --amr: " + problem;
    design = read;
    return {};
}

float DesignOptions::Field(int position) const {
    return field_ ? *field_ : MediaFieldFromPosition(position);
}

}  // namespace velmorin::cli
