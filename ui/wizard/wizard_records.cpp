// The wizard's records: every job kept where the records settings say, under the program's
// name and version.
#include "ui/wizard/wizard_records.h"

#include "build_info.h"
#include "records/records_listener.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

class KeptRecords final : public WizardRecords {
  public:
    explicit KeptRecords(std::function<void(const std::string&)> notes)
        : listener_({}, {APPLICATION_TITLE, BUILD_VERSION, "", ""}, std::move(notes)) {}
    void SetSnText(std::string snText) override { listener_.SetSnText(std::move(snText)); }
    JobEvents& listener() override { return listener_; }

  private:
    records::RecordsListener listener_;
};

}  // namespace

std::unique_ptr<WizardRecords> MakeWizardRecords(std::function<void(const std::string&)> notes) {
    return std::make_unique<KeptRecords>(std::move(notes));
}

}  // namespace stb
