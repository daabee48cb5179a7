// --help, --version and --trace of the window programs under Qt.
#include "ui/qt/window_program_options.h"

#include <QApplication>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "ui/wizard/window_arguments.h"

namespace stb {
namespace {

// The options QGuiApplication and QApplication take for their own, as their documentation lists
// them: those followed by a value (or given as -name=value), and those that stand alone.
constexpr std::array<std::string_view, 12> QT_VALUE_OPTIONS = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
    "-display",         "-geometry",           "-style",         "-stylesheet"};
constexpr std::array<std::string_view, 3> QT_FLAG_OPTIONS = {"-reverse", "-widgetcount",
                                                             "-qmljsdebugger"};

int QtOption(const std::vector<std::string>& words, std::size_t at) {
    std::string_view word = words[at];
    // Qt takes --platform as it takes -platform.
    if (word.rfind("--", 0) == 0) {
        word.remove_prefix(1);
    }
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (std::string_view option : QT_VALUE_OPTIONS) {
        if (name == option) {
            return equals == std::string_view::npos && at + 1 < words.size() ? 2 : 1;
        }
    }
    for (std::string_view option : QT_FLAG_OPTIONS) {
        if (name == option) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

void TakeWindowArguments(int argc, char** argv, const QString& name, const QString& description) {
    QApplication::setApplicationName(name);
    QApplication::setApplicationVersion(QString::fromLatin1(BUILD_VERSION));
    const std::string program = name.toStdString();
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const WindowArguments arguments = ParseWindowArguments(words, QtOption);
    if (!arguments.error.empty()) {
        std::fputs(WindowUsageError(program.c_str(), arguments.error).c_str(), stderr);
        std::exit(WINDOW_USAGE_EXIT);
    }
    if (arguments.version) {
        std::printf("%s %s\n", program.c_str(), BUILD_VERSION);
        std::exit(EXIT_SUCCESS);
    }
    if (arguments.help) {
        std::fputs(WindowProgramHelp(program.c_str(), description.toStdString().c_str()).c_str(),
                   stdout);
        std::exit(EXIT_SUCCESS);
    }
    std::string why;
    if (!StartRequestedTrace(arguments, why)) {
        std::fputs(WindowUsageError(program.c_str(), why).c_str(), stderr);
        std::exit(WINDOW_USAGE_EXIT);
    }
}

}  // namespace stb
