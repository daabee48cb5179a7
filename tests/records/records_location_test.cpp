// Where the records go (option, variable, XDG state folder, home), which server they are
// copied to, record UUIDs and the dates a person types.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "records/record_identity.h"
#include "records/records_location.h"
#include "tests/image/image_test_support.h"

namespace stb::test {
namespace {

// Sets or clears an environment variable for the test's length.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) {
            // Copied into a string, because the pointer from getenv may no longer be valid once
            // the variable is changed.
            old_ = old;
            // Needed beside old_, since a variable set to an empty string must be put back as
            // empty and not cleared.
            hadOld_ = true;
        }
        // A null value clears the variable, which is how a case leaves one out.
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive the object, as string literals do.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(RecordsLocation, TheOptionWinsThenTheVariableThenTheStateFolderThenHome) {
    struct Case {
        const char* name;
        const char* option;
        const char* variable;
        const char* state;
        const char* home;
        const char* want;
    };
    // Each row takes away the source that won before it, so the next one in line shows. A state
    // folder that is not an absolute path counts as not set, and with nothing left the path is
    // empty.
    const Case cases[] = {
        {"option", "/tmp/a.sqlite", "/tmp/b.sqlite", "/xdg", "/home/t", "/tmp/a.sqlite"},
        {"variable", "", "/tmp/b.sqlite", "/xdg", "/home/t", "/tmp/b.sqlite"},
        {"state folder", "", nullptr, "/xdg", "/home/t", "/xdg/stbflash/jobs.sqlite"},
        {"home", "", nullptr, nullptr, "/home/t", "/home/t/.local/state/stbflash/jobs.sqlite"},
        {"relative state folder ignored", "", nullptr, "rel", "/home/t",
         "/home/t/.local/state/stbflash/jobs.sqlite"},
        {"nothing known", "", nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The three objects go at the end of each round and put the variables back, so no case
        // sees the values of another.
        ScopedVariable variable(records::RECORDS_FILE_VARIABLE, c.variable);
        ScopedVariable state("XDG_STATE_HOME", c.state);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(records::RecordsFilePath(c.option), c.want) << c.name;
    }
}

TEST(RecordsLocation, TheServerComesFromTheOptionOrTheSettingsBesideTheRecords) {
    TempDir dir;
    const std::string records = dir.File("jobs.sqlite");
    std::string url;
    std::vector<std::string> notes;
    ASSERT_TRUE(records::ServerUrlFor("", records, url, notes).ok());
    EXPECT_EQ(url, "") << "no settings file: no server";

    std::ofstream(dir.File("settings.conf"))
        << "# the shop's server\n\n  records-server =  postgresql://line@db.shop/records  \n";
    ASSERT_TRUE(records::ServerUrlFor("", records, url, notes).ok());
    EXPECT_EQ(url, "postgresql://line@db.shop/records");
    ASSERT_TRUE(records::ServerUrlFor("postgresql://other/db", records, url, notes).ok());
    EXPECT_EQ(url, "postgresql://other/db");
    EXPECT_EQ(notes, std::vector<std::string>{});
}

// A line that sets nothing would leave a station copying nothing all day without a word.
TEST(RecordsLocation, ALineOfTheSettingsThatSetsNothingIsNamedWithTheNearestSetting) {
    TempDir dir;
    const std::string settings = dir.File("settings.conf");
    std::ofstream(settings) << "records_server = postgresql://a@db/records\n"
                            << "colour = green\n"
                            << "records-server postgresql://station:secret@db/records\n";
    std::string url;
    std::vector<std::string> notes;
    ASSERT_TRUE(records::ServerUrlFor("", dir.File("jobs.sqlite"), url, notes).ok());
    EXPECT_EQ(url, "");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "settings file " + settings +
                             ": \"records_server\" is not a setting; did you mean "
                             "\"records-server\"?",
                         "settings file " + settings +
                             ": \"colour\" is not a setting; the only setting is records-server",
                         "settings file " + settings +
                             ": a line without \"=\" sets nothing; write KEY = VALUE",
                     }));
}

// A FIFO opened for reading waits for a writer: the settings file is read only when it is a file.
TEST(RecordsLocation, ASettingsFileThatIsNoFileIsRefusedAtOnceWithTheReason) {
    TempDir dir;
    const std::string settings = dir.File("settings.conf");
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    auto lookup = std::async(std::launch::async, [&] {
        std::string url;
        std::vector<std::string> notes;
        return records::ServerUrlFor("", dir.File("jobs.sqlite"), url, notes);
    });
    if (lookup.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets the waiting open go on, so that the test ends.
        const int writer = open(settings.c_str(), O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "the lookup waits on the FIFO";
        lookup.wait();
        close(writer);
        return;
    }
    const records::RecordsStatus status = lookup.get();
    EXPECT_EQ(status.code, records::RecordsCode::CannotOpen);
    EXPECT_EQ(status.reason, "cannot read the settings file: not a regular file: " + settings);
}

TEST(RecordIdentity, UuidsAreRandomVersionFourInTheirUsualForm) {
    // The third group begins with the version digit 4. The fourth begins with 8, 9, a or b,
    // because its two top bits are fixed as 10 and the next two are free.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int k = 0; k < 200; ++k) {
        const std::string uuid = records::NewRecordUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // The set drops repeats, so 200 entries mean that no two uuids were alike.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RecordIdentity, DatesAreReadInUtcAndNonsenseIsRefused) {
    struct Case {
        const char* text;
        const char* want;  // nullptr: refused
    };
    // Missing parts of the time become zero, but an hour needs its minutes. The day is checked
    // against the real calendar: 29 February passes in 2024, a leap year, and is refused in 2026.
    // Text left over after a good date is refused too.
    const Case cases[] = {
        {"2026-12-18", "2026-12-18T00:00:00.000Z"},
        {"2026-12-18 07:05", "2026-12-18T07:05:00.000Z"},
        {"2026-12-18T07:05:09Z", "2026-12-18T07:05:09.000Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2026-02-29", nullptr},
        {"2026-13-01", nullptr},
        {"2026-12-18T24:00", nullptr},
        {"2026-12-18T07", nullptr},
        {"18.12.2026", nullptr},
        {"2026-12-18 junk", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string utc;
        const bool read = records::ParseUtcDate(c.text, utc);
        EXPECT_EQ(read, c.want != nullptr) << c.text;
        // The second condition guards against a null want when a text that should be refused was
        // read after all.
        if (read && c.want != nullptr) {
            EXPECT_EQ(utc, c.want) << c.text;
        }
    }
    // The zero time point is the start of the Unix epoch. The milliseconds are written with three
    // digits even when they are zero.
    EXPECT_EQ(records::FormatUtc(std::chrono::system_clock::time_point{}),
              "1970-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace stb::test
