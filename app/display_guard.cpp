#include "app/display_guard.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmorin {
namespace {

// A message and where it came from, copied: Qt's context only lives for the
// call.
struct Held {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

QtMessageHandler g_before = nullptr;
std::vector<Held>* g_held = nullptr;

// The one fatal message while the application object is made is Qt's "no
// platform plugin could be initialized": no display could be opened.
void WhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayLine, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const auto copy = [](const char* s) { return s != nullptr ? std::string(s) : std::string(); };
    g_held->push_back(Held{type, copy(context.file), context.line, copy(context.function),
                           copy(context.category), text});
}

const char* OrNull(const std::string& s) {
    return s.empty() ? nullptr : s.c_str();
}

}  // namespace

DisplayGuard::DisplayGuard() {
    g_held = new std::vector<Held>;
    g_before = qInstallMessageHandler(WhileStarting);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(g_before);
    for (const Held& m : *g_held) {
        const QMessageLogContext context(OrNull(m.file), m.line, OrNull(m.function),
                                         OrNull(m.category));
        if (g_before != nullptr) {
            g_before(m.type, context, m.text);
        } else {
            qt_message_output(m.type, context, m.text);
        }
    }
    delete g_held;
    g_held = nullptr;
}

}  // namespace velmorin
