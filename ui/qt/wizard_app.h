// The application object: shows the wizard modally and ends the program when it closes. A
// worker that does not end within a moment of the close is not waited for: the process ends
// around it, so no freed object is ever touched.
#pragma once

#include <QWidget>

namespace stb {

class CWizardApp {
  public:
    // False: the program ends after the wizard, by whichever button it closed.
    bool InitInstance();

    QWidget* mainWindow() const { return mainWindow_; }

  private:
    QWidget* mainWindow_ = nullptr;
};

}  // namespace stb
