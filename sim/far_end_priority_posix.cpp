// On a crowded host a thread of ordinary priority may wait for the processor longer than the
// other end waits for its answer; at a higher one it is woken ahead of the host's other work.
#include "sim/far_end_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace stb::sim {
namespace {

constexpr int FAR_END_NICE = -10;

}  // namespace

void TakeFarEndPriority() {
    // Only this thread: on Linux a thread id names one thread to setpriority. A refusal (no
    // privilege) leaves the thread as it was.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), FAR_END_NICE);
}

}  // namespace stb::sim
