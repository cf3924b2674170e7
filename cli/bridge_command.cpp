#include "cli/bridge_command.h"

#include "bridge/bridge.h"
#include "bridge/bridge_text.h"
#include "cli/long_run.h"

namespace velmorin::cli {

void BridgeCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "bridge",
        "A Wheatstone bridge of four copies of a physical or micromagnetic design's element, the "
        "barber poles of "
        "its two diagonals mirrored: its output in mV/V over the design's field sweep, "
        "sensitivity, linear range, offset, resistance and power, noise and detectivity, at one "
        "temperature or against a range of them");
    design_.AddDesign(
        line, command_,
        {.exact = false, .points = true, .window = false, .micromagnetic = true, .range = true});
    for (const BridgeParameterForm& form : BridgeParameterForms()) {
        const BridgeKey key = form.key;
        std::string shown = BridgeText(BridgeInputs{}, key);
        if (!form.unit.empty()) shown += " " + std::string(form.unit);
        line.AddOption(
            command_, OptionName(form.name), values_[static_cast<std::size_t>(key)], shown,
            std::string(form.meaning),
            ValueForm<double>{
                std::string(form.placeholder), std::string(form.valid_form),
                [key](const std::string& text) { return BridgeValueFromText(key, text); }});
    }
    line.AddOption(
        command_, "--temperatures", temperatures_, {},
        "Bridge: tabulate its figures at these temperatures instead, FROM:TO:STEP in "
        "degrees Celsius (-40:125:5), or with K",
        ValueForm<std::vector<RangeTemperature>>{
            "FROM:TO:STEP", "a range FROM:TO:STEP of temperatures, in °C (or with K, C or °C)",
            [](const std::string& text) { return TemperaturesFromText(text); }});
    line.AddOption(command_, "--format", format_, "Output format",
                   OneOf({"text", "json", "csv"}, "FORMAT"));
    command_->footer(
        Help({"Runs its two elements (the design's and its mirror) over the design's "
              "sweep, again at every temperature that changes them.",
              PhysicalCostHelp(kDefaultPoints), MicromagneticCostHelp(), StopHelp()}));
}

namespace {

// The bridge's figures in `format`: of one result, or a table of a row per
// temperature.
std::string BridgeOutput(const std::string& format, const BridgeCase& bridge,
                         const std::vector<BridgeResult>& results, bool one) {
    if (one) {
        const BridgeResult& result = results.front();
        return format == "json"  ? BridgeJson(bridge, result)
               : format == "csv" ? BridgeCsv(bridge, result)
                                 : BridgeText(bridge, result);
    }
    return format == "json"  ? BridgeTableJson(bridge, results)
           : format == "csv" ? BridgeTableCsv(bridge, results)
                             : BridgeTableText(bridge, results);
}

}  // namespace

int BridgeCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    if (line.Given("--temperature") && line.Given("--temperatures")) {
        Complain(err, "--temperature and --temperatures: give one of them");
        return kUsageError;
    }
    const Checked<DesignOptions::Given> given = design_.Read(line);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WarnOfDesign(err, given.Value().design);
    BridgeCase bridge{given.Value().design, {}, {}, {}};
    for (const BridgeParameterForm& form : BridgeParameterForms()) {
        if (const auto& value = values_[static_cast<std::size_t>(form.key)])
            SetBridgeValue(bridge.inputs, form.key, *value);
    }
    if (bridge.design.model == Model::kExact && !(bridge.design.exact == Design{})) {
        Complain(err,
                 "--design: the bridge is made of elements of the physical or the micromagnetic "
                 "model, not of the exact model's run parameters");
        return kUsageError;
    }
    // Without a parameter of the element the element is the physical model's
    // default.
    if (bridge.design.model == Model::kExact) bridge.design.model = Model::kPhysical;
    std::vector<double> kelvins;
    if (temperatures_) {
        bridge.temperatures = *temperatures_;
        bridge.temperatures_text = line.GivenText("--temperatures");
        for (const RangeTemperature& t : bridge.temperatures)
            kelvins.push_back(t.kelvin);
    }
    if (const std::string problem = BridgeProblem(bridge.design, bridge.inputs, kelvins,
                                                  [](std::string_view n) { return OptionName(n); });
        !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    if (const Checked<void> runs = CheckSensorDesign(bridge.design, OptionName); !runs.ok()) {
        Complain(err, runs.Reason());
        return kUsageError;
    }

    const int temperatures = kelvins.empty() ? 1 : static_cast<int>(kelvins.size());
    LongRun long_run(BridgeWork(bridge.design, temperatures));
    std::vector<BridgeResult> results =
        kelvins.empty()
            ? std::vector<BridgeResult>{RunBridge(bridge.design, bridge.inputs, long_run.Watch())}
            : RunBridgeTemperatures(bridge.design, bridge.inputs, kelvins, long_run.Watch());
    long_run.End();
    bool converged = true;
    for (const BridgeResult& result : results)
        converged = converged && result.converged;
    out << BridgeOutput(format_, bridge, results, kelvins.empty());
    if (!converged) WarnUnconverged(err, " at every field");
    return 0;
}

}  // namespace velmorin::cli
