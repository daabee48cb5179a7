// What a job's success rests on: the strongest check of the flash that passed in it, in the
// words that every face and the records put beside the success. The receiver's report check
// compares the chunk records the receiver lists (ids, lengths, next distances, CRC fields and
// texts); the read-back compares every byte the image wrote.
#pragma once

#include <string>

#include "job/job_events.h"

namespace stb {

inline constexpr const char* REPORT_CHECKED_WORDS = "receiver's report checked";
inline constexpr const char* READ_BACK_WORDS = "read back byte for byte";

class SuccessBasis {
  public:
    void Reset() { *this = SuccessBasis{}; }
    // A stage that finished; the checks among them are noted.
    void Finished(JobStage stage);
    // The words of the strongest check that passed; empty when none ran (a dump).
    std::string Words() const;

  private:
    bool reportChecked_ = false;
    bool readBack_ = false;
};

// A success line with its basis: "text (words)", or the text alone when no check ran.
std::string WithBasis(const std::string& text, const SuccessBasis& basis);

}  // namespace stb
