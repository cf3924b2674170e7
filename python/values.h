// What every part of the module shares: Python values read as the command
// line's texts, file names as the system takes them, errors raised as
// Python raises them, and long work run without the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "design/sensor_design.h"
#include "design/sensor_run.h"

namespace velmorin::python {

namespace py = pybind11;

std::string TypeName(py::handle value);

// The text of a value given for a parameter or a field (module.cpp): a str
// as it is, an int's decimal digits, a float's shortest text, and where
// `vector` a vector's (a tuple, list or 1-D array of numbers) components'
// texts apart by spaces; `what` names it in a TypeError: "Design() argument
// 'rate'".
std::string TextOfValue(py::handle value, const std::string& what, bool vector = false);

// Whether a parameter takes a vector (bias-field, easy-axis).
bool TakesVector(DesignKey key);

// The text a parameter of `key`'s unit reads for `value`, whose text is
// `given` (TextOfValue): a str's as it is, a bare number's (a vector's
// numbers') from SI units (TextOfSI: "2e-08" for the thickness is "2e1",
// in nm); and how a message shows the value, a bare number with its SI unit
// ("2e-08 m").
struct SIText {
    std::string read;
    std::string shown;
};
SIText TextInSI(DesignKey key, py::handle value, const std::string& given);

// Reads a parameter's value into `reader`: a str as the command line reads
// it (units included), a bare number (a vector: numbers) in SI units
// (metres, radians, ohm metres, a plain ratio, A/m, J/m, J/m³;
// sensor_design.h TextOfSI). ValueError with the command line's words for a
// value it refuses, naming a number as given with its SI unit ("--thickness
// '-2e-08 m' is not a length above 0, ..."); `what` names it in a TypeError.
void SetParameter(DesignReader& reader, const DesignParameterForm& form, py::handle value,
                  const std::string& what);

// The parameter a keyword names: the parameter's name with "_" for "-"
// ("from" is "from_", Python's own word being "from").
const DesignParameterForm* FormOfKeyword(const std::string& keyword);
std::string KeywordOf(std::string_view name);

// A file name as the operating system takes it: str (with Python's own
// encoding of undecodable bytes), bytes or os.PathLike; ValueError for a
// name with a NUL in it, as open() raises.
std::string PathOf(py::handle path);

// A whole number as the command line reads its option `option`: an int (or
// anything with __index__, NumPy's integers), from low to high, or
// ValueError in the command line's words ("--jobs '0' is outside 1 to
// 1024", whatever its size); TypeError for a value of another type, `what`
// naming it.
int WholeOf(py::handle value, int low, int high, const std::string& option,
            const std::string& what);

// OSError(errno, strerror, filename) for a system error, else OSError(message).
[[noreturn]] void RaiseOsError(int error, const std::string& message, py::handle filename);

// Runs `work` with the GIL released; `each` (for curves) stops it when
// Python has a signal to handle (Ctrl+C), whose exception is then raised.
template <class Work>
auto WithoutGil(Work work) {
    bool interrupted = false;
    const EachPoint each = [&interrupted](int, const SensorPoint&) {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) interrupted = true;
        return !interrupted;
    };
    auto result = [&] {
        const py::gil_scoped_release release;
        return work(each);
    }();
    if (interrupted) throw py::error_already_set();
    return result;
}

void Warn(const std::string& message);

// A design's output table as a dict in its order: None for no value, a word
// a str, a number as a JSON reader takes its text (a whole number's digits
// an int, else a float).
py::dict DictOf(const OutputTable& table);

}  // namespace velmorin::python
