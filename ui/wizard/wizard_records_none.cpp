// Builds without the records layer (the Windows one: Debian has no SQLite or libpq for it):
// the wizard keeps no records.
#include "ui/wizard/wizard_records.h"

namespace stb {

std::unique_ptr<WizardRecords> MakeWizardRecords(std::function<void(const std::string&)>) {
    return nullptr;
}

}  // namespace stb
