// The boxes' captions and icons, and the prompts over the face.
#include "ui/wizard/wizard_prompt.h"

namespace stb {

BoxRequest BoxFor(const Message& message, const char* applicationTitle) {
    BoxRequest box;
    box.owner = message.owner;
    const bool application = message.owner == MessageOwner::Application;
    box.caption = application ? applicationTitle : message.caption;
    box.text = message.text;
    box.icon =
        message.icon == MessageIcon::None && application ? MessageIcon::Exclamation : message.icon;
    // The fixed text is what one sees first; the reason waits behind the details.
    box.details = message.details;
    return box;
}

BoxRequest QuestionBox(const std::string& text, const char* applicationTitle) {
    BoxRequest box;
    box.caption = applicationTitle;
    box.text = text;
    box.icon = MessageIcon::Question;
    box.buttons = BoxButtons::YesNo;
    return box;
}

void BoxPrompt::ShowMessage(const Message& message) {
    show_(BoxFor(message, applicationTitle_));
}

bool BoxPrompt::AskYesNo(const std::string& text) {
    return show_(QuestionBox(text, applicationTitle_)) == BoxAnswer::Yes;
}

BoxPrompt WizardPrompt(WizardFace& face) {
    return BoxPrompt([&face](const BoxRequest& box) { return face.ShowBox(box); });
}

}  // namespace stb
