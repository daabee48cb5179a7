// The setup page (template 107): mode, file, serial port and upgrade type. Its members are the
// job state's setup fields; Browse checks an image, Next turns the choice into what is written
// or prepares the dump's output.
#pragma once

#include <string>
#include <vector>

#include "job/job_state.h"
#include "link/port_list.h"
#include "ui/wizard/page_logic.h"
#include "ui/wizard/wizard_prompt.h"

namespace stb {

class SetupPageLogic : public PageLogic {
  public:
    SetupPageLogic(WizardFace& face, JobState& state);

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    void OnClicked(int id) override;
    void OnListOpening(int id) override;

    // A job refused the image on reading it again (changed or gone since Browse): the page
    // no longer shows its SN text and Upgrade Type list, as after a refusal by Browse.
    void ForgetRefusedImage();

    // The ports the Serial Port list shows, item by item.
    const std::vector<PortInfo>& ports() const { return ports_; }

  protected:
    void DoDataExchange(DataExchange& exchange) override;

  private:
    void OnBrowse();
    void OnUpgradeMode();
    void OnDumpMode();
    int NextInUpgradeMode();
    int NextInDumpMode();
    // Fills the Upgrade Type list from the items of the image last checked.
    void FillUpgradeTypeList();
    // The Upgrade Type row and the read-back choice, which only Upgrade mode has.
    void ShowUpgradeType(bool shown);
    // The job opens the device the chosen item showed, even if ports come and go meanwhile.
    void TakePortDevice();
    // The port the person chose stays chosen through the mode buttons' push of the members,
    // which puts back every other control's stored value.
    void TakePortChoice();
    // Reads the ports again as the list opens; the chosen item and the stored index keep
    // standing for the device they stood for, or for none when it has gone.
    void ReadPortsAgain();
    void FillPortList();
    std::string DeviceAt(int item) const;
    int ItemOf(const std::string& device) const;

    JobState& state_;
    JobChoices& setup_;
    std::vector<PortInfo> ports_;
    BoxPrompt prompt_;
};

// The Serial Port list's text for one port in the open list, and in the closed box.
std::string PortItemText(const PortInfo& port);
std::string PortShortName(const PortInfo& port);

}  // namespace stb
