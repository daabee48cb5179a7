// The last folder in QSettings (a small ini file under the person's configuration folder).
#include "ui/qt/last_folder.h"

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

QString StoredLastFolder() {
    return WizardSettings().value(QString::fromLatin1(LAST_FOLDER_KEY)).toString();
}

void StoreLastFolder(const QString& folder) {
    WizardSettings().setValue(QString::fromLatin1(LAST_FOLDER_KEY), folder);
}

}  // namespace stb
