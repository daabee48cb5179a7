// A job view for tests that writes down every effect in the order it came, answers the Yes/No
// question as told, and does what the burn page's activation does when the download is posted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/job_view.h"

namespace stb::test {

class RecordingJobView : public JobView {
  public:
    void ShowControl(WizardPage page, int controlId) override {
        effects.push_back("show " + Where(page, controlId));
    }
    void SetControlText(WizardPage page, int controlId, const std::string& text) override {
        const bool percentLabel =
            controlId == IDC_TRANSFER_PERCENT || controlId == IDC_BURN_PERCENT;
        effects.push_back((percentLabel ? "label " : "text ") + Where(page, controlId) + " " +
                          text);
    }
    void EnableButton(WizardButton button, bool enabled) override {
        effects.push_back((enabled ? "enable " : "disable ") + ButtonName(button));
    }
    void SetProgressPosition(WizardPage page, int barId, int position) override {
        effects.push_back("bar " + Where(page, barId) + " " + std::to_string(position));
        (page == WizardPage::Burn ? burnPositions : transferPositions).push_back(position);
    }
    void SetProgressRange(WizardPage page, int barId, int minimum, int maximum) override {
        effects.push_back("range " + Where(page, barId) + " " + std::to_string(minimum) + ".." +
                          std::to_string(maximum));
    }
    void PostDownloadDone() override {
        effects.push_back("post download done");
        if (onDownloadDone) {
            onDownloadDone();
        }
    }
    void PostBurnDone() override { effects.push_back("post burn done"); }
    void ShowMessage(const Message& message) override {
        messages.push_back(message);
        effects.push_back("box " + message.text);
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        effects.push_back("ask " + text);
        return answer;
    }

    // The effects without the bars' positions and the percent labels.
    std::vector<std::string> Milestones() const {
        std::vector<std::string> kept;
        for (const std::string& effect : effects) {
            if (effect.rfind("bar ", 0) != 0 && effect.rfind("label ", 0) != 0) {
                kept.push_back(effect);
            }
        }
        return kept;
    }

    std::vector<std::string> effects;
    std::vector<Message> messages;
    std::vector<std::string> questions;
    std::vector<int> transferPositions;
    std::vector<int> burnPositions;
    bool answer = false;
    std::function<void()> onDownloadDone;

  private:
    static std::string Where(WizardPage page, int id) {
        return std::to_string(static_cast<int>(page) + 1) + "/" + std::to_string(id);
    }
    static std::string ButtonName(WizardButton button) {
        switch (button) {
            case WizardButton::Back:
                return "Back";
            case WizardButton::Next:
                return "Next";
            case WizardButton::Finish:
                return "Finish";
            case WizardButton::Cancel:
                return "Cancel";
        }
        return "?";
    }
};

}  // namespace stb::test
