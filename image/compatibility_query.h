// The compatibility check as an upgrade job runs it: ask the connected receiver for its
// description, then compare. The only part of the image rules that needs the line.
#pragma once

#include <cstdint>
#include <string>

#include "common/user_prompt.h"
#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

// Clears stbInfo, fills it from the receiver, then runs CheckImageAgainstReceiver. Returns 1
// when the upgrade may go on; 0 without a message when the query fails.
int CheckCompatibility(ReceiverSession& session, const std::string& imagePath,
                       std::int32_t singleChunkImage, std::int32_t writeBootLoader,
                       StbInfo& stbInfo, UserPrompt& prompt);

}  // namespace stb
