// stbflash-wizard: the three-page upgrade wizard. No command-line options.
#include <QApplication>

#include "ui/wizard_app.h"
#include "ui/wizard_texts.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    stb::CWizardApp wizard;
    wizard.InitInstance();
    return 0;
}
