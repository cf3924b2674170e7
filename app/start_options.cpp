#include "app/start_options.h"

#include <string_view>

#include "core/text.h"

namespace velmorin {

std::string ReadStartOptions(int argc, const char* const* argv, StartOptions& options) {
    options = StartOptions{};
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const std::string shown = QuotedText(word);
        bool* flag = word == "--inspector" ? &options.inspector
                     : word == "--help"    ? &options.help
                                           : nullptr;
        if (flag == nullptr) {
            const bool option = word.size() > 1 && word[0] == '-';
            return (option ? "unknown option " : "unexpected argument ") + shown +
                   "; usage: " + kStartUsageLine;
        }
        if (*flag) return std::string(word) + " is given more than once; give it once";
        *flag = true;
    }
    return {};
}

}  // namespace velmorin
