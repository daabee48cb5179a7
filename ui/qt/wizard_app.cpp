// The application's start-up.
#include "ui/qt/wizard_app.h"

#include <cstdlib>

#include "ui/qt/wizard_sheet.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

bool CWizardApp::InitInstance() {
    WizardSheet sheet(QString::fromLatin1(SHEET_CAPTION), nullptr, 0);
    mainWindow_ = &sheet;
    // Logout, shutdown and kill end the wizard as the person would: never in a burn.
    sheet.WatchEndingSignals();
    sheet.DoModal();
    const bool stopped = sheet.StopWorker(WORKER_STOP_WAIT_MS);
    mainWindow_ = nullptr;
    if (!stopped) {
        std::_Exit(EXIT_SUCCESS);
    }
    return false;
}

}  // namespace stb
