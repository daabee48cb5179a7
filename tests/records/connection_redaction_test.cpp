// Passwords and the other secrets masked in every form of connection text, and in messages that
// repeat them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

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
        // The key of a client key's passphrase, in each spelling: the library's own and ones it
        // refuses, which are shown masked all the same.
        {"postgresql://line@db.shop/records?sslpassword=k3y&sslmode=require",
         "postgresql://line@db.shop/records?sslpassword=***&sslmode=require"},
        {"postgresql://line@db.shop/records?ssl%70assword=k3y",
         "postgresql://line@db.shop/records?ssl%70assword=***"},
        {"postgresql://line@db.shop/records?SslPassword=k3y",
         "postgresql://line@db.shop/records?SslPassword=***"},
        {"postgresql://line@db.shop/records?%53SLPASSWORD=k3y",
         "postgresql://line@db.shop/records?%53SLPASSWORD=***"},
        {"host=db.shop sslpassword='k 3y' sslkey=/etc/line.key",
         "host=db.shop sslpassword=*** sslkey=/etc/line.key"},
        {"host=db.shop SSLPASSWORD=k3y", "host=db.shop SSLPASSWORD=***"},
        {"postgresql://line@db.shop/records?PASSWORD=s3cret&sslmode=require",
         "postgresql://line@db.shop/records?PASSWORD=***&sslmode=require"},
        {"postgresql://line@db.shop/records?Pass%57ord=s3cret",
         "postgresql://line@db.shop/records?Pass%57ord=***"},
        {"host=db.shop PASSWORD=s3cret", "host=db.shop PASSWORD=***"},
        {"host=db.shop Password = 's3 cret'", "host=db.shop Password = ***"},
        // A secret of newer library versions, which this one refuses.
        {"postgresql://line@db.shop/records?oauth_client_secret=s3cret",
         "postgresql://line@db.shop/records?oauth_client_secret=***"},
        // A path to the passwords is no secret.
        {"host=db.shop passfile=/home/line/.pgpass", "host=db.shop passfile=/home/line/.pgpass"},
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
        "postgresql://line@db.shop/records?ssl%70assword=s3cret&sslpassword=other",
        "host=db.shop sslpassword='s3 cret' sslpassword=again",
    };
    for (const char* connection : connections) {
        const std::string shown = records::RedactConnection(connection);
        for (const char* secret : {"s3cret", "s%33cret", "p%40ss", "s3 cret", "again", "other"}) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << connection << " -> " << shown;
        }
    }
}

// The parameters the library hides in its own connection dialogs.
std::vector<std::string> LibraryHiddenKeywords() {
    std::vector<std::string> hidden;
    PQconninfoOption* options = PQconninfoParse("", nullptr);
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (option->dispchar != nullptr && option->dispchar[0] == '*') {
            hidden.emplace_back(option->keyword);
        }
    }
    PQconninfoFree(options);
    return hidden;
}

TEST(ConnectionRedaction, EveryParameterTheLibraryHidesIsMaskedInBothForms) {
    const std::vector<std::string> hidden = LibraryHiddenKeywords();
    ASSERT_FALSE(hidden.empty());
    for (const std::string& keyword : hidden) {
        for (const std::string& connection :
             {"host=db.shop " + keyword + "=s3cret dbname=records",
              "postgresql://line@db.shop/records?" + keyword + "=s3cret&sslmode=require"}) {
            const std::string shown = records::RedactConnection(connection);
            EXPECT_EQ(shown.find("s3cret"), std::string::npos) << connection << " -> " << shown;
            EXPECT_NE(shown.find(keyword + "=***"), std::string::npos) << shown;
        }
    }
}

TEST(ConnectionRedaction, AMessageLosesTheConnectionsPasswordWhereverItAppears) {
    const std::string url = "postgresql://line:Zq9-secret@db.shop/records";
    const std::string message = "could not reach " + url + " (password Zq9-secret rejected)";
    const std::string scrubbed = records::ScrubSecrets(message, url);
    EXPECT_EQ(scrubbed.find("Zq9-secret"), std::string::npos) << scrubbed;
    EXPECT_NE(scrubbed.find("postgresql://line:***@db.shop/records"), std::string::npos)
        << scrubbed;

    const std::string keyed = "host=db.shop sslpassword=Kq4-passphrase dbname=records";
    const std::string told =
        records::ScrubSecrets("could not decrypt the key with Kq4-passphrase", keyed);
    EXPECT_EQ(told.find("Kq4-passphrase"), std::string::npos) << told;
}

}  // namespace
}  // namespace stb::test
