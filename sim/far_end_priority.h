// The far end of a line (a simulated receiver, or a test's script in the place of a receiver or
// a host) stands for hardware of its own, which answers in its own time however busy the host
// is. The thread that plays it asks for the processor ahead of the host's other work.
#pragma once

namespace stb::sim {

// Raises the calling thread's scheduling priority where the system allows it; elsewhere the
// thread runs on as it was.
void TakeFarEndPriority();

}  // namespace stb::sim
