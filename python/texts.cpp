// velmorin.window_text: numbers as the window shows them.
#include "python/definitions.h"
#include "support/number_text.h"

namespace velmorin::python {

void DefineTexts(py::module_& m) {
    m.def(
        "window_text", [](double value) { return TextFromFloat(value); }, py::arg("value"),
        "A number as the window and velmorin-cli's table show it (15 significant digits).");
}

}  // namespace velmorin::python
