// What the wizard's own lines on the job pages say beside the pages' fixed texts: the wait for a
// receiver that has not answered yet, where a finished dump went, and which check a success
// rests on.
#pragma once

#include <cstdint>
#include <string>

#include "job/success_basis.h"

namespace stb {

// Whether the handshake has waited long enough for its wait to be worth a line: a receiver
// that is on answers at its first tries.
bool WaitWorthTelling(int triesLeft);
// "Waiting for the receiver — switch it on now (27 s)": the handshake's time left for its tries.
std::string WaitingForReceiverText(int triesLeft);

// The longest file name the dump's line shows whole; a longer one keeps its start and its end.
inline constexpr std::size_t DUMP_NAME_MAX_CHARS = 20;
// "Saved as dump.abs, 2.0 MiB": the output file's name (without its folder) and size.
std::string DumpSavedText(const std::string& path, std::uint64_t bytes);

// "Success rests on: read back byte for byte"; empty when no check ran.
std::string SuccessBasisText(const SuccessBasis& basis);

}  // namespace stb
