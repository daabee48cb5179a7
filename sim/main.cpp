// stbsim: a simulated receiver on a pseudo-terminal, for rehearsing an upgrade without hardware
// and for tests and benchmarks. Prints the device path as its first line of output and serves
// until SIGINT or SIGTERM (or, with --once, until the host reboots it); SIGUSR1 switches the next
// box of a bench on (--next-box).
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "link/port_list.h"
#include "link/simulator_registry.h"
#include "sim/stb_sim.h"

namespace {

// Turns the command line into SimOptions, opens the simulator and then only waits, while the
// simulator serves the line. Arguments are checked before anything is opened, so a usage error
// leaves no device behind. The signals are blocked before the simulator object exists, the device
// path is printed after Open succeeds, and serving starts once the registration has been tried.
// The main thread then loops until the simulator has finished or a stop signal comes, and both
// ways lead through Stop.
constexpr long SIGNAL_POLL_NS = 200'000'000;  // how often the program looks whether Run() ended
constexpr std::uint32_t MIB = 1024 * 1024;
constexpr int USAGE_EXIT = 2;  // the arguments could not be understood

// The process id keeps simulators running side by side from claiming the same link, as in
// "stbsim-echo-4711".
std::string DefaultLinkPath(stb::sim::Generation generation) {
    return stb::SimulatorLinkFolder() + "/stbsim-" +
           (generation == stb::sim::Generation::Packet ? "packet-" : "echo-") +
           std::to_string(getpid());
}

}  // namespace

int main(int argc, char** argv) {
    stb::sim::SimOptions options;
    // Kept as text while parsing, because the settings have a syntax of their own that
    // ParseFaultSettings reads afterwards.
    std::string faults;
    std::uint32_t flashMib = 2;
    bool noLink = false;
    // These two go into optional settings only when given, so they cannot be bound to the options
    // directly.
    std::uint32_t dumpLength = 0;
    std::uint32_t nextBoxMs = 0;

    CLI::App app{"Simulated receiver boot loader of either generation on a pseudo-terminal."};
    std::string protocol = "packet";
    std::string burnEnd = "status3";
    app.add_option("--protocol", protocol, "Boot-loader generation: packet or echo")
        ->check(CLI::IsMember({"packet", "echo"}))
        ->capture_default_str();
    app.add_option("--flash", options.flashFile,
                   "Initial flash content (2 or 4 MiB); default: a generated factory flash")
        ->check(CLI::ExistingFile);
    app.add_option("--flash-mib", flashMib, "Size of the generated factory flash")
        ->check(CLI::IsMember({2u, 4u}));
    app.add_option("--loader-text", options.factory.loaderText,
                   "Boot-loader version text of the generated flash")
        ->capture_default_str();
    app.add_option("--hardware-text", options.factory.hardwareText,
                   "Hardware text of the generated flash's serial-number chunk")
        ->capture_default_str();
    app.add_option("--flash-id", options.flashId,
                   "Flash id in the chunk report (default 5 for 2 MiB, 17 for 4 MiB)")
        ->check(CLI::Range(0, 255));
    app.add_flag("--damaged", options.damaged, "Report damaged slave data");
    app.add_option("--save", options.saveFile, "Write the flash here after every burn and at exit");
    app.add_option("--link", options.linkPath,
                   "Symlink to the device (default: one in " + stb::SimulatorLinkFolder() + ")");
    app.add_flag("--no-link", noLink, "Create no symlink");
    app.add_option("--pace", options.paceBaud,
                   "Deliver bytes both ways at this baud, 11 bits a byte (default: unpaced)");
    app.add_option("--faults", faults,
                   std::string("Seeded line faults.\n") + stb::sim::FAULT_SETTINGS_SYNTAX);
    app.add_option("--trace", options.traceFile,
                   "Trace file: '<ms> RX|TX <hex>', '<ms> CMD <text>', '<ms> FAULT|NOTE <text>'");
    app.add_flag("--once", options.once, "End after the host's \"reboot\"");
    app.add_option("--burn-rate", options.burnRateKiBps, "Burn speed in KiB/s; 0: instant")
        ->capture_default_str();
    app.add_option("--end", burnEnd, "How a packet burn ends: status3 or F")
        ->check(CLI::IsMember({"status3", "F"}))
        ->capture_default_str();
    app.add_option("--ram-size", options.ramSize,
                   "Largest layout the receiver assembles, in bytes (default: the flash size)");
    app.add_option("--next-box", nextBoxMs,
                   "A bench of boxes: after \"reboot\" the box runs its firmware and answers\n"
                   "no handshake; MS milliseconds later (0: never by itself), or at once on\n"
                   "SIGUSR1, the next box is switched on, with the flash a box starts with\n"
                   "(--flash FILE or the generated one)")
        ->option_text("MS");
    app.add_option("--bad-cell", options.flashFaults.badCells,
                   "A worn flash byte at OFFSET (repeatable; 0x... for hex): after every burn\n"
                   "over it, it reads back with one bit flipped while the burn reports success")
        ->option_text("OFFSET");
    app.add_flag("--bad-report", options.flashFaults.wrongReportAfterBurn,
                 "After a burn, the chunk report lists the first chunk burnt with a wrong\n"
                 "CRC (the flash itself is right)");
    app.add_flag("--burn-writes-nothing", options.flashFaults.burnWritesNothing,
                 "Every burn reports success and leaves the flash as it was");
    app.add_option("--dump-length", dumpLength,
                   "Every dump announces this length instead of its own (a damaged length),\n"
                   "in both generations; the blocks sent stay those of the real range")
        ->option_text("BYTES");
    app.add_flag("--false-burn-end", options.falseBurnEnd,
                 "Echo generation: the first burn report's 'B' reaches the host as 'F';\n"
                 "the burn goes on for its full time");
    // parse() throws for --help as well. app.exit() prints the help or the error text and returns
    // the library's own code, of which only zero is kept.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help is one too, with exit code 0; every other is a usage error, exit 2 as elsewhere.
        return app.exit(error) == 0 ? 0 : USAGE_EXIT;
    }
    // The count, not the value, decides: "--dump-length 0" announces a length of 0, while leaving
    // the option out keeps the true length.
    if (app.count("--dump-length") > 0) {
        options.announcedDumpLength = dumpLength;
    }
    // A given 0 must stay apart from an absent option too, since 0 still asks for a bench, one
    // whose next box waits for SIGUSR1.
    if (app.count("--next-box") > 0) {
        options.nextBoxAfterMs = nextBoxMs;
    }

    if (!faults.empty()) {
        std::string error;
        if (!stb::sim::ParseFaultSettings(faults, options.faults, error)) {
            std::cerr << "stbsim: --faults: " << error << "\n";
            return USAGE_EXIT;
        }
    }
    // The IsMember checks above let only the listed words through, so one comparison settles each
    // choice.
    options.protocol =
        protocol == "echo" ? stb::sim::Generation::Echo : stb::sim::Generation::Packet;
    options.burnEnd = burnEnd == "F" ? stb::sim::BurnEnd::F : stb::sim::BurnEnd::Status3;
    // 4 MiB gives 4 * 1048576 = 4194304, well inside 32 bits.
    options.factory.size = flashMib * MIB;
    // --no-link wins even when --link names a path; the default path is made up only when neither
    // was given.
    if (noLink) {
        options.linkPath.clear();
    } else if (options.linkPath.empty()) {
        options.linkPath = DefaultLinkPath(options.protocol);
    }

    // Signals are taken by sigtimedwait below, never by a handler inside the serving thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // Threads started later inherit this mask. Without it, a signal could reach one of them and
    // end the process by its default action, and sigtimedwait needs the signals blocked to collect
    // them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    stb::sim::StbSim sim(options);
    if (const std::string error = sim.Open(); !error.empty()) {
        std::cerr << "stbsim: " << error << "\n";
        return 1;
    }
    // endl flushes, so a script reading through a pipe gets the path at once. Messages go to cerr,
    // which leaves the path alone on this program's standard output.
    std::cout << sim.devicePath() << std::endl;
    if (!options.linkPath.empty()) {
        std::cerr << "stbsim: link " << options.linkPath << "\n";
    }
    // So that port lists find this receiver whatever its link is called.
    const stb::SimulatorRegistration registration(sim.devicePath(), options.linkPath, protocol);
    // Not fatal: the device can still be opened by its path. The registration object lives until
    // main returns, so it outlasts the serving loop.
    if (!registration.error().empty()) {
        std::cerr << "stbsim: not listed among the ports: " << registration.error() << "\n";
    }
    sim.Start();
    const timespec poll{0, SIGNAL_POLL_NS};
    while (!sim.finished()) {
        // Waits up to 200 ms and returns -1 on a timeout. Neither branch below matches then, and
        // the loop looks at finished() again, so an end is noticed within about 200 ms.
        const int signal = sigtimedwait(&signals, nullptr, &poll);
        // The only signal that keeps the loop going; SIGINT and SIGTERM fall to the branch that
        // leaves it.
        if (signal == SIGUSR1) {
            sim.SwitchNextBoxOn();
        } else if (signal > 0) {
            break;
        }
    }
    sim.Stop();
    return 0;
}
