// stbflash-station: the station window. Its only options are --help and --version (and Qt's
// own).
#include <QApplication>

#include "ui/qt/station_window.h"
#include "ui/qt/window_program_options.h"

int main(int argc, char** argv) {
    stb::AnswerHelpAndVersion(
        argc, argv, QStringLiteral("stbflash-station"),
        QStringLiteral("Upgrades satellite receivers on many serial ports at once."));
    QApplication application(argc, argv);
    stb::StationWindow window;
    window.show();
    return QApplication::exec();
}
