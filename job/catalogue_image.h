// An upgrade of a catalogue takes its image once the receiver has reported: the one image of the
// catalogue that is for that receiver, read and checked as a chosen file is, into the job's state
// as if it had been chosen. A bay calls the same after its receiver's report.
#pragma once

#include "job/job_context.h"

namespace stb {

// Chooses, accepts and loads the image for the receiver in job.state.stbInfo and tells which it
// took; a refusal, with its message and before any image data is sent, when no image is for the
// receiver or the chosen file is no longer the one the catalogue read.
Outcome TakeCatalogueImage(const JobContext& job);

}  // namespace stb
