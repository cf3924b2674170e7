#include "design/design_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <set>

#include "support/message_text.h"
#include "support/number_text.h"
#include "support/text_file.h"

namespace velmorin {
namespace {

using Json = nlohmann::json;

constexpr const char* kNotAnObject = "the text is not one JSON object of parameters";

// Whole-number parameters take a number such as 401.0 that JSON writers
// give for a whole number.
bool IsWhole(DesignKey key) {
    return key == DesignKey::kSweeps || key == DesignKey::kRows || key == DesignKey::kCols ||
           key == DesignKey::kPoints;
}

// Takes one flat object of scalars, keeping each value's text as the file
// has it; stops at the first thing a design file may not hold.
class FlatObject final : public nlohmann::json_sax<Json> {
  public:
    struct Value {
        std::string key;
        std::string text;                // as the file has it
        std::optional<double> fraction;  // a number with a fraction or exponent
        bool number = false;             // a JSON number, not a text
    };
    std::vector<Value> values;
    std::string problem;

    bool null() override { return Refuse("null"); }
    bool boolean(bool) override { return Refuse("true or false"); }
    bool number_integer(number_integer_t value) override {
        return Take(std::to_string(value), std::nullopt, true);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Take(std::to_string(value), std::nullopt, true);
    }
    bool number_float(number_float_t value, const string_t& text) override {
        return Take(text, value, true);
    }
    bool string(string_t& text) override { return Take(text); }
    bool binary(binary_t&) override { return Refuse("binary data"); }
    bool start_object(std::size_t) override {
        if (depth_++ == 0) return true;
        return Refuse("an object");
    }
    bool key(string_t& name) override {
        if (!seen_.insert(name).second) {
            problem = "key " + QuotedText(name) + " is given twice";
            return false;
        }
        key_ = name;
        return true;
    }
    bool end_object() override {
        closed_ = --depth_ == 0;
        return true;
    }
    bool start_array(std::size_t) override { return Refuse("a list"); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        problem = (closed_ ? "the text goes on after its JSON object (at byte "
                           : "the text is not JSON (at byte ") +
                  std::to_string(position) + ")";
        return false;
    }

  private:
    bool Take(std::string text, std::optional<double> fraction = std::nullopt,
              bool number = false) {
        if (depth_ != 1) {
            problem = kNotAnObject;
            return false;
        }
        values.push_back({key_, std::move(text), fraction, number});
        return true;
    }
    bool Refuse(std::string_view what) {
        if (depth_ == 0) {
            problem = kNotAnObject;
        } else {
            problem = "key " + QuotedText(key_) + ": " + std::string(what) +
                      " is not a value; give a number or a text";
        }
        return false;
    }

    int depth_ = 0;
    bool closed_ = false;  // the object has ended
    std::string key_;
    std::set<std::string> seen_;
};

}  // namespace

std::string NumberText(DesignKey key, std::string_view number) {
    // Files hold the angles of the bias and at the air-bearing edge in rad
    // where they hold a bare number: so every file wrote them before their
    // options took degrees.
    if (key == DesignKey::kBiasAngle || key == DesignKey::kMaxAngle)
        return std::string(number) + " rad";
    return std::string(number);
}

Checked<std::string> ReadDesignFileText(const std::string& path, int* error) {
    return ReadTextFile(path, kMaxDesignFileBytes,
                        "is larger than a design file may be (" +
                            std::to_string(kMaxDesignFileBytes / 1024) + " KiB)",
                        error);
}

Checked<DesignReader> DesignReaderFromJson(std::string_view text) {
    // The JSON reader takes a NUL for the end of the text: what follows one
    // is refused here, as anything else after the object is.
    const std::size_t nul = text.find('\0');
    FlatObject object;
    const bool parsed = Json::sax_parse(text.substr(0, nul), &object);
    if (parsed && nul != std::string_view::npos) {
        return Refusal{"the text goes on after its JSON object (a NUL at byte " +
                       std::to_string(nul + 1) + ")"};
    }
    if (!parsed) {
        return Refusal{object.problem.empty() ? kNotAnObject : object.problem};
    }
    DesignReader reader;
    for (const auto& [name, given, fraction, number] : object.values) {
        const DesignParameterForm* form = FindDesignParameter(name);
        if (form == nullptr) {
            std::string names;
            for (const DesignParameterForm& f : DesignParameterForms())
                names += (names.empty() ? "" : ", ") + std::string(f.name);
            return Refusal{"unknown key " + QuotedText(name) + " (" + names + ")"};
        }
        std::string value = number ? NumberText(form->key, given) : given;
        if (fraction && IsWhole(form->key) && std::trunc(*fraction) == *fraction &&
            std::fabs(*fraction) < 1e15)
            value = std::to_string(static_cast<long long>(*fraction));
        if (const Checked<void> read = reader.Set(form->key, value); !read.ok())
            return Refusal{"key " + QuotedText(name) + ": " + QuotedText(given) + " " +
                           read.Reason()};
    }
    return reader;
}

std::string DesignJson(const SensorDesign& design) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, text] : DesignTexts(design)) {
        if (text.empty()) continue;
        const DesignKey key = FindDesignParameter(name)->key;
        const Checked<double> number = DoubleFromText(text, {});
        if (!DesignUnit(key).empty()) {
            object[std::string(name)] = DesignTextWithUnit(design, key);
        } else if (key == DesignKey::kResistance || !number.ok()) {
            object[std::string(name)] = text;
        } else if (const double v = number.Value(); v == std::trunc(v) && std::fabs(v) < 1e15) {
            object[std::string(name)] = static_cast<long long>(v);
        } else {
            // JSON holds the shortest text of the double, which is the text
            // written here: the shortest text of a single reads back as the
            // same single through the double nearest it.
            object[std::string(name)] = v;
        }
    }
    return object.dump(2) + "\n";
}

}  // namespace velmorin
