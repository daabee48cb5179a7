// What the image rules and the jobs show to a person: message boxes and one Yes/No question.
// The wizard, the command line and the tests each implement this; nothing below them knows how
// a message reaches a person.
#pragma once

#include <string>
#include <utility>

#include "common/failure_cause.h"

namespace stb {

enum class MessageIcon { None, Stop, Exclamation, Question };

// Who owns a box decides its caption: the application's boxes carry the program's title, the
// sheet's and the setup page's carry the caption given.
enum class MessageOwner { Application, Sheet, Page };

struct Message {
    Message() = default;
    // The details may be left out where there is nothing more to say, the cause where the
    // message ends nothing of a cause of its own.
    Message(MessageOwner owner, std::string text, std::string caption, MessageIcon icon,
            std::string details = {}, FailureCause cause = FailureCause::None)
        : owner(owner),
          text(std::move(text)),
          caption(std::move(caption)),
          icon(icon),
          details(std::move(details)),
          cause(cause) {}

    MessageOwner owner = MessageOwner::Application;
    std::string text;
    std::string caption;  // empty for MessageOwner::Application
    MessageIcon icon = MessageIcon::None;
    // Why, where it is known (the system's reason, what a check saw): shown beside the fixed
    // text, never in its place. Empty when there is nothing more to say.
    std::string details;
    // What the refusal or failure the message tells of is about, for those that class failures.
    FailureCause cause = FailureCause::None;
};

class UserPrompt {
  public:
    virtual ~UserPrompt() = default;

    // Shows a modal message with an OK button; returns once the person has closed it.
    virtual void ShowMessage(const Message& message) = 0;

    // Asks a Yes/No question with the application's title; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
};

}  // namespace stb
