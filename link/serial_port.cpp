// The port's platform-free half: opening by port number and the purge of both queues. The
// echoed write of the older boot loader lives here too, since it is only writes and timed reads.
#include "link/serial_port.h"

#include "link/port_list.h"

namespace stb {

bool SerialPort::Open(int portNumber, std::uint32_t baud, Parity parity, int stopBits) {
    const std::string device = DeviceForPortNumber(portNumber);
    if (device.empty()) {
        Close();
        lastOpenError_ = "no serial port number " + std::to_string(portNumber);
        return false;
    }
    return OpenDevice(device, baud, parity, stopBits);
}

bool SerialPort::Purge() {
    return PurgeInput() || PurgeOutput();
}

const std::string& SerialPort::LastOpenError() const {
    return lastOpenError_;
}

int WriteByte(SerialPort& port, int value) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
    return port.Write(&byte, 1);
}

ResultCode WriteEchoed(SerialPort& port, const std::uint8_t* bytes, int count,
                       std::uint32_t timeoutMs) {
    for (int i = 0; i < count; ++i) {
        if (port.Write(&bytes[i], 1) == 0) {
            return RC_SEND_DATA_ERROR;
        }
        std::uint8_t echo = 0;
        if (!port.ReadExact(&echo, 1, timeoutMs)) {
            return RC_READ_DATA_ERROR;
        }
        if (echo != bytes[i]) {
            return RC_ECHO_MISMATCH;
        }
    }
    return RC_SUCCESS;
}

}  // namespace stb
