// stbflash-wizard: the three-page upgrade wizard. Its only options are --help and --version
// (and Qt's own).
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "build_info.h"
#include "ui/wizard_app.h"
#include "ui/wizard_texts.h"

int main(int argc, char** argv) {
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    QApplication::setApplicationVersion(QString::fromLatin1(stb::BUILD_VERSION));
    {
        // Answered before the window system is reached, so that they work on a text console too.
        // Qt's own options are QApplication's, so unknown options are no error here.
        QCoreApplication console(argc, argv);
        QCommandLineParser options;
        options.setApplicationDescription(
            QStringLiteral("Upgrades the firmware of a satellite receiver over a serial line."));
        const QCommandLineOption help = options.addHelpOption();
        const QCommandLineOption version = options.addVersionOption();
        options.parse(QCoreApplication::arguments());
        if (options.isSet(version)) {
            options.showVersion();
        }
        if (options.isSet(help)) {
            options.showHelp();
        }
    }
    QApplication application(argc, argv);
    stb::CWizardApp wizard;
    wizard.InitInstance();
    return 0;
}
