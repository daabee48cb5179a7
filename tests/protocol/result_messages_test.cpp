#include "protocol/result_messages.h"

#include <gtest/gtest.h>

#include <set>

namespace stb {
namespace {

TEST(ResultMessages, TextsThatAreEasyToGetWrongAreExact) {
    EXPECT_EQ(ResultText(RC_SUCCESS), "Success!");
    EXPECT_EQ(ResultText(STB_ADDRESS_OVERFLOW), "STB set address  overflow!");
    EXPECT_EQ(ResultText(RC_SEND_PACKET_ERROR),
              "Send Packet Error!Please Check serial port device");
    EXPECT_EQ(ResultText(RC_USER_CANCELED), ResultText(RC_USER_CANCELED_OPERATION));
    EXPECT_EQ(ResultText(RC_COMMAND_EXECUTED), "Command Executed");
}

TEST(ResultMessages, CodesWithoutATextHaveAnEmptyOne) {
    // Unnamed values stay codes: the receiver's own are passed on as the line carried them.
    for (const std::uint32_t value : {41u, 43u, 0xFFFFu, 0x10007u}) {
        EXPECT_TRUE(ResultText(static_cast<ResultCode>(value)).empty()) << value;
    }
}

TEST(ResultMessages, EveryCodeOccursOnceAndInTheStoredOrder) {
    std::set<ResultCode> seen;
    for (const auto& entry : ResultMessages) {
        EXPECT_TRUE(seen.insert(entry.code).second) << entry.code;
        EXPECT_FALSE(entry.text.empty()) << entry.code;
    }
    EXPECT_EQ(ResultMessages[39].code, 39u);
    EXPECT_EQ(ResultMessages[40].code, 0x10000u);
    EXPECT_EQ(ResultMessages[47].code, 40u);
    EXPECT_EQ(ResultMessages[48].code, 42u);
}

}  // namespace
}  // namespace stb
