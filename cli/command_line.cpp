#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/text.h"

namespace velmorin::cli {

struct CommandLine::Declared {
    CLI::App* command;
    std::string name;
    ValueForm form;
    Presence presence;
    std::function<void(const std::string&)> store;
    CLI::Option* option;
    bool positional;
};

namespace {

// Text that from_chars reads whole: no leading '+', spaces or other bytes.
template <class T>
bool ReadWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc{} && ptr == end;
}

// The shortest text that reads back as the same value.
template <class T>
std::string TextFromNumber(T value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, error == std::errc{} ? end : buffer);
}

// A word that names an option: "-x", "--name", "--name=value", but not "-" or
// a negative number.
bool LooksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    double number = 0;
    return !ReadWhole(word, number);
}

}  // namespace

ValueForm WholeNumber(int min, int max, std::string placeholder) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    return ValueForm{
        std::move(placeholder), "a whole number from " + range,
        [min, max, range](const std::string& text) -> std::string {
            long long number = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, error] = std::from_chars(text.data(), end, number);
            if (text.empty() || ptr != end ||
                (error != std::errc{} && error != std::errc::result_out_of_range)) {
                return "is not a whole number from " + range;
            }
            if (error == std::errc::result_out_of_range || number < min || number > max) {
                return "is outside " + range;
            }
            return {};
        }};
}

ValueForm DecimalNumber(double min, double max, std::string placeholder) {
    const std::string range = TextFromNumber(min) + " to " + TextFromNumber(max);
    return ValueForm{std::move(placeholder), "a decimal number from " + range,
                     [min, max, range](const std::string& text) -> std::string {
                         double number = 0;
                         if (!ReadWhole(text, number) || !std::isfinite(number)) {
                             return "is not a decimal number from " + range;
                         }
                         if (number < min || number > max) return "is outside " + range;
                         return {};
                     }};
}

ValueForm OneOf(std::vector<std::string> choices, std::string placeholder) {
    std::string words = "one of ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) words += i + 1 == choices.size() ? " or " : ", ";
        words += choices[i];
    }
    return ValueForm{std::move(placeholder), words,
                     [choices, words](const std::string& text) -> std::string {
                         if (std::find(choices.begin(), choices.end(), text) != choices.end()) {
                             return {};
                         }
                         return "is not " + words;
                     }};
}

ValueForm FileName(std::string placeholder, std::string words) {
    return ValueForm{std::move(placeholder), std::move(words),
                     [](const std::string& text) -> std::string {
                         if (text.empty()) return "is not a file name";
                         return {};
                     }};
}

void ValueFromText(const std::string& text, int& value) {
    ReadWhole(text, value);
}
void ValueFromText(const std::string& text, float& value) {
    // Rounded once from the decimal text; what single precision cannot hold
    // (1e-50) goes through double, to 0 or the nearest subnormal.
    if (ReadWhole(text, value)) return;
    double wide = 0;
    if (ReadWhole(text, wide)) value = static_cast<float>(wide);
}
void ValueFromText(const std::string& text, double& value) {
    ReadWhole(text, value);
}
void ValueFromText(const std::string& text, std::string& value) {
    value = text;
}

void Complain(std::ostream& err, const std::string& text) {
    err << "velmorin-cli: " << text << '\n';
    err.flush();
}

CommandLine::CommandLine(std::string program, std::string about, std::string version)
    : program_(std::move(program)),
      version_(std::move(version)),
      app_(std::make_unique<CLI::App>(std::move(about), program_)) {
    app_->allow_extras();
    app_->require_subcommand(0, 1);
    version_flag_ = app_->add_flag("--version")->description("Print the version and end");
}

CommandLine::~CommandLine() = default;

CLI::App* CommandLine::AddCommand(const std::string& name, const std::string& about) {
    CLI::App* command = app_->add_subcommand(name, about);
    command->allow_extras();
    commands_.push_back(command);
    return command;
}

std::string CommandLine::DefaultText(const float& value) {
    return TextFromNumber(value);
}
std::string CommandLine::DefaultText(const double& value) {
    return TextFromNumber(value);
}

void CommandLine::AddTextOption(CLI::App* command, const std::string& name, std::string& target,
                                const std::string& shown_default, const std::string& help,
                                ValueForm form) {
    Declare(
        command, name, help, std::move(form), Presence::kOptional,
        [&target](const std::string& text) { target = text; }, shown_default);
}

void CommandLine::AddArgument(CLI::App* command, const std::string& name, std::string& target,
                              const std::string& help, ValueForm form) {
    Declare(
        command, name, help, std::move(form), Presence::kRequired,
        [&target](const std::string& text) { target = text; }, {}, true);
}

bool CommandLine::Given(const std::string& name) const {
    for (const Declared& d : options_) {
        if (d.command == chosen_ && d.name == name) return d.option->count() > 0;
    }
    return false;
}

void CommandLine::Declare(CLI::App* command, const std::string& name, const std::string& help,
                          ValueForm form, Presence presence,
                          std::function<void(const std::string&)> store, std::string default_text,
                          bool positional) {
    std::string described = help + " (" + form.placeholder + ": " + form.words;
    if (presence == Presence::kRequired) {
        described += "; required";
    } else if (!default_text.empty()) {
        described += "; default " + default_text;
    }
    described += ")";
    // Collected as text, every time it is given; checked in Parse. A
    // positional word takes one word only, so a second one is an extra.
    CLI::Option* option = command->add_option(name);
    if (positional) option->expected(1)->type_name("");
    option->description(described);
    option->type_name(form.placeholder);
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    options_.push_back(
        Declared{command, name, std::move(form), presence, std::move(store), option, positional});
}

std::string CommandLine::UsageOf(const CLI::App* command) const {
    std::string usage = program_ + " " + command->get_name();
    for (const Declared& d : options_) {
        if (d.command != command) continue;
        const std::string part = d.positional ? d.name : d.name + " " + d.form.placeholder;
        usage += d.presence == Presence::kRequired ? " " + part : " [" + part + "]";
    }
    return usage;
}

std::string CommandLine::TopUsage() const {
    std::string names;
    for (const CLI::App* command : commands_) {
        if (!names.empty()) names += "|";
        names += command->get_name();
    }
    return program_ + " " + names + " [OPTIONS], or " + program_ + " --help | --version";
}

std::optional<int> CommandLine::Parse(int argc, char** argv, std::ostream& out, std::ostream& err) {
    bool help = false;
    std::string mismatch;  // CLI11's text for an option without its value
    bool unreadable = false;
    try {
        app_->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        help = true;
    } catch (const CLI::CallForAllHelp&) {
        help = true;
    } catch (const CLI::ArgumentMismatch& e) {
        mismatch = e.what();
    } catch (const CLI::ParseError&) {
        unreadable = true;
    }
    for (CLI::App* command : commands_) {
        if (command->parsed()) {
            chosen_ = command;
            break;
        }
    }
    const std::string usage = "; usage: " + (chosen_ != nullptr ? UsageOf(chosen_) : TopUsage());

    // An option given last, without its value. CLI11 names the option first.
    if (!mismatch.empty()) {
        const Declared* missing = nullptr;
        for (const Declared& d : options_) {
            if (mismatch.rfind(d.name + ":", 0) != 0) continue;
            if (missing == nullptr || d.command == chosen_) missing = &d;
        }
        if (missing != nullptr) {
            Complain(err, missing->name + " needs a value: " + missing->form.words);
        } else {
            Complain(err, "an option lacks its value" + usage);
        }
        return kUsageError;
    }

    // Words nobody declared, the first on the command line first.
    const std::vector<std::string> extras = app_->remaining(true);
    for (int i = 1; i < argc && !extras.empty(); ++i) {
        const std::string word = argv[i];
        if (std::find(extras.begin(), extras.end(), word) == extras.end()) continue;
        if (LooksLikeOption(word)) {
            const std::string name = word.substr(0, word.find('='));
            const std::string where = chosen_ != nullptr ? " for " + chosen_->get_name() : "";
            Complain(err, "unknown option " + QuotedText(name) + where + usage);
        } else if (chosen_ == nullptr && version_flag_->count() == 0) {
            Complain(err, "unknown command " + QuotedText(word) + usage);
        } else {
            Complain(err, "unexpected argument " + QuotedText(word) + usage);
        }
        return kUsageError;
    }
    if (unreadable) {
        Complain(err, "cannot read the command line" + usage);
        return kUsageError;
    }

    if (version_flag_->count() > 0) {
        if (chosen_ != nullptr || help) {
            Complain(err, "--version stands alone; usage: " + program_ + " --version");
            return kUsageError;
        }
        out << version_ << '\n';
    } else if (help) {
        out << app_->help();
    }
    if (help || version_flag_->count() > 0) {
        out.flush();
        if (!out) {
            Complain(err, "cannot write to standard output");
            return kOutputError;
        }
        return 0;
    }
    if (chosen_ == nullptr) {
        Complain(err, "no command given" + usage);
        return kUsageError;
    }

    for (const Declared& d : options_) {
        if (d.command != chosen_) continue;
        const std::vector<std::string>& given = d.option->results();
        if (given.size() > 1) {
            std::string values;
            for (const std::string& value : given)
                values += (values.empty() ? "" : ", ") + QuotedText(value);
            Complain(err, d.name + " is given " + std::to_string(given.size()) + " times (" +
                              values + "); give it once");
            return kUsageError;
        }
        if (given.empty()) {
            if (d.presence == Presence::kRequired) {
                const std::string what = d.positional ? d.name : d.name + " " + d.form.placeholder;
                Complain(err, chosen_->get_name() + " needs " + what + ": " + d.form.words + usage);
                return kUsageError;
            }
            continue;
        }
        const std::string problem = d.form.problem(given.front());
        if (!problem.empty()) {
            Complain(err, d.name + " " + QuotedText(given.front()) + " " + problem);
            return kUsageError;
        }
        d.store(given.front());
    }
    return std::nullopt;
}

}  // namespace velmorin::cli
