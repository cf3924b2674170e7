// velmorin.write_ovf: a run's magnetization or current density as an OVF
// 2.0 file.
#include <string>

#include "export/field_file.h"
#include "python/definitions.h"
#include "python/runs.h"
#include "python/values.h"
#include "support/message_text.h"

namespace velmorin::python {
namespace {

FieldQuantity QuantityOf(const std::string& quantity) {
    if (quantity == "magnetization") return FieldQuantity::kMagnetization;
    if (quantity == "current") return FieldQuantity::kCurrentDensity;
    throw py::value_error(
        "write_ovf() argument 'quantity' must be 'magnetization' or 'current', "
        "not " +
        QuotedText(quantity));
}

void WriteOvfFile(const py::object& path, const PyRun& r, const std::string& format,
                  const std::string& quantity_name) {
    if (format != "text" && format != "binary") {
        throw py::value_error("write_ovf() argument 'format' must be 'text' or 'binary', not " +
                              QuotedText(format));
    }
    const FieldQuantity quantity = QuantityOf(quantity_name);
    if (const Checked<void> has = CheckFieldQuantity(*r.run, quantity); !has.ok()) {
        throw py::value_error("quantity 'current' " + has.Reason() +
                              " (resistance='current' adds it)");
    }
    const std::string file = PathOf(path);
    const OvfData data = format == "binary" ? OvfData::kBinary8 : OvfData::kText;
    const Checked<void> written = [&] {
        const py::gil_scoped_release release;
        return WriteFieldFile(file, r.design, *r.run, quantity, FieldFormat::kOvf, data);
    }();
    if (!written.ok())
        RaiseOsError(0, QuotedText(file, kShownNameCharacters) + " " + written.Reason(), path);
}

}  // namespace

void DefineFieldFiles(py::module_& m) {
    m.def("write_ovf", &WriteOvfFile, py::arg("path"), py::arg("result"),
          py::arg("format") = "text", py::arg("quantity") = "magnetization",
          "Writes the run's magnetization (or, quantity='current', its current density) as an "
          "OVF 2.0 file, format 'text' or 'binary' (8-byte doubles), whole or not at all.");
}

}  // namespace velmorin::python
