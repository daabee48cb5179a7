// The wizard's message boxes as the logic asks them of a face: who owns a box decides its
// caption (the application's carry the program's name), the application's OK boxes carry the
// exclamation icon and its Yes/No question the question icon, as people expect of such boxes.
#pragma once

#include <string>

#include "common/user_prompt.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

// The box that shows message; the application's carry applicationTitle.
BoxRequest BoxFor(const Message& message, const char* applicationTitle = APPLICATION_TITLE);
// The Yes/No question with the application's caption.
BoxRequest QuestionBox(const std::string& text, const char* applicationTitle = APPLICATION_TITLE);

// Prompts shown at once as modal boxes of the face, on the window thread.
class WizardPrompt : public UserPrompt {
  public:
    explicit WizardPrompt(WizardFace& face) : face_(face) {}
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    WizardFace& face_;
};

}  // namespace stb
