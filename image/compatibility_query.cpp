// The receiver query in front of the compatibility comparison.
#include "image/compatibility_query.h"

#include "image/compatibility.h"
#include "protocol/stb_commands.h"

namespace stb {

int CheckCompatibility(ReceiverSession& session, const std::string& imagePath,
                       std::int32_t singleChunkImage, std::int32_t writeBootLoader,
                       StbInfo& stbInfo, UserPrompt& prompt) {
    // A receiver that reports fewer chunks must never be compared with an earlier one's.
    stbInfo = StbInfo{};
    std::uint32_t version = 0;
    if (StbQueryInfo(session, version, stbInfo) != RC_SUCCESS) {
        return 0;
    }
    return CheckImageAgainstReceiver(imagePath, singleChunkImage, writeBootLoader, stbInfo, prompt);
}

}  // namespace stb
