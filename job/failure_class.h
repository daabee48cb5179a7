// Why a job failed, as one class per kind of cause, each with its own remedy: decided once from
// a job's facts for every face. The words stay each face's own (the command line speaks of its
// options, the wizard of its controls).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "job/job_facts.h"

namespace stb {

enum class FailureClass {
    Cancelled,            // the person or a signal stopped it
    AnsweredNo,           // the block-list question was answered No
    PortNotOpened,        // the serial port did not open
    NoAnswer,             // the handshake had no answer within its tries
    BadAnswer,            // the handshake had answers, but no proper one
    LineFailed,           // a stage on the line failed: a receiver pulled, a line that dropped
    BurnFailed,           // the receiver's burn failed
    CheckUnanswered,      // the check after the burn, or a verify, got no usable answer
    FlashKeptOtherBytes,  // the check after the burn found other bytes: worn flash
    ChainCut,             // the check after the burn found the receiver's chain cut short
    ReceiverDiffers,      // a verify found other data than the image's
    WrongDumpLength,      // the receiver announced a dump length it cannot have
    ChunkListDiffers,     // the receiver's chunk list does not take this single chunk
    OlderBootLoader,      // the image needs a newer boot loader than the receiver's
    OtherReceiver,        // the image's texts are not the receiver's (other hardware, loader)
    DamagedImage,         // the image file is not a whole image
    UnreadableImage,      // the image file cannot be opened or read
    OutputFileFailed,     // a dump's output cannot be written
    NoMemory,             // no memory for the dump
};

// Every class, in the order above, for tables that must cover them all.
inline constexpr FailureClass ALL_FAILURE_CLASSES[] = {
    FailureClass::Cancelled,
    FailureClass::AnsweredNo,
    FailureClass::PortNotOpened,
    FailureClass::NoAnswer,
    FailureClass::BadAnswer,
    FailureClass::LineFailed,
    FailureClass::BurnFailed,
    FailureClass::CheckUnanswered,
    FailureClass::FlashKeptOtherBytes,
    FailureClass::ChainCut,
    FailureClass::ReceiverDiffers,
    FailureClass::WrongDumpLength,
    FailureClass::ChunkListDiffers,
    FailureClass::OlderBootLoader,
    FailureClass::OtherReceiver,
    FailureClass::DamagedImage,
    FailureClass::UnreadableImage,
    FailureClass::OutputFileFailed,
    FailureClass::NoMemory,
};

// One entry of a face's table of words per class.
struct FailureWords {
    FailureClass failure;
    const char* words;
};

// The words a table has for failure; empty where it has none.
template <std::size_t N>
std::string WordsFor(const FailureWords (&table)[N], FailureClass failure) {
    for (const FailureWords& entry : table) {
        if (entry.failure == failure) {
            return entry.words;
        }
    }
    return "";
}

// The class of a failed job; nothing for one that succeeded.
std::optional<FailureClass> FailureOf(const JobFacts& facts);

// The class of an image file's refusal by its message (it cannot be opened or read, or it is no
// whole image); nothing for any other message.
std::optional<FailureClass> ImageRefusalClass(const std::string& text);

// Whether the job was refused by its checks or the person before any image data went out, so
// that nothing of the receiver's flash was touched.
bool RefusedBeforeSending(const JobFacts& facts);

}  // namespace stb
