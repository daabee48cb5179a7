// The one table that gives every ResultCode its English text. Only the diagnostic lines use
// these texts; no person ever sees a code's text in a message box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result_code.h"

namespace stb {

inline constexpr std::size_t RESULT_MESSAGE_COUNT = 49;

struct ResultMessage {
    ResultCode code;
    std::string_view text;
};

extern const ResultMessage ResultMessages[RESULT_MESSAGE_COUNT];

// The text of the first entry with this code; empty when no entry has one.
std::string_view ResultText(ResultCode code);

// ResultText, or "result code N" for a code that has no text (a receiver's own failure codes).
std::string ResultTextOrNumber(ResultCode code);

}  // namespace stb
