// A Windows window program under Wine, worked on the test's orders: the program reads one order
// a line and answers each with one line (see station_window_driver.cpp). Its windows open on the
// prefix's X server (see wine_prefix.sh).
#pragma once

#include <sys/types.h>

#include <string>

namespace stb::test {

class WineWindowDriver {
  public:
    // Starts program in the tests' prefix and waits for it to say it is ready; its standard
    // error goes to errPath.
    WineWindowDriver(const std::string& program, const std::string& errPath);
    // Closes the window (quit) and waits for the program; kills it if it will not end.
    ~WineWindowDriver();
    WineWindowDriver(const WineWindowDriver&) = delete;
    WineWindowDriver& operator=(const WineWindowDriver&) = delete;

    bool ready() const { return ready_; }
    // The answer to order, or "no answer" when none came within timeoutMs.
    std::string Order(const std::string& order, int timeoutMs = ORDER_WAIT_MS);

    static constexpr int ORDER_WAIT_MS = 30000;  // an order that waits brings its own

  private:
    std::string ReadLine(int timeoutMs);

    pid_t pid_ = -1;
    int toProgram_ = -1;
    int fromProgram_ = -1;
    std::string pending_;  // read but not yet answered
    bool ready_ = false;
};

}  // namespace stb::test
