// The state that a front end owns and the job workers read and write: the person's choices, the
// image's chunk table, the receiver's description, the plan and the progress counters. A plain
// struct; the wizard, the command line and the tests each own one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/chunk_table.h"
#include "image/image_acceptance.h"
#include "image/image_catalogue.h"
#include "image/upgrade_plan.h"
#include "job/dump_output.h"
#include "job/job_events.h"
#include "link/serial_port.h"
#include "protocol/stb_info.h"

namespace stb {

// What the person chose for the job: image, type, port, mode, dump file, read-back.
struct JobChoices {
    ImageChoice image;  // filePath, snText, the Upgrade Type list, typeIndex, selectedIndex ...
    std::int32_t portIndex = 0;  // item of the port list; the port number opened is this + 1
    std::string portDevice;      // a device path given directly; used instead of portIndex
    std::int32_t baudRate = static_cast<std::int32_t>(JOB_BAUD_RATE);
    JobKind mode = JobKind::Upgrade;  // Upgrade or Dump Flash
    DumpOutput dumpOutput;            // prepared by PrepareDumpOutput
    bool readBack = false;            // after the burn, the written flash is read back and compared
    // When set, an upgrade takes its image from the catalogue once the receiver has reported,
    // with the Upgrade Type of this text, and image is filled then.
    std::shared_ptr<const ImageCatalogue> catalogue;
    std::string catalogueType;
};

struct JobState {
    JobChoices choices;
    bool writeBootLoader = false;   // "allcode + bootloader": the whole file from address 0
    std::uint64_t currentSpan = 0;  // span of the chunk transfer under way
    std::uint64_t doneBytes = 0;    // bytes of the plan's steps finished in this download
    // Of those, the bytes that travel on the line (the transfers'; a move sends none), and
    // what the whole download sends so.
    std::uint64_t sentBytes = 0;
    std::uint64_t lineTotal = 0;
    ChunkTable chunkTable;
    UpgradePlan plan;   // with burnTotal and downloadTotal
    StbInfo stbInfo{};  // the receiver's report before the upgrade
    // The job's one copy of the image, read and checked when the job starts; nothing else of
    // the file is read or sent.
    std::vector<std::uint8_t> imageBytes;
    // The burn reported its end before its reports reached the total, and no true end came
    // while the job listened: the receiver may still be burning, and its report is waited for.
    bool burnEndedEarly = false;
    // A chunk transfer of the plan has begun. Written by the worker,
    // read by Cancel on the user-interface thread.
    std::atomic<bool> transferStarted{false};
};

}  // namespace stb
