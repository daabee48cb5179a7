#include "protocol/result_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace stb {
namespace {

std::string TextOf(ResultCode code) {
    char buffer[RESULT_TEXT_BUFFER_SIZE];
    std::memset(buffer, '#', sizeof buffer);
    if (ResultCodeText(code, buffer) != 1) {
        return "<none>";
    }
    return buffer;
}

TEST(ResultMessages, TextsThatAreEasyToGetWrongAreExact) {
    EXPECT_EQ(TextOf(0), "Success!\r\n");
    EXPECT_EQ(TextOf(0x10001), "STB set address  overflow!\r\n");
    EXPECT_EQ(TextOf(40), "Send Packet Error!Please Check serial port device\r\n");
    EXPECT_EQ(TextOf(6), TextOf(17));
    EXPECT_EQ(TextOf(42), "Command Executed\r\n");
}

TEST(ResultMessages, CodesWithoutATextLeaveTheBufferAlone) {
    for (ResultCode code : {41u, 43u, 0xFFFFu, 0x10007u}) {
        char buffer[RESULT_TEXT_BUFFER_SIZE] = "untouched";
        EXPECT_EQ(ResultCodeText(code, buffer), 0) << code;
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST(ResultMessages, ATableOfNoEntriesFindsNothing) {
    char buffer[RESULT_TEXT_BUFFER_SIZE] = "untouched";
    EXPECT_EQ(FindCodeText(0, buffer, ResultMessages, 0), 0);
    EXPECT_EQ(FindCodeText(0, buffer, ResultMessages, -1), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST(ResultMessages, EveryCodeOccursOnceAndInTheStoredOrder) {
    std::set<int> seen;
    for (const auto& entry : ResultMessages) {
        EXPECT_TRUE(seen.insert(entry.code).second) << entry.code;
        EXPECT_LT(std::strlen(entry.text), RESULT_TEXT_SIZE);
    }
    EXPECT_EQ(ResultMessages[39].code, 39);
    EXPECT_EQ(ResultMessages[40].code, 0x10000);
    EXPECT_EQ(ResultMessages[47].code, 40);
    EXPECT_EQ(ResultMessages[48].code, 42);
}

}  // namespace
}  // namespace stb
