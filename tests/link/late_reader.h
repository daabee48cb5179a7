// A reader woken late, as on a loaded host: it runs in a child process that is stopped while it
// waits and the far end sends in its time, and let go only after its time-out has passed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <thread>

namespace stb::test {

// True when reader, run so, returned true. farEnd sends while the reader is stopped; stoppedMs
// must be well past the reader's time-out.
inline bool SucceedsWhenWokenLate(const std::function<bool()>& reader,
                                  const std::function<void()>& farEnd, std::uint32_t stoppedMs) {
    int started[2];
    if (::pipe(started) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        const char mark = 'r';
        (void)!::write(started[1], &mark, 1);
        ::_exit(reader() ? 0 : 1);
    }
    char mark = 0;
    const bool running = ::read(started[0], &mark, 1) == 1;
    ::close(started[0]);
    ::close(started[1]);
    // Into its wait: the far end's bytes are to land while it waits, not before.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    const bool stopped =
        running && ::kill(child, SIGSTOP) == 0 && ::waitpid(child, &status, WUNTRACED) == child;
    if (stopped) {
        farEnd();
        std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs));
    }
    ::kill(child, SIGCONT);
    const bool ended = ::waitpid(child, &status, 0) == child;
    return stopped && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace stb::test
