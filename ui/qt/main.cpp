// stbflash-wizard: the three-page upgrade wizard. Its options are --help, --version and --trace
// FILE (and Qt's own).
#include <QApplication>

#include "ui/qt/window_program_options.h"
#include "ui/qt/wizard_app.h"
#include "ui/wizard/wizard_texts.h"

int main(int argc, char** argv) {
    stb::TakeWindowArguments(argc, argv, QString::fromLatin1(stb::APPLICATION_TITLE),
                             QString::fromLatin1(stb::WIZARD_DESCRIPTION));
    QApplication application(argc, argv);
    stb::CWizardApp wizard;
    wizard.InitInstance();
    return 0;
}
