// The transfer page (template 108): its activation hides every stage text and asks the sheet
// for a job; the download's end makes the burn page current; Cancel stops a worker that has
// begun sending chunks.
#pragma once

#include "ui/qt/property_page.h"

namespace stb {

class WizardSheet;

class TransferPage : public PropertyPage {
  public:
    explicit TransferPage(WizardSheet& sheet);

    void OnSetActive() override;
    void OnCancel() override;
    // The upgrade worker's download is done.
    void OnDownloadDone();

  private:
    WizardSheet& wizard_;
};

}  // namespace stb
