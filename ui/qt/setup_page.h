// The setup page (template 107): mode, file, serial port and upgrade type. Its members are the
// job state's setup fields; Browse checks an image, Next turns the choice into what is written
// or prepares the dump's output.
#pragma once

#include <vector>

#include "job/job_state.h"
#include "link/port_list.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/property_page.h"

namespace stb {

class SetupPage : public PropertyPage {
  public:
    explicit SetupPage(JobState& state);

    void OnSetActive() override;
    int OnWizardNext() override;

    void OnBrowse();
    void OnUpgradeMode();
    void OnDumpMode();

    // The ports the Serial Port list shows, item by item.
    const std::vector<PortInfo>& ports() const { return ports_; }

  protected:
    void OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;

  private:
    int NextInUpgradeMode();
    int NextInDumpMode();
    // Fills the Upgrade Type list from the items of the image last checked.
    void FillUpgradeTypeList();
    // The Upgrade Type row and the read-back choice, which only Upgrade mode has.
    void ShowUpgradeType(bool shown);
    // The job opens the device the chosen item showed, even if ports come and go meanwhile.
    void TakePortDevice();
    // Reads the ports again as the list opens; the chosen item and the stored index keep
    // standing for the device they stood for, or for none when it has gone.
    void ReadPortsAgain();
    void FillPortList();
    std::string DeviceAt(int item) const;
    int ItemOf(const std::string& device) const;

    JobState& state_;
    JobChoices& setup_;
    std::vector<PortInfo> ports_;
    PagePrompt prompt_;
};

// The Serial Port list's text for one port in the open list, and in the closed box.
QString PortItemText(const PortInfo& port);
QString PortShortName(const PortInfo& port);

}  // namespace stb
