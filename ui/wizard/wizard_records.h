// The wizard's records of its jobs, where the program keeps any: built only where the records
// layer is (not on Windows, whose build has no SQLite or PostgreSQL client).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "job/job_events.h"

namespace stb {

class WizardRecords {
  public:
    virtual ~WizardRecords() = default;
    // For the jobs from now on: the image's "SN: " text.
    virtual void SetSnText(std::string snText) = 0;
    // Hears each job's events after the pages.
    virtual JobEvents& listener() = 0;
};

// The wizard's records. notes hears, from any thread, why
// a record could not be kept.
std::unique_ptr<WizardRecords> MakeWizardRecords(std::function<void(const std::string&)> notes);

}  // namespace stb
