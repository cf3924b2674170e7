#include "python/designs.h"

#include "design/design_file.h"
#include "export/output_file.h"
#include "python/definitions.h"
#include "python/values.h"
#include "support/message_text.h"

namespace velmorin::python {

SensorDesign DesignOf(const DesignReader& reader) {
    const Checked<SensorDesign> design = reader.Design(OptionName);
    if (!design.ok()) throw py::value_error(design.Reason());
    return design.Value();
}

namespace {

// The design, with a RuntimeWarning for what it had better know.
PyDesign Warned(SensorDesign design) {
    if (const std::string warning = SensorDesignWarning(design, OptionName); !warning.empty())
        Warn(warning);
    return {std::move(design)};
}

PyDesign DesignFromKeywords(const py::args& args, const py::kwargs& keywords) {
    if (!args.empty()) {
        throw py::type_error("Design() takes keyword arguments only (" +
                             std::to_string(args.size()) + " positional given)");
    }
    DesignReader reader;
    for (const auto& [key, value] : keywords) {
        const std::string keyword = py::str(key);
        const DesignParameterForm* form = FormOfKeyword(keyword);
        if (form == nullptr) {
            throw py::type_error("Design() got an unexpected keyword argument " +
                                 QuotedText(keyword));
        }
        SetParameter(reader, *form, value, "Design() argument " + QuotedText(keyword));
    }
    return Warned(DesignOf(reader));
}

PyDesign LoadDesign(const py::object& path) {
    const std::string file = PathOf(path);
    int error = 0;
    const Checked<std::string> text = ReadDesignFileText(file, &error);
    if (!text.ok())
        RaiseOsError(error, QuotedText(file, kShownNameCharacters) + " " + text.Reason(), path);
    const Checked<DesignReader> reader = DesignReaderFromJson(text.Value());
    if (!reader.ok())
        throw py::value_error(QuotedText(file, kShownNameCharacters) + ": " + reader.Reason());
    // The file's parameters named as its keys.
    const Checked<SensorDesign> design = reader.Value().Design([&](std::string_view name) {
        const DesignParameterForm* form = FindDesignParameter(name);
        return form != nullptr && reader.Value().Given(form->key) ? "key " + QuotedText(name)
                                                                  : OptionName(name);
    });
    if (!design.ok())
        throw py::value_error(QuotedText(file, kShownNameCharacters) + ": " + design.Reason());
    return Warned(design.Value());
}

void SaveDesign(const PyDesign& d, const py::object& path) {
    const std::string file = PathOf(path);
    const Checked<void> written = WriteWholeFile(file, DesignJson(d.design));
    if (!written.ok())
        RaiseOsError(0, QuotedText(file, kShownNameCharacters) + " " + written.Reason(), path);
}

// The design's parameters by keyword, as texts with their units that read
// back ("20 nm", "45 deg").
py::dict ParametersOf(const SensorDesign& design) {
    py::dict parameters;
    for (const auto& [name, text] : DesignTexts(design)) {
        if (text.empty()) continue;
        parameters[py::str(KeywordOf(name))] =
            DesignTextWithUnit(design, FindDesignParameter(name)->key);
    }
    return parameters;
}

std::string DesignRepr(const SensorDesign& design) {
    std::string repr = "velmorin.Design(";
    bool first = true;
    for (const auto& [name, text] : DesignTexts(design)) {
        if (text.empty()) continue;
        repr += (first ? "" : ", ") + KeywordOf(name) + "='" +
                DesignTextWithUnit(design, FindDesignParameter(name)->key) + "'";
        first = false;
    }
    return repr + ")";
}

// The design's generated help: every keyword with its valid form.
std::string DesignDoc() {
    std::string doc =
        "Design(**parameters)\n\n"
        "A sensor design of either model, from the command line's parameters: the option's\n"
        "name with '_' for '-' as the keyword, the value a str as the command line takes it\n"
        "(units included: bias_angle='45deg', thickness='0.02um'; without a unit in the\n"
        "option's) or an int or float in SI units: metres, radians, ohm metres and plain\n"
        "ratios (thickness=20e-9 is 20 nm, bias_angle=math.pi / 4 is 45 deg, amr_ratio=0.02\n"
        "is 2 %). Without a physical parameter the design is the exact model's (the\n"
        "window's run, its constants made parameters); any physical parameter selects the\n"
        "physical model. A value that is refused raises ValueError with the command line's\n"
        "message; an unknown keyword or a value of another type raises TypeError.\n\n"
        "Keywords:\n";
    for (const DesignParameterForm& form : DesignParameterForms()) {
        doc += "  " + KeywordOf(form.name) + ": " + std::string(form.valid_form) + ". " +
               std::string(form.meaning) + "\n";
    }
    return doc;
}

}  // namespace

void DefineDesigns(py::module_& m) {
    py::class_<PyDesign>(m, "Design", DesignDoc().c_str())
        .def(py::init(&DesignFromKeywords))
        .def_static("load", &LoadDesign, py::arg("path"),
                    "The design of a design file (JSON, as velmorin-cli --design reads it). "
                    "OSError for a file that cannot be read, ValueError for one that is "
                    "refused.")
        .def("save", &SaveDesign, py::arg("path"),
             "Writes the design file, whole or not at all (OSError when it cannot).")
        .def_property_readonly(
            "model", [](const PyDesign& d) { return std::string(ModelName(d.design.model)); },
            "'exact' or 'physical'.")
        .def_property_readonly(
            "method", [](const PyDesign& d) { return std::string(MethodName(d.design.Method())); },
            "The resistance method: 'bounds' or 'current'.")
        .def_property_readonly(
            "parameters", [](const PyDesign& d) { return ParametersOf(d.design); },
            "The parameters by keyword, as texts that read back: Design(**d.parameters) == d.")
        .def("__repr__", [](const PyDesign& d) { return DesignRepr(d.design); })
        // Equal when they are the same design file: a physical design's
        // resistance method given as its default is the same design.
        .def("__eq__",
             [](const PyDesign& a, const PyDesign& b) {
                 return DesignJson(a.design) == DesignJson(b.design);
             })
        .def("__hash__",
             [](const PyDesign& d) { return std::hash<std::string>{}(DesignJson(d.design)); })
        .def(py::pickle([](const PyDesign& d) { return DesignJson(d.design); },
                        [](const std::string& json) {
                            const Checked<DesignReader> reader = DesignReaderFromJson(json);
                            if (!reader.ok()) throw py::value_error(reader.Reason());
                            return PyDesign{DesignOf(reader.Value())};
                        }));
}

}  // namespace velmorin::python
