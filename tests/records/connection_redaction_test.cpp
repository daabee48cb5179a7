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
        // Keys as the client library reads them: percent-decoded in a URL.
        {"postgresql://line@db.shop/records?pass%77ord=s3cret",
         "postgresql://line@db.shop/records?pass%77ord=***"},
        {"postgresql://line@db.shop/records?%70%61%73%73%77%6F%72%64=s3cret&sslmode=require",
         "postgresql://line@db.shop/records?%70%61%73%73%77%6F%72%64=***&sslmode=require"},
        // A bare value goes on past a space its backslash keeps.
        {"host=db.shop password=s3\\ cret dbname=records",
         "host=db.shop password=*** dbname=records"},
        {"password=s3cret", "password=***"},
        {"\tpassword\t=\ts3cret", "\tpassword\t=\t***"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(records::RedactConnection(c.connection), c.want) << c.connection;
    }
}

TEST(ConnectionRedaction, WhatIsShownHoldsNoPasswordTheLibraryWouldRead) {
    // Forms the masking by spelling cannot follow are shown as the parsed parameters.
    const char* const connections[] = {
        "postgresql://line:p%40ss@db.shop/records?password=s%33cret",
        "postgresql://line@db.shop/records?pass%77ord=s3cret&password=other",
        "host=db.shop password='s3 cret' password=again",
    };
    for (const char* connection : connections) {
        const std::string shown = records::RedactConnection(connection);
        for (const char* secret : {"s3cret", "s%33cret", "p%40ss", "s3 cret", "again", "other"}) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << connection << " -> " << shown;
        }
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
