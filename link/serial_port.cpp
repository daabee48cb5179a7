// The plain Serial... functions over the one port object; platform-free. The echoed write of the
// older boot loader lives here too, since it is only writes and timed reads.
#include "link/serial_port.h"

#include "link/port_list.h"

namespace stb {

CSerialPort g_serialPort;

bool CSerialPort::Open(int portNumber, std::uint32_t baud, int parity, int stopBits) {
    const std::string device = DeviceForPortNumber(portNumber);
    if (device.empty()) {
        Close();
        lastOpenError_ = "no serial port number " + std::to_string(portNumber);
        return false;
    }
    return OpenDevice(device, baud, parity, stopBits);
}

bool CSerialPort::Purge() {
    return PurgeInput() || PurgeOutput();
}

const std::string& CSerialPort::LastOpenError() const {
    return lastOpenError_;
}

ResultCode SerialOpen(int portNumber, std::uint32_t baud, int parity, int stopBits) {
    return g_serialPort.Open(portNumber, baud, parity, stopBits) ? RC_SUCCESS
                                                                 : RC_CANNOT_CONNECT_PORT;
}

ResultCode SerialOpenDevice(const std::string& device, std::uint32_t baud, int parity,
                            int stopBits) {
    return g_serialPort.OpenDevice(device, baud, parity, stopBits) ? RC_SUCCESS
                                                                   : RC_CANNOT_CONNECT_PORT;
}

ResultCode SerialClose() {
    g_serialPort.Close();
    return RC_SUCCESS;
}

int SerialRead(std::uint8_t* buffer, int count) {
    return g_serialPort.Read(buffer, count);
}

int SerialReadExact(std::uint8_t* buffer, int count, std::uint32_t timeoutMs) {
    return g_serialPort.ReadExact(buffer, count, timeoutMs) ? 0 : 1;
}

bool SerialWaitForInput(std::uint32_t timeoutMs) {
    return g_serialPort.WaitForInput(timeoutMs);
}

int SerialWrite(const std::uint8_t* buffer, int count) {
    return g_serialPort.Write(buffer, count);
}

int SerialWriteByte(int value) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
    return g_serialPort.Write(&byte, 1);
}

ResultCode SerialWriteEchoed(const std::uint8_t* bytes, int count, std::uint32_t timeoutMs) {
    for (int i = 0; i < count; ++i) {
        if (SerialWrite(&bytes[i], 1) == 0) {
            return RC_SEND_DATA_ERROR;
        }
        std::uint8_t echo = 0;
        if (SerialReadExact(&echo, 1, timeoutMs) != 0) {
            return RC_READ_DATA_ERROR;
        }
        if (echo != bytes[i]) {
            return RC_ECHO_MISMATCH;
        }
    }
    return RC_SUCCESS;
}

int SerialPurge() {
    return g_serialPort.Purge() ? 0 : 1;
}

int SerialPurgeOutput() {
    return g_serialPort.PurgeOutput() ? 0 : 1;
}

bool SerialLineDown() {
    return g_serialPort.LineDown();
}

}  // namespace stb
