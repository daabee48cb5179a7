// Noting the checks a job passed and naming the strongest.
#include "job/success_basis.h"

namespace stb {

void SuccessBasis::Finished(JobStage stage) {
    if (stage == JobStage::ReportCheck) {
        reportChecked_ = true;
    } else if (stage == JobStage::ReadBack) {
        readBack_ = true;
    }
}

std::string SuccessBasis::Words() const {
    if (readBack_) {
        return READ_BACK_WORDS;
    }
    return reportChecked_ ? REPORT_CHECKED_WORDS : "";
}

std::string WithBasis(const std::string& text, const SuccessBasis& basis) {
    const std::string words = basis.Words();
    return words.empty() ? text : text + " (" + words + ")";
}

}  // namespace stb
