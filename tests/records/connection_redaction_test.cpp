// Passwords masked in every form of connection text, and in messages that repeat them.
#include <gtest/gtest.h>

#include "records/connection_redaction.h"

namespace stb::test {
namespace {

TEST(ConnectionRedaction, EveryFormOfPasswordIsMaskedAndTheRestKept) {
    struct Case {
        const char* connection;
        const char* want;
    };
    const Case cases[] = {
        {"postgresql://line:s3cret@db.shop:5432/records",
         "postgresql://line:***@db.shop:5432/records"},
        {"postgres://line:p%40ss@db.shop/records", "postgres://line:***@db.shop/records"},
        {"postgresql://line@db.shop/records", "postgresql://line@db.shop/records"},
        {"postgresql://db.shop/records?user=line&password=s3cret&sslmode=require",
         "postgresql://db.shop/records?user=line&password=***&sslmode=require"},
        {"postgresql://a:b@db.shop/records?password=c",
         "postgresql://a:***@db.shop/records?password=***"},
        {"host=db.shop user=line password=s3cret dbname=records",
         "host=db.shop user=line password=*** dbname=records"},
        {"host=db.shop password = 'it\\'s hard' dbname=records",
         "host=db.shop password = *** dbname=records"},
        {"host=db.shop passwordless=1", "host=db.shop passwordless=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(records::RedactConnection(c.connection), c.want) << c.connection;
    }
}

TEST(ConnectionRedaction, AMessageLosesTheConnectionsPasswordWhereverItAppears) {
    const std::string url = "postgresql://line:Zq9-secret@db.shop/records";
    const std::string message = "could not reach " + url + " (password Zq9-secret rejected)";
    const std::string scrubbed = records::ScrubPassword(message, url);
    EXPECT_EQ(scrubbed.find("Zq9-secret"), std::string::npos) << scrubbed;
    EXPECT_NE(scrubbed.find("postgresql://line:***@db.shop/records"), std::string::npos)
        << scrubbed;
}

}  // namespace
}  // namespace stb::test
