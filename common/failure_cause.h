// What a message that ends a job or a choice is about, told by the code that refuses or fails and
// carried on the message. Whoever counts failures by their cause (job/failure_class.h) reads this
// tag, never the message's words, so that a text can be reworded without moving its failure to
// another class. A new cause is one more value here and one more case where the classes are
// decided; the build's switch warnings point at it.
#pragma once

#include <cstdint>

namespace stb {

enum class FailureCause : std::uint8_t {
    None,              // no cause of its own: a warning, a question's lead, a check's sentence
    UnreadableImage,   // the image file cannot be opened or read
    DamagedImage,      // the image file is no whole image: its length, chain or CRCs
    ChunkListDiffers,  // the receiver's chunks take no single chunk: their count, its damage
                       // flag, a damaged table in its report
    OlderBootLoader,   // the image needs a newer boot loader than the receiver's
    OtherReceiver,     // the image is not made for the receiver: texts, flash size, a place
    ChainCut,          // after the burn the receiver lists fewer chunks than it was left
    OutputFileFailed,  // a dump's output cannot be created or written
    NoMemory,          // a job had no memory for its buffers, or a stage threw
};

}  // namespace stb
