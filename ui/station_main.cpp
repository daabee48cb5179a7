// stbflash-station: the station window. No command-line options.
#include <QApplication>

#include "ui/station_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("stbflash-station"));
    stb::StationWindow window;
    window.show();
    return QApplication::exec();
}
