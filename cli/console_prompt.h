// The command line's face of the messages and the Yes/No question: texts go to stderr, the
// answer comes from stdin. Also the reason line under a refused image's message.
#pragma once

#include "common/user_prompt.h"
#include "image/image_acceptance.h"

namespace stb::cli {

class ConsolePrompt : public UserPrompt {
  public:
    void ShowMessage(const Message& message) override;
    // Yes when the line read from stdin starts with y or Y; end of input counts as No.
    bool AskYesNo(const std::string& text) override;
};

// Prints on stderr, after the Browse check's message, why it refused the image.
void PrintRejectionReason(const ImageInspection& seen);

}  // namespace stb::cli
