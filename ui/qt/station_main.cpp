// stbflash-station: the station window. Its options are --help, --version and --trace FILE (and
// Qt's own).
#include <QApplication>

#include "ui/qt/station_window.h"
#include "ui/qt/window_program_options.h"
#include "ui/station/station_texts.h"

int main(int argc, char** argv) {
    stb::TakeWindowArguments(argc, argv, QString::fromUtf8(stb::STATION_TITLE),
                             QString::fromUtf8(stb::STATION_DESCRIPTION));
    QApplication application(argc, argv);
    stb::StationWindow window;
    // Logout, shutdown and kill end the window as the person would: never in a burn.
    window.WatchEndingSignals();
    window.show();
    return QApplication::exec();
}
