// What a job of the command line came to, said once for the person and for scripts alike: the
// exit code, one line of what happened in the person's terms, the reason where one is known and
// what to try. Made from the job's facts (job/job_facts.h) and their failure class
// (job/failure_class.h) in the command line's words; the console prints it as the last line,
// --json as the result object.
#pragma once

#include <string>

#include "job/job_facts.h"

namespace stb::cli {

struct JobSummary {
    int exitCode = 0;
    // "upgraded (receiver's report checked)", "not upgraded: ...", "cancelled — nothing was
    // burnt"
    std::string summary;
    std::string reason;  // may be empty
    std::string hint;    // what to try; empty after a success
};

JobSummary Summarize(const JobFacts& facts);

// What to try after an image file was refused (it cannot be opened or read, or it is no whole
// image), by the cause its message carries.
std::string ImageRefusalHint(const Message& refusal);

// The summary as the console's last line: "summary (reason) — hint".
std::string SummaryLine(const JobSummary& summary);

}  // namespace stb::cli
