// The last folder in QSettings (a small ini file under the person's configuration folder).
#include "ui/qt/last_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace stb {
namespace {

constexpr const char* SETTINGS_ORGANIZATION = "stbflash";
constexpr const char* SETTINGS_APPLICATION = "stbflash-wizard";
constexpr const char* LAST_FOLDER_KEY = "browse/lastFolder";

QSettings WizardSettings() {
    return QSettings(QString::fromLatin1(SETTINGS_ORGANIZATION),
                     QString::fromLatin1(SETTINGS_APPLICATION));
}

}  // namespace

QString LastFolder() {
    const QString folder = WizardSettings().value(QString::fromLatin1(LAST_FOLDER_KEY)).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void RememberFolderOf(const QString& chosenFile) {
    WizardSettings().setValue(QString::fromLatin1(LAST_FOLDER_KEY),
                              QFileInfo(chosenFile).absolutePath());
}

}  // namespace stb
