// link_driver: the host side of a bulk transfer with nothing but the command layer, for
// line_bench: handshake, then one download of a whole file to address 0 or one dump of the
// whole flash. No job, no burn, no file checks, so its figures are the link's and the
// protocol's own cost per block.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "link/serial_port.h"
#include "protocol/handshake.h"
#include "protocol/stb_commands.h"

namespace {

constexpr std::uint32_t DUMP_CAPACITY_BYTES = 0x400000;  // the largest flash the system knows

int Fail(const std::string& what, stb::ResultCode rc) {
    std::cerr << "link_driver: " << what << " gave " << rc << "\n";
    return 1;
}

int Download(stb::ReceiverSession& session, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    if (!in.is_open() || data.empty()) {
        std::cerr << "link_driver: cannot read " << path << "\n";
        return 1;
    }
    if (const stb::ResultCode rc = stb::StbSetAddress(session, 0); rc != stb::RC_SUCCESS) {
        return Fail("address", rc);
    }
    const stb::ResultCode rc = stb::StbDownload(
        session, data.data(), static_cast<std::uint32_t>(data.size()), [](int) {},
        [] { return 0; });
    return rc == stb::RC_SUCCESS ? 0 : Fail("download", rc);
}

int Dump(stb::ReceiverSession& session, const std::string& path) {
    std::vector<std::uint8_t> buffer(DUMP_CAPACITY_BYTES);
    std::int32_t length = 0;
    const stb::ResultCode rc = stb::StbDump(
        session, buffer.data(), DUMP_CAPACITY_BYTES, length, [](int) {}, [] { return 0; }, 0, 0);
    if (rc != stb::RC_SUCCESS) {
        return Fail("dump", rc);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer.data()), length);
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string port;
    std::string downloadFile;
    std::string dumpFile;
    CLI::App app{"Handshake, then one download or one dump through the command layer."};
    app.add_option("--port", port, "Serial device")->required();
    auto* download = app.add_option("--download", downloadFile, "File to send to address 0");
    app.add_option("--dump", dumpFile, "File to dump the whole flash into")->excludes(download);
    CLI11_PARSE(app, argc, argv);
    if (downloadFile.empty() == dumpFile.empty()) {
        std::cerr << "link_driver: give --download or --dump\n";
        return 2;
    }

    stb::BuildCrc32Table();
    stb::ReceiverSession session;
    if (!session.port().OpenDevice(port, stb::JOB_BAUD_RATE, stb::JOB_PARITY, stb::JOB_STOP_BITS)) {
        std::cerr << "link_driver: " << session.port().LastOpenError() << "\n";
        return 1;
    }
    stb::ProtocolGeneration version = stb::ProtocolGeneration::None;
    if (const stb::ResultCode rc = stb::StbHandshake(session, version, {}, [] { return 0; });
        rc != stb::RC_SUCCESS) {
        return Fail("handshake", rc);
    }
    session.SetProtocol(version);
    return downloadFile.empty() ? Dump(session, dumpFile) : Download(session, downloadFile);
}
