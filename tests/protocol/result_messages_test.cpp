#include "protocol/result_messages.h"

#include <gtest/gtest.h>

#include <set>

namespace stb {
namespace {

TEST(ResultMessages, TextsThatAreEasyToGetWrongAreExact) {
    EXPECT_EQ(ResultText(0), "Success!");
    EXPECT_EQ(ResultText(0x10001), "STB set address  overflow!");
    EXPECT_EQ(ResultText(40), "Send Packet Error!Please Check serial port device");
    EXPECT_EQ(ResultText(6), ResultText(17));
    EXPECT_EQ(ResultText(42), "Command Executed");
}

TEST(ResultMessages, CodesWithoutATextHaveAnEmptyOne) {
    for (ResultCode code : {41u, 43u, 0xFFFFu, 0x10007u}) {
        EXPECT_TRUE(ResultText(code).empty()) << code;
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
