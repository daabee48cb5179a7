// --help and --version of the window programs.
#include "ui/qt/window_program_options.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "build_info.h"

namespace stb {

// Sets the program's name and version, then parses the arguments under a temporary
// QCoreApplication, which needs no display. It must run before the QApplication is made, as only
// one application object may exist at a time. With both options given, the version wins.
void AnswerHelpAndVersion(int argc, char** argv, const QString& name, const QString& description) {
    QApplication::setApplicationName(name);
    QApplication::setApplicationVersion(QString::fromLatin1(BUILD_VERSION));
    QCoreApplication console(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(description);
    const QCommandLineOption help = options.addHelpOption();
    const QCommandLineOption version = options.addVersionOption();
    // Qt's own options are no error here.
    options.parse(QCoreApplication::arguments());
    if (options.isSet(version)) {
        options.showVersion();
    }
    if (options.isSet(help)) {
        options.showHelp();
    }
}

}  // namespace stb
