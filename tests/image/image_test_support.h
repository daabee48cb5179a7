// What the image tests share: a temporary folder for real image files, a person who answers
// message boxes and questions as the test says and remembers them, and receivers described by
// the chunks they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/user_prompt.h"
#include "image/image_builder.h"
#include "protocol/stb_info.h"

namespace stb::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Builds layout and writes it to path; the test fails when either step fails.
BuiltImage WriteLayout(const ImageLayout& layout, const std::string& path);
void WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& path);

class RecordingPrompt : public UserPrompt {
  public:
    explicit RecordingPrompt(bool answer = false) : answer_(answer) {}

    void ShowMessage(const Message& message) override { messages.push_back(message); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer_;
    }

    // The only message shown, or "" when none or more than one was.
    std::string OnlyMessage() const { return messages.size() == 1 ? messages[0].text : ""; }

    std::vector<Message> messages;
    std::vector<std::string> questions;

  private:
    bool answer_;
};

struct ReceiverChunk {
    std::uint32_t id;
    std::uint32_t next;
    std::uint32_t length;
    std::string version;
};

// A receiver's description holding these chunks, texts padded with 0xFF after their NUL as the
// decoder leaves them.
StbInfo ReceiverWith(const std::vector<ReceiverChunk>& chunks, std::uint32_t dataDestroyed = 0);

// The receiver that a factory image was burned into, chunk for chunk.
StbInfo ReceiverMatching(const ImageLayout& layout, const BuiltImage& image);

}  // namespace stb::test
