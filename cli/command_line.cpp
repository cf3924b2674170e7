#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "design/sensor_run.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::cli {

struct CommandLine::Declared {
    CLI::App* command;
    std::string name;
    std::string placeholder;
    std::string words;
    Presence presence;
    CLI::Option* option;
    bool positional;
    bool list;
    bool many;               // a positional that takes one word or more
    std::string group = {};  // shown once in usage lines for all its options
};

namespace {

// A word that names an option: "-x", "--name", "--name=value", but not "-" or
// a negative number (which CLI11 takes as an argument).
bool LooksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    double number = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, error] = std::from_chars(word.data(), end, number);
    return error != std::errc{} || ptr != end;
}

}  // namespace

ValueForm<int> WholeNumber(int min, int max, std::string placeholder) {
    std::string words = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    return ValueForm<int>{std::move(placeholder), words,
                          [min, max, words](const std::string& text) -> Checked<int> {
                              Checked<int> value = WholeFromText(text, min, max, kOptionWhole);
                              if (!value.ok() && value.Reason() == kNotAWholeNumber)
                                  return Refusal{"is not " + words};
                              return value;
                          }};
}

ValueForm<double> DecimalNumber(double min, double max, std::string placeholder) {
    std::string words = "a decimal number from " + ShortestText(min) + " to " + ShortestText(max);
    return ValueForm<double>{std::move(placeholder), words,
                             [min, max, words](const std::string& text) -> Checked<double> {
                                 const Checked<double> value = DoubleFromText(text, kOptionDecimal);
                                 if (!value.ok()) return Refusal{"is not " + words};
                                 return InRange(value.Value(), min, max);
                             }};
}

ValueForm<std::string> OneOf(std::vector<std::string> choices, std::string placeholder) {
    std::string words = "one of ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) words += i + 1 == choices.size() ? " or " : ", ";
        words += choices[i];
    }
    return ValueForm<std::string>{
        std::move(placeholder), words,
        [choices, words](const std::string& text) -> Checked<std::string> {
            if (std::find(choices.begin(), choices.end(), text) != choices.end()) return text;
            return Refusal{"is not " + words};
        }};
}

ValueForm<std::string> FileName(std::string placeholder, std::string words) {
    return ValueForm<std::string>{std::move(placeholder), std::move(words),
                                  [](const std::string& text) -> Checked<std::string> {
                                      if (text.empty()) return Refusal{"is not a file name"};
                                      return text;
                                  }};
}

void Complain(std::ostream& err, const std::string& text) {
    err << "velmorin-cli: " << text << '\n';
    err.flush();
}

void WarnUnconverged(std::ostream& err, const std::string& where) {
    Complain(err, "warning: " + UnconvergedText(where));
}

CommandLine::CommandLine(std::string program, std::string about, std::string version)
    : program_(std::move(program)),
      version_(std::move(version)),
      app_(std::make_unique<CLI::App>(std::move(about), program_)) {
    app_->allow_extras();
    app_->require_subcommand(0, 1);
    version_flag_ = app_->add_flag("--version")->description("Print the version and end");
    app_->failure_message([this](const CLI::App*, const CLI::Error& error) {
        return "velmorin-cli: " + FirstProblem(FailureOf(error)) + '\n';
    });
}

CommandLine::~CommandLine() = default;

CLI::App* CommandLine::AddCommand(const std::string& name, const std::string& about) {
    CLI::App* command = app_->add_subcommand(name, about);
    command->allow_extras();
    commands_.push_back(command);
    return command;
}

std::string CommandLine::DefaultText(float value) {
    return ShortestText(value);
}
std::string CommandLine::DefaultText(double value) {
    return ShortestText(value);
}

void CommandLine::AddArgument(CLI::App* command, const std::string& name, std::string& target,
                              const std::string& help, const ValueForm<std::string>& form,
                              Presence presence) {
    Declare(command, name, help, form.placeholder, form.words, Store(form, target), presence, {},
            Kind::kPositional);
}

void CommandLine::AddArguments(CLI::App* command, const std::string& name,
                               std::vector<std::string>& targets, const std::string& help,
                               const ValueForm<std::string>& form) {
    Reader reader = [read = form.read, &targets](const std::string& text) {
        const Checked<std::string> value = read(text);
        if (value.ok()) targets.push_back(value.Value());
        return value.Reason();
    };
    Declare(command, name, help, form.placeholder, form.words, std::move(reader),
            Presence::kRequired, {}, Kind::kPositionals);
}

void CommandLine::AddListOption(CLI::App* command, const std::string& name,
                                std::vector<std::string>& target, const std::string& help,
                                const ValueForm<std::string>& form) {
    Reader reader = [read = form.read, &target](const std::string& text) {
        const Checked<std::string> value = read(text);
        if (value.ok()) target.push_back(value.Value());
        return value.Reason();
    };
    Declare(command, name, help, form.placeholder, form.words, std::move(reader),
            Presence::kOptional, {}, Kind::kList);
}

bool CommandLine::Given(const std::string& name) const {
    return !GivenTexts(name).empty();
}

std::string CommandLine::GivenText(const std::string& name) const {
    const std::vector<std::string> given = GivenTexts(name);
    return given.empty() ? std::string() : given.front();
}

std::vector<std::string> CommandLine::GivenTexts(const std::string& name) const {
    for (const auto& d : options_) {
        if (d->command == chosen_ && d->name == name) return d->option->results();
    }
    return {};
}

void CommandLine::Declare(CLI::App* command, const std::string& name, const std::string& help,
                          const std::string& placeholder, const std::string& words, Reader reader,
                          Presence presence, const std::string& shown_default, Kind kind) {
    const bool positional = kind == Kind::kPositional || kind == Kind::kPositionals;
    const bool list = kind == Kind::kList;
    auto declared =
        std::make_unique<Declared>(Declared{command, name, placeholder, words, presence, nullptr,
                                            positional, list, kind == Kind::kPositionals});
    // The form is the option's validator: it reads every value given, in the
    // order given, and the first one refused ends the parse.
    const CLI::Validator form(
        [this, reader = std::move(reader), at = declared.get()](std::string& text) {
            std::string reason = reader(text);
            if (!reason.empty()) refused_ = Refused{at, text, reason};
            return reason;
        },
        words);
    std::string described = help + " (" + placeholder + ": " + form.get_description();
    if (presence == Presence::kRequired) {
        described += "; required";
    } else if (!shown_default.empty()) {
        described += "; default " + shown_default;
    }
    described += ")";
    // Collected every time it is given, so that a repetition is named. A
    // positional word takes one word only, so a second one is an extra;
    // positional words take every word left; a list takes the words up to
    // the next option.
    CLI::Option* option = command->add_option(name);
    if (kind == Kind::kPositional) option->expected(1);
    if (kind == Kind::kPositionals) option->expected(-1);
    if (list) option->expected(1, -1)->allow_extra_args();
    option->description(described);
    option->option_text(placeholder);  // in the help, the placeholder alone
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    option->check(form);
    declared->option = option;
    options_.push_back(std::move(declared));
}

void CommandLine::GroupInUsage(const CLI::App* command, const std::string& name,
                               const std::string& group) {
    for (const auto& d : options_) {
        if (d->command == command && d->name == name) d->group = group;
    }
}

std::string CommandLine::UsageOf(const CLI::App* command) const {
    std::string usage = program_ + " " + command->get_name();
    std::vector<std::string> groups;
    for (const auto& d : options_) {
        if (d->command != command) continue;
        if (!d->group.empty()) {
            if (std::find(groups.begin(), groups.end(), d->group) == groups.end()) {
                groups.push_back(d->group);
                usage += " [" + d->group + "]";
            }
            continue;
        }
        const std::string part =
            d->positional ? d->name + (d->many ? "..." : "") : d->name + " " + d->placeholder;
        usage += d->presence == Presence::kRequired ? " " + part : " [" + part + "]";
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

CommandLine::Failure CommandLine::FailureOf(const CLI::Error& error) {
    // An option given last, without its value: CLI11 runs out of words.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
        return Failure::kMissingValue;
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) return Failure::kInvalidValue;
    return Failure::kUnreadable;
}

bool CommandLine::HelpAsked() const {
    const auto asked = [](const CLI::App* app) {
        return app != nullptr && app->get_help_ptr() != nullptr && app->get_help_ptr()->count() > 0;
    };
    return asked(app_.get()) || asked(chosen_);
}

std::string CommandLine::MissingValue() const {
    // CLI11 stops at the option when the words run out, so the option is the
    // last word ("--name" or "--name=").
    const std::string last = words_.empty() ? std::string() : words_.back();
    const std::string name = last.substr(0, last.find('='));
    const Declared* missing = nullptr;
    for (const auto& d : options_) {
        if (d->name != name) continue;
        if (missing == nullptr || d->command == chosen_) missing = d.get();
    }
    if (missing != nullptr) return missing->name + " needs a value: " + missing->words;
    return "an option lacks its value; usage: " +
           (chosen_ != nullptr ? UsageOf(chosen_) : TopUsage());
}

std::string CommandLine::UnknownWord() const {
    // Words nobody declared, the first on the command line first. CLI11
    // leaves the first "--" among them: it ends the options, and every word
    // after it is an argument, however it looks.
    const std::vector<std::string> extras = app_->remaining(true);
    const std::string usage = "; usage: " + (chosen_ != nullptr ? UsageOf(chosen_) : TopUsage());
    bool arguments_only = false;
    for (const std::string& word : words_) {
        if (!arguments_only && word == "--") {
            arguments_only = true;
            continue;
        }
        if (std::find(extras.begin(), extras.end(), word) == extras.end()) continue;
        if (!arguments_only && LooksLikeOption(word)) {
            const std::string name = word.substr(0, word.find('='));
            const std::string where = chosen_ != nullptr ? " for " + chosen_->get_name() : "";
            return "unknown option " + QuotedText(name) + where + usage;
        }
        if (chosen_ == nullptr && version_flag_->count() == 0) {
            return "unknown command " + QuotedText(word) + usage;
        }
        return "unexpected argument " + QuotedText(word) + usage;
    }
    return {};
}

std::string CommandLine::OptionProblem() const {
    const std::string usage = "; usage: " + UsageOf(chosen_);
    for (const auto& d : options_) {
        if (d->command != chosen_) continue;
        const std::vector<std::string>& given = d->option->results();
        if (given.size() > 1 && !d->list && !d->many) {
            std::string values;
            for (const std::string& value : given)
                values += (values.empty() ? "" : ", ") + QuotedText(value);
            return d->name + " is given " + std::to_string(given.size()) + " times (" + values +
                   "); give it once";
        }
        if (given.empty() && d->presence == Presence::kRequired) {
            const std::string what = d->positional ? d->name : d->name + " " + d->placeholder;
            return chosen_->get_name() + " needs " + what + ": " + d->words + usage;
        }
        if (refused_ && refused_->option == d.get()) {
            return RefusedText(d->name, refused_->text, refused_->reason);
        }
    }
    return {};
}

std::string CommandLine::FirstProblem(Failure failure) const {
    if (failure == Failure::kMissingValue) return MissingValue();
    if (std::string unknown = UnknownWord(); !unknown.empty()) return unknown;
    const std::string usage = "; usage: " + (chosen_ != nullptr ? UsageOf(chosen_) : TopUsage());
    if (failure == Failure::kUnreadable) return "cannot read the command line" + usage;
    const bool help = HelpAsked();
    if (version_flag_->count() > 0) {
        if (chosen_ != nullptr || help)
            return "--version stands alone; usage: " + program_ + " --version";
        return {};
    }
    if (help) return {};
    if (chosen_ == nullptr) return "no command given" + usage;
    if (std::string problem = OptionProblem(); !problem.empty()) return problem;
    // A refusal of CLI11's that no declaration explains.
    if (failure != Failure::kNone) return "cannot read the command line" + usage;
    return {};
}

std::optional<int> CommandLine::Parse(int argc, char** argv, std::ostream& out, std::ostream& err) {
    words_.assign(argv + 1, argv + argc);
    const auto choose = [this] {
        for (CLI::App* command : commands_) {
            if (command->parsed()) {
                chosen_ = command;
                return;
            }
        }
    };
    try {
        app_->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
    } catch (const CLI::CallForAllHelp&) {
    } catch (const CLI::ParseError& error) {
        choose();
        // Help, asked for beside a value not of its form, is shown all the
        // same; anything else is reported through the failure-message hook.
        if (!FirstProblem(FailureOf(error)).empty()) {
            app_->exit(error, out, err);
            return kUsageError;
        }
    }
    choose();
    if (const std::string problem = FirstProblem(Failure::kNone); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    if (version_flag_->count() > 0) {
        out << version_ << '\n';
    } else if (HelpAsked()) {
        out << app_->help();
    } else {
        return std::nullopt;
    }
    return 0;
}

}  // namespace velmorin::cli
