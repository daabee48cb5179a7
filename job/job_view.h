// Everything a job shows while it runs, as one small interface: the wizard applies each effect
// to its pages, the command line prints it, and the tests record it. Each call has taken effect
// when it returns, except the two posts, which are queued for the pages.
#pragma once

#include <string>

#include "common/user_prompt.h"
#include "job/page_controls.h"

namespace stb {

class JobView : public UserPrompt {
  public:
    virtual void ShowControl(WizardPage page, int controlId) = 0;
    virtual void SetControlText(WizardPage page, int controlId, const std::string& text) = 0;
    virtual void EnableButton(WizardButton button, bool enabled) = 0;
    virtual void SetProgressPosition(WizardPage page, int barId, int position) = 0;
    virtual void SetProgressRange(WizardPage page, int barId, int minimum, int maximum) = 0;
    // The download is done: the transfer page is to make the burn page current.
    virtual void PostDownloadDone() = 0;
    // The burn is done: the burn page is to reboot the receiver and start the next job.
    virtual void PostBurnDone() = 0;
};

}  // namespace stb
