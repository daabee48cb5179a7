// The wizard's message boxes as the logic asks them of a face: who owns a box decides its
// caption (the application's carry the program's name), the application's OK boxes carry the
// exclamation icon and its Yes/No question the question icon, as people expect of such boxes.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "common/user_prompt.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

// The box that shows message; the application's carry applicationTitle.
BoxRequest BoxFor(const Message& message, const char* applicationTitle = APPLICATION_TITLE);
// The Yes/No question with the application's caption.
BoxRequest QuestionBox(const std::string& text, const char* applicationTitle = APPLICATION_TITLE);

// Shows a box and returns once it is closed: a face's ShowBox, or any window's own.
using BoxShower = std::function<BoxAnswer(const BoxRequest&)>;

// Prompts shown at once as modal boxes, on the window thread; the application's carry
// applicationTitle.
class BoxPrompt : public UserPrompt {
  public:
    explicit BoxPrompt(BoxShower show, const char* applicationTitle = APPLICATION_TITLE)
        : show_(std::move(show)), applicationTitle_(applicationTitle) {}
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    BoxShower show_;
    const char* applicationTitle_;
};

// The wizard's prompts: boxes of its face.
BoxPrompt WizardPrompt(WizardFace& face);

}  // namespace stb
