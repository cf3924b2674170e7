#include "python/values.h"

#include <pybind11/numpy.h>

#include <system_error>

#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::python {
namespace {

// Decimal digits of an int or of anything with __index__ (NumPy's integers).
std::string DigitsOf(py::handle value) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    const py::object digits = py::reinterpret_steal<py::object>(PyNumber_ToBase(index.ptr(), 10));
    if (!digits) throw py::error_already_set();
    return digits.cast<std::string>();
}

}  // namespace

std::string TypeName(py::handle value) {
    return Py_TYPE(value.ptr())->tp_name;
}

bool TakesVector(DesignKey key) {
    return key == DesignKey::kBiasField || key == DesignKey::kEasyAxis;
}

std::string TextOfValue(py::handle value, const std::string& what, bool vector) {
    const auto refuse = [&] {
        return py::type_error(what + " must be a str, int or float, not " + TypeName(value));
    };
    if (vector && (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value) ||
                   (py::isinstance<py::array>(value) &&
                    py::reinterpret_borrow<py::array>(value).ndim() == 1))) {
        // A vector: its components' texts apart by spaces.
        std::string text;
        for (const py::handle item : py::iter(value)) {
            if (py::isinstance<py::str>(item)) throw refuse();
            text += (text.empty() ? "" : " ") + TextOfValue(item, what);
        }
        return text;
    }
    if (PyBool_Check(value.ptr())) throw refuse();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (PyLong_Check(value.ptr())) return DigitsOf(value);
    if (PyFloat_Check(value.ptr())) return ShortestText(PyFloat_AsDouble(value.ptr()));
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(value, numpy.attr("bool_"))) throw refuse();
    if (py::isinstance(value, numpy.attr("integer"))) return DigitsOf(value);
    if (py::isinstance(value, numpy.attr("floating"))) return ShortestText(value.cast<double>());
    throw refuse();
}

SIText TextInSI(DesignKey key, py::handle value, const std::string& given) {
    if (py::isinstance<py::str>(value)) return {given, given};
    const std::string_view unit = SIUnit(key);
    return {TextOfSI(key, given), unit.empty() ? given : given + " " + std::string(unit)};
}

void SetParameter(DesignReader& reader, const DesignParameterForm& form, py::handle value,
                  const std::string& what) {
    const SIText text = TextInSI(form.key, value, TextOfValue(value, what, TakesVector(form.key)));
    const Checked<void> read = reader.Set(form.key, text.read);
    if (read.ok()) return;
    throw py::value_error(RefusedText(OptionName(form.name), text.shown, read.Reason()));
}

// "from" is a word of Python's own: its keyword is "from_".
constexpr std::string_view kReservedName = "from";

const DesignParameterForm* FormOfKeyword(const std::string& keyword) {
    if (keyword.find('-') != std::string::npos || keyword == kReservedName) return nullptr;
    if (keyword == std::string(kReservedName) + "_") return FindDesignParameter(kReservedName);
    std::string name = keyword;
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return FindDesignParameter(name);
}

std::string KeywordOf(std::string_view name) {
    if (name == kReservedName) return std::string(name) + "_";
    std::string keyword(name);
    for (char& c : keyword) {
        if (c == '-') c = '_';
    }
    return keyword;
}

std::string PathOf(py::handle path) {
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    std::string file(encoded);
    // The system would end the name at the NUL: another file than the one
    // named. Python's own open() refuses it so.
    if (file.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return file;
}

int WholeOf(py::handle value, int low, int high, const std::string& option,
            const std::string& what) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(what + " must be an int, not " + TypeName(value));
    const std::string digits = DigitsOf(value);
    const Checked<int> n = WholeFromText(digits, low, high, kOptionWhole);
    if (!n.ok()) throw py::value_error(RefusedText(option, digits, n.Reason()));
    return n.Value();
}

[[noreturn]] void RaiseOsError(int error, const std::string& message, py::handle filename) {
    const py::handle type(PyExc_OSError);
    // OSError(errno, strerror, filename) becomes FileNotFoundError and its
    // kin, as Python's own open() raises them.
    const py::object exception =
        error != 0 ? type(error, std::generic_category().message(error), filename) : type(message);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

void Warn(const std::string& message) {
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 2) != 0) throw py::error_already_set();
}

namespace {

py::object NumberOf(const std::string& text) {
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    const bool whole =
        text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    PyObject* const number = whole ? PyLong_FromString(text.c_str(), nullptr, 10)
                                   : PyFloat_FromString(py::str(text).ptr());
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

}  // namespace

py::dict DictOf(const OutputTable& table) {
    py::dict dict;
    for (const OutputEntry& entry : table) {
        const py::str name(entry.name);
        switch (entry.kind) {
            case OutputEntry::Kind::kNone:
                dict[name] = py::none();
                break;
            case OutputEntry::Kind::kNumber:
                dict[name] = NumberOf(entry.text);
                break;
            case OutputEntry::Kind::kWord:
                dict[name] = py::str(entry.text);
                break;
        }
    }
    return dict;
}

}  // namespace velmorin::python
