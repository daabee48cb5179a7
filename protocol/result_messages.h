// The one table that gives every ResultCode its English text. Only the diagnostic lines use
// these texts; no person ever sees a code's text in a message box.
#pragma once

#include <cstddef>

#include "common/result_code.h"

namespace stb {

inline constexpr std::size_t RESULT_TEXT_SIZE = 256;
// A looked-up text plus CR LF and NUL.
inline constexpr std::size_t RESULT_TEXT_BUFFER_SIZE = RESULT_TEXT_SIZE + 2;
inline constexpr int RESULT_MESSAGE_COUNT = 49;

struct ResultMessage {
    int code;
    char text[RESULT_TEXT_SIZE];
};

extern const ResultMessage ResultMessages[RESULT_MESSAGE_COUNT];

// Copies the text of the first entry with this code, followed by CR LF, into buffer (which
// holds RESULT_TEXT_BUFFER_SIZE bytes) and returns 1; returns 0 and leaves buffer alone when no
// entry of the first count matches.
int FindCodeText(ResultCode code, char* buffer, const ResultMessage* table, int count);

int ResultCodeText(ResultCode code, char* buffer);

}  // namespace stb
