// The receiver's half of the opening exchange, shared by both generations: command lines whose
// characters are echoed one by one, and the "comtest N" line, after which the next N bytes are
// the banner, answered with the banner itself (echo generation) or its bitwise complement
// (packet generation).
#pragma once

#include <string>

#include "common/protocol_generation.h"
#include "sim/sim_line.h"

namespace stb::sim {

// The generation the simulated receiver plays: Echo or Packet, never None.
using Generation = ProtocolGeneration;

// Reads one line up to and including '\r', echoing every character; the text excludes the '\r'.
// False when the simulator is asked to stop.
bool ReadEchoedLine(SimLine& line, std::string& text);

// When text ends in a "comtest N" line (stale bytes may precede it): reads the N banner bytes,
// answers them and returns true. On return, started tells whether they were the protocol banner,
// which opens a session.
bool AnswerComtest(SimLine& line, const std::string& text, Generation generation, bool& started);

// In the packet generation's frame hunt: first was a 'c' outside any frame. Reads on while the
// bytes spell "comtest N\r" (echoing them) and answers as AnswerComtest. When they do not, the
// byte that broke the match is put back for the hunt and the result is false.
bool TryComtestInFrameHunt(SimLine& line, std::uint8_t first, bool& started);

}  // namespace stb::sim
