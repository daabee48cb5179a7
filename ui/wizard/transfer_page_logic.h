// The transfer page (template 108): its activation hides every stage text and asks for a job;
// the download's end makes the burn page current; Cancel stops a worker that has begun sending
// chunks.
#pragma once

#include "ui/wizard/page_logic.h"

namespace stb {

class WizardLogic;

class TransferPageLogic : public PageLogic {
  public:
    explicit TransferPageLogic(WizardLogic& wizard);

    void OnSetActive() override;
    void OnCancel() override;
    // The upgrade worker's download is done.
    void OnDownloadDone();

  private:
    WizardLogic& wizard_;
};

}  // namespace stb
