// velmorin.bridge: a Wheatstone bridge of four copies of a physical design's
// element, as velmorin-cli bridge gives it (bridge/bridge.h).
#include <pybind11/numpy.h>

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_text.h"
#include "conduction/current_flow.h"
#include "design/sensor_run.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/values.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::python {
namespace {

// Answers the Python call bridge() by turning its keywords into a bridge case, running it and
// packing the results into a dict. CaseOf copies the design and sends each keyword through the
// readers of option texts, so a Python value meets the same checks as a text. BridgeOf then checks
// the case as a whole, releases the GIL for the run and takes it back to build Python objects.
// Keyword names are looked up by their option spelling, so amr_tc finds amr-tc. One that already
// holds a hyphen, possible through ** unpacking, is refused to keep a single Python spelling.
const BridgeParameterForm* FormOfBridgeKeyword(const std::string& keyword) {
    if (keyword.find('-') != std::string::npos) return nullptr;
    std::string name = keyword;
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return FindBridgeParameter(name);
}

// "FROM:TO:STEP", given as that text (degrees Celsius unless it says K) or
// as a sequence of three values (numbers in kelvin, as every bare number is
// in SI; texts as the command line reads them).
std::string TemperaturesText(const py::handle temperatures) {
    const std::string what = "bridge() argument 'temperatures'";
    // The str test comes first because a str is itself a sequence: a text of three characters
    // would otherwise be split into three values.
    if (py::isinstance<py::str>(temperatures)) return temperatures.cast<std::string>();
    if (!py::isinstance<py::sequence>(temperatures) || py::len(temperatures) != 3) {
        throw py::type_error(what + " must be a str \"FROM:TO:STEP\" or (from, to, step), not " +
                             TypeName(temperatures));
    }
    const py::sequence parts = py::reinterpret_borrow<py::sequence>(temperatures);
    std::string text;
    for (std::size_t k = 0; k < 3; ++k) {
        if (k > 0) text += ':';
        text += TextOfValue(parts[k], what);
        // Only the two ends get the unit, since a bare range text is read as degrees Celsius. The
        // step is a difference, the same in kelvin and in degrees Celsius. So (233.15, 398.15, 5)
        // becomes 233.15 K:398.15 K:5. An end given as text keeps the unit it was written with.
        if (k < 2 && !py::isinstance<py::str>(parts[k])) text += " K";
    }
    return text;
}

// Builds the whole case from the call's arguments or throws: a TypeError for an unknown keyword or
// a wrong type of design, a ValueError for a value that its reader refuses. Checks that need the
// complete case are left to BridgeOf.
BridgeCase CaseOf(const py::object& design, const py::kwargs& keywords) {
    BridgeCase bridge;
    if (!design.is_none()) {
        if (!py::isinstance<PyDesign>(design))
            throw py::type_error("bridge() takes a Design, not " + TypeName(design));
        // This is a copy, so the change of model below does not reach the caller's Design object.
        bridge.design = design.cast<const PyDesign&>().design;
    }
    // An exact design is refused only if its run parameters differ from the defaults. One with
    // nothing set carries no information that would be lost, and the next statement turns it into
    // a physical design.
    if (bridge.design.model == Model::kExact && !(bridge.design.exact == Design{})) {
        throw py::value_error(
            "the bridge is made of elements of the physical or the micromagnetic model, not of the "
            "exact model's run parameters");
    }
    if (bridge.design.model == Model::kExact) bridge.design.model = Model::kPhysical;
    for (const auto& [key, value] : keywords) {
        const std::string keyword = key.cast<std::string>();
        if (keyword == "temperatures") {
            // None means the same as leaving the keyword out, so it does not clash with
            // temperature below.
            if (value.is_none()) continue;
            const std::string text = TemperaturesText(value);
            const Checked<std::vector<RangeTemperature>> range = TemperaturesFromText(text);
            if (!range.ok())
                throw py::value_error(RefusedText("--temperatures", text, range.Reason()));
            bridge.temperatures = range.Value();
            // The text is kept beside the parsed range, in the form TemperaturesText gave it.
            bridge.temperatures_text = text;
            continue;
        }
        const BridgeParameterForm* form = FormOfBridgeKeyword(keyword);
        if (form == nullptr)
            throw py::type_error("bridge() got an unexpected keyword argument '" + keyword + "'");
        // A bare number is in SI: the mismatch a plain ratio, the others in
        // their options' units already (V, K, m^-3, per K).
        const std::string given = TextOfValue(value, "bridge() argument '" + keyword + "'");
        // Only a bare mismatch is scaled, because its option is not read as a plain ratio. A str
        // goes to the reader unchanged, as it would from the command line. A refusal quotes the
        // value before scaling, so the caller sees the number that was passed.
        const bool bare = !py::isinstance<py::str>(value);
        const std::string text =
            bare && form->key == BridgeKey::kMismatch ? ScaledDecimalText(given, 2) : given;
        const Checked<double> read = BridgeValueFromText(form->key, text);
        if (!read.ok())
            throw py::value_error(RefusedText(OptionName(form->name), given, read.Reason()));
        SetBridgeValue(bridge.inputs, form->key, read.Value());
    }
    // Checked after the loop because keywords arrive in the caller's order, and either of the two
    // may come first.
    if (keywords.contains("temperature") && !bridge.temperatures.empty())
        throw py::value_error("--temperature and --temperatures: give one of them");
    return bridge;
}

// Copies one member of each point into a new array, in the curve's order. The pointer to member
// lets one function serve every numeric column, and the array does not depend on the results'
// lifetime.
py::array_t<double> ArrayOf(const std::vector<BridgePoint>& curve, double BridgePoint::*member) {
    py::array_t<double> array(static_cast<py::ssize_t>(curve.size()));
    auto a = array.mutable_unchecked<1>();
    for (std::size_t k = 0; k < curve.size(); ++k)
        a(static_cast<py::ssize_t>(k)) = curve[k].*member;
    return array;
}

// Runs either a single bridge or one per temperature; the presence of a temperature range decides
// both the run and the shape of the dict returned.
py::object BridgeOf(const py::object& design, const py::kwargs& keywords) {
    const BridgeCase bridge = CaseOf(design, keywords);
    std::vector<double> kelvins;
    for (const RangeTemperature& t : bridge.temperatures)
        kelvins.push_back(t.kelvin);
    // Both checks come before the run, so a bad combination raises ValueError without computing
    // anything. The kelvins are passed along, and are empty when no range was given.
    if (const std::string problem =
            BridgeProblem(bridge.design, bridge.inputs, kelvins,
                          [](std::string_view name) { return OptionName(name); });
        !problem.empty())
        throw py::value_error(problem);
    if (const Checked<void> runs = CheckSensorDesign(bridge.design, OptionName); !runs.ok())
        throw py::value_error(runs.Reason());

    // The lambda runs without the GIL, so it must touch only C++ values and no Python object. A
    // single run is wrapped in a vector of one, which gives both cases the same type and lets
    // results.front() serve the single case below.
    const std::vector<BridgeResult> results = WithoutGil([&](const EachPoint& each) {
        if (kelvins.empty())
            return std::vector<BridgeResult>{
                RunBridge(bridge.design, bridge.inputs, nullptr, each)};
        return RunBridgeTemperatures(bridge.design, bridge.inputs, kelvins, nullptr, each);
    });
    bool converged = true;
    for (const BridgeResult& result : results)
        converged = converged && result.converged;
    // One warning covers the whole call, however many temperatures failed to converge.
    if (!converged) Warn(UnconvergedText(" at every field"));
    py::dict figures = DictOf(BridgeParameterTable(bridge));
    // With a range the dict ends here: it holds the parameters and one dict per temperature, in
    // the order of kelvins, but no curve.
    if (!kelvins.empty()) {
        py::list temperatures;
        for (std::size_t k = 0; k < results.size(); ++k)
            temperatures.append(DictOf(BridgeTemperatureTable(bridge, k, results[k])));
        figures["temperatures"] = temperatures;
        return figures;
    }
    const BridgeResult& result = results.front();
    // The figures join the parameters in one flat dict, and a name present in both would take the
    // figure's value.
    for (const auto& [name, value] : DictOf(BridgeFigureTable(bridge, result)))
        figures[name] = value;
    // The curve's numbers as arrays; a micromagnetic path's branches a list
    // of words.
    py::dict curve;
    // The key names the unit: field_ka_m for a design whose fields are in kA/m, plain field
    // otherwise. Code that reads the curve must look for the right one.
    if (FieldUnitOf(bridge.design) == FieldUnit::kKiloAmperePerMetre) {
        curve["field_ka_m"] = ArrayOf(result.curve, &BridgePoint::field);
        py::list branches;
        for (const BridgePoint& point : result.curve)
            branches.append(point.branch == magnetics::Branch::kUp ? "up" : "down");
        curve["branch"] = branches;
    } else {
        curve["field"] = ArrayOf(result.curve, &BridgePoint::field);
    }
    curve["output_mv_per_v"] = ArrayOf(result.curve, &BridgePoint::output_mv_per_v);
    curve["resistance_plus_ohm"] = ArrayOf(result.curve, &BridgePoint::plus_ohm);
    curve["resistance_minus_ohm"] = ArrayOf(result.curve, &BridgePoint::minus_ohm);
    figures["curve"] = curve;
    return figures;
}

}  // namespace

void DefineBridges(py::module_& m) {
    // Apart from design, keywords are not declared here but collected in kwargs. CaseOf has to
    // reject unknown names itself, and a new bridge parameter needs no change to this signature.
    m.def("bridge", &BridgeOf, py::arg("design") = py::none(),
          "A Wheatstone bridge of four copies of a physical or micromagnetic design's element, "
          "the barber poles of its two diagonals mirrored, as velmorin-cli bridge gives it in "
          "JSON: a dict of its parameters and figures (None for null) and 'curve', NumPy arrays "
          "of the field ('field_ka_m' for a micromagnetic design, with 'branch', a list of 'up' "
          "and 'down'), the output in mV/V and the two elements' resistances. Keywords: supply, "
          "mismatch, "
          "temperature, hooge, carriers, tcr, amr_tc, curie: a str as the command line reads it "
          "(units included), a bare number in SI (volts, a plain ratio for the mismatch, kelvin, "
          "m^-3, per kelvin); temperatures=\"-40:125:5\" (degrees Celsius unless it says K) or "
          "(233.15, 398.15, 5) (kelvin) gives instead 'temperatures', a list of a dict per "
          "temperature. Without a design, the physical model's default element.");
}

}  // namespace velmorin::python
