// The wizard's message boxes: who owns a box decides its caption (the application's carry the
// program's name), and the application's OK boxes carry the exclamation icon and its Yes/No
// question the question icon, as people expect of such boxes.
#pragma once

#include <QWidget>

#include "common/user_prompt.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

// Modal on the user-interface thread; returns once the box is closed. The message's details,
// when it has any, are the box's detailed text. The application's boxes carry the title of the
// program that shows them.
void ShowMessageBox(QWidget* owner, const Message& message,
                    const char* applicationTitle = APPLICATION_TITLE);
// Yes/No with the application's caption; true for Yes.
bool AskYesNoBox(QWidget* owner, const std::string& text,
                 const char* applicationTitle = APPLICATION_TITLE);

// The setup page's face of the prompts: boxes shown at once, on the calling (UI) thread.
class PagePrompt : public UserPrompt {
  public:
    explicit PagePrompt(QWidget& owner, const char* applicationTitle = APPLICATION_TITLE)
        : owner_(owner), applicationTitle_(applicationTitle) {}
    void ShowMessage(const Message& message) override {
        ShowMessageBox(&owner_, message, applicationTitle_);
    }
    bool AskYesNo(const std::string& text) override {
        return AskYesNoBox(&owner_, text, applicationTitle_);
    }

  private:
    QWidget& owner_;
    const char* applicationTitle_;
};

}  // namespace stb
