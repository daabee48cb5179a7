// Opens the chosen port (a device path, or a port number through the port list) with the fixed
// line settings and runs the handshake.
#include "job/connect_stage.h"

#include "job/job_messages.h"
#include "protocol/handshake.h"

namespace stb {
namespace {

bool OpenChosenPort(SerialPort& port, const JobChoices& page) {
    const auto baud = static_cast<std::uint32_t>(page.baudRate);
    if (!page.portDevice.empty()) {
        return port.OpenDevice(page.portDevice, baud, JOB_PARITY, JOB_STOP_BITS);
    }
    return port.Open(page.portIndex + 1, baud, JOB_PARITY, JOB_STOP_BITS);
}

}  // namespace

Outcome OpenPortStage(const JobContext& job) {
    if (!OpenChosenPort(job.session.port(), job.state.choices)) {
        job.events.ShowMessage({MessageOwner::Sheet, TEXT_CANNOT_OPEN_PORT, CAPTION_ERROR,
                                MessageIcon::None, job.session.port().LastOpenError()});
        return Outcome::Failure(RC_CANNOT_CONNECT_PORT);
    }
    return Outcome::Success();
}

Outcome ConnectStage(const JobContext& job) {
    ProtocolGeneration version = ProtocolGeneration::None;
    // The handshake tells how many tries it has made; the job tells how many remain.
    const ProgressCallback tries = [&job](int triesMade) {
        job.events.WaitingForReceiver(HANDSHAKE_TRIES - triesMade);
    };
    const ResultCode rc = StbHandshake(job.session, version, tries, job.control.MakeCancelCheck());
    if (rc == RC_SUCCESS) {
        job.session.SetProtocol(version);
    }
    return Outcome::Of(rc);
}

}  // namespace stb
