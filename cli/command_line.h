// The command line of velmorin-cli: commands, their options, and the one-line
// messages for everything a user can get wrong.
//
// Every option is declared once, with the form its value must have (a
// ValueForm: a placeholder for the usage line, the valid form in words, and
// the check). From those declarations come the usage lines, the help, and
// every error message; nothing else needs to know an option's form. CLI11
// only splits the words: values are collected as text and checked and
// converted here, so none of CLI11's own phrases reach the user.
//
// Messages are one line on standard error, beginning "velmorin-cli: ",
// naming the option and the value as given. Words taken from the command line
// are shown with control characters and bytes that are not UTF-8 escaped
// (\x1b), never raw.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin::cli {

inline constexpr int kUsageError = 2;
inline constexpr int kOutputError = 1;

// What the value of an option must be.
struct ValueForm {
    std::string placeholder;  // in usage lines: "P", "FILE"
    std::string words;        // the valid form: "a whole number from 0 to 100"
    // Empty for a valid value, otherwise what is wrong with it, to follow the
    // value in a sentence: "is outside 0 to 100".
    std::function<std::string(const std::string& text)> problem;
};

// A whole number from min to max (decimal digits with an optional sign).
ValueForm WholeNumber(int min, int max, std::string placeholder);
// A decimal number from min to max, such as 0.25, 1e-3 or -2 (no inf, nan or
// hexadecimal).
ValueForm DecimalNumber(double min, double max, std::string placeholder);
// One of a few words, exactly.
ValueForm OneOf(std::vector<std::string> choices, std::string placeholder);
// A file name: any text but the empty one. `words` is the valid form.
ValueForm FileName(std::string placeholder, std::string words = "a file name");

// Converts the text of a value that passed its form's check.
void ValueFromText(const std::string& text, int& value);
void ValueFromText(const std::string& text, float& value);
void ValueFromText(const std::string& text, double& value);
void ValueFromText(const std::string& text, std::string& value);

// "velmorin-cli: " + text and a newline, written to err.
void Complain(std::ostream& err, const std::string& text);

enum class Presence { kOptional, kRequired };

class CommandLine {
  public:
    CommandLine(std::string program, std::string about, std::string version);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // A command, the first word after the program's name.
    CLI::App* AddCommand(const std::string& name, const std::string& about);

    // An option "--name VALUE" of a command. After Parse, `target` holds the
    // converted value when the option was given and keeps its value when not
    // (that value is the default the help shows).
    template <class T>
    void AddOption(CLI::App* command, const std::string& name, T& target, const std::string& help,
                   ValueForm form, Presence presence = Presence::kOptional) {
        Declare(
            command, name, help, std::move(form), presence,
            [&target](const std::string& text) { ValueFromText(text, target); },
            DefaultText(target));
    }

    // An option whose text is kept as given, for a caller that converts it
    // itself after Parse; `shown_default` is the default the help names.
    void AddTextOption(CLI::App* command, const std::string& name, std::string& target,
                       const std::string& shown_default, const std::string& help, ValueForm form);

    // A required word after the command's name ("FILE.csv"), checked like an
    // option's value; messages name it by `name`.
    void AddArgument(CLI::App* command, const std::string& name, std::string& target,
                     const std::string& help, ValueForm form);

    // Reads the command line. Help and the version go to out; a usage error
    // is one line on err. Returns the status to exit with when there is
    // nothing more to do (help, version, usage error or a failed write of
    // the help), or nothing when the chosen command is to run.
    std::optional<int> Parse(int argc, char** argv, std::ostream& out, std::ostream& err);

    // The command chosen by Parse.
    CLI::App* Chosen() const { return chosen_; }

    // Whether the chosen command's option `name` was given.
    bool Given(const std::string& name) const;

    // "velmorin-cli picture [--position P] [--palette FILE] --output FILE.png"
    std::string UsageOf(const CLI::App* command) const;

  private:
    struct Declared;

    void Declare(CLI::App* command, const std::string& name, const std::string& help,
                 ValueForm form, Presence presence, std::function<void(const std::string&)> store,
                 std::string default_text, bool positional = false);
    static std::string DefaultText(const int& value) { return std::to_string(value); }
    static std::string DefaultText(const float& value);
    static std::string DefaultText(const double& value);
    static std::string DefaultText(const std::string& value) { return value; }

    // The first problem with the command line, as the message to show.
    std::string Problem(int argc, char** argv) const;
    std::string TopUsage() const;

    std::string program_;
    std::string version_;
    std::unique_ptr<CLI::App> app_;
    CLI::Option* version_flag_ = nullptr;
    std::vector<CLI::App*> commands_;
    std::vector<Declared> options_;
    CLI::App* chosen_ = nullptr;
};

}  // namespace velmorin::cli
