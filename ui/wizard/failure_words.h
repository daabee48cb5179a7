// The wizard's own words for why a job failed and what to try, one line per failure class, in
// the terms of its pages and controls (the command line has its own, in cli/job_summary.cpp).
// The line stands below the pages' fixed failure texts, which stay as they are.
#pragma once

#include <string>

#include "job/failure_class.h"

namespace stb {

// "reason — hint", or the hint alone; empty where the page says nothing (a cancel closes the
// wizard).
std::string WizardFailureLine(FailureClass failure);

// The line for a job refused before any image data went out: it says that nothing was sent.
std::string WizardRefusalLine(FailureClass failure);

}  // namespace stb
