// `stbflash station [--type TYPE] [--yes] [--verify] [--once] [--json] --port [LABEL=]DEV ...
// IMAGE`: one bay per port upgrading receiver after receiver with the same image, all shown at
// once. The image is checked once as Browse checks it; Ctrl-C stops every bay safely and prints
// the totals.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/console_prompt.h"
#include "cli/exit_codes.h"
#include "cli/image_choice.h"
#include "cli/interrupt_watch.h"
#include "cli/job_records.h"
#include "cli/port_choice.h"
#include "cli/records_options.h"
#include "cli/station_json.h"
#include "cli/station_view.h"
#include "link/port_list.h"
#include "station/station.h"

namespace stb::cli {
namespace {

constexpr char INTERRUPT_NOTE[] =
    "Interrupted: every bay stops at its next step; a burn carries on to its end.";

struct StationOptions {
    std::vector<std::string> ports;
    std::string type;
    std::string imagePath;
    bool yes = false;
    bool verify = false;
    bool once = false;
    bool json = false;
    RecordsOptions records;
};

// The image check's face: its texts on stderr, with the reason given once, by ChooseImage, as
// upgrade gives it; the question answered from stdin.
class ImageCheckPrompt final : public ConsolePrompt {
  public:
    void ShowMessage(const Message& message) override { std::cerr << message.text << '\n'; }
};

// The bays of the options; a port number stands for that port of the port list. False, with a
// reason printed, when a port is unknown, or two bays share a label or a device (under one name
// or two: one bay would hold the line and the other wait on it).
bool ResolvePorts(const std::vector<std::string>& given, std::vector<BayPort>& ports) {
    std::map<std::string, std::size_t> labels;
    std::map<std::string, std::size_t> devices;
    for (std::size_t k = 0; k < given.size(); ++k) {
        BayPort port = ParseBayPort(given[k], k);
        JobChoices choice;
        ChoosePort(port.device, choice);
        if (choice.portDevice.empty()) {
            port.device = DeviceForPortNumber(choice.portIndex + 1);
            if (port.device.empty()) {
                std::cerr << "stbflash: there is no port " << choice.portIndex + 1
                          << " (stbflash ports lists them)\n";
                return false;
            }
        }
        if (const auto [at, added] = labels.emplace(port.label, k); !added) {
            std::cerr << "stbflash: two bays are labelled " << port.label << " ("
                      << ports[at->second].device << " and " << port.device
                      << "); give each its own label, as LABEL=DEVICE\n";
            return false;
        }
        if (const auto [at, added] = devices.emplace(DeviceIdentity(port.device), k); !added) {
            const BayPort& first = ports[at->second];
            std::cerr << "stbflash: the bays " << first.label << " (" << first.device << ") and "
                      << port.label << " (" << port.device << ") are one device, " << at->first
                      << "; give each device to one bay only\n";
            return false;
        }
        ports.push_back(port);
    }
    return true;
}

// 0 when no receiver failed and every bay could use its device and the image; with --once a
// receiver must also have been done on some bay (a bay that had no receiver is neither done nor
// failed).
int StationExitCode(const Station& station, bool once) {
    const StationTotals totals = station.totals();
    const bool good = totals.failed == 0 && totals.couldNotRun == 0 &&
                      totals.imageProblem.empty() && (!once || totals.done > 0);
    return good ? EXIT_OK : EXIT_REJECTED;
}

int RunStation(const StationOptions& options) {
    // A person's view, or the JSON lines for another program; both outlive the watch, which
    // may still be telling the view of an interrupt.
    std::unique_ptr<StationView> view;
    std::unique_ptr<StationJson> json;
    std::atomic<Station*> running{nullptr};
    // A person's view says the interrupt among its bays; without one, stderr.
    std::atomic<StationView*> shown{nullptr};
    std::atomic<bool> noted{false};
    InterruptWatch watch(
        [&running, &shown, &noted] {
            if (!noted.exchange(true)) {
                if (StationView* person = shown.load()) {
                    person->Note(INTERRUPT_NOTE);
                } else {
                    std::fprintf(stderr, "\n%s\n", INTERRUPT_NOTE);
                }
            }
            if (Station* station = running.load()) {
                station->StopAll();
            }
        },
        "");
    std::vector<BayPort> ports;
    if (!ResolvePorts(options.ports, ports)) {
        return EXIT_USAGE;
    }
    ImageCheckPrompt prompt;
    auto chosen = std::make_unique<JobState>();
    if (const int refused = ChooseImage(options.imagePath, options.type, *chosen, prompt);
        refused != EXIT_OK) {
        return refused;
    }
    BayJob job;
    job.image = chosen->choices.image;
    job.table = chosen->chunkTable;
    job.writeBootLoader = chosen->writeBootLoader;
    job.readBack = options.verify;
    job.answerYes = options.yes;
    job.once = options.once;
    if (options.json) {
        json = std::make_unique<StationJson>(std::cout, ports, options.yes);
    } else {
        // Redrawn in place only where every bay's line fits on the screen at once: moving up
        // past the top of the screen would draw over the wrong lines.
        const std::size_t rows = OutputTerminalSize().rows;
        const bool redraw = IsTerminal(StandardStream::Output) && EnableCursorControls() &&
                            (rows == 0 || rows > ports.size());
        view = std::make_unique<StationView>(
            redraw ? StationViewMode::Terminal : StationViewMode::Lines, ports);
    }
    BayObserver& observer = json ? static_cast<BayObserver&>(*json) : *view;
    // One record keeper per bay, each on its bay's thread; they outlive the station.
    std::vector<std::unique_ptr<JobEvents>> records;
    Station station(job, ports, observer);
    for (std::size_t k = 0; k < station.size(); ++k) {
        if (json) {
            json->Attach(station.bay(k));
        }
        // A bay's job that found no receiver, or no device, keeps no record, with --once too.
        records.push_back(MakeJobRecords(options.records, {job.image.snText, ports[k].label, true},
                                         [&watch] { return watch.interrupted(); }));
        station.bay(k).AddListener(*records.back());
    }
    shown.store(view.get());
    running.store(&station);
    if (watch.interrupted()) {
        return EXIT_REJECTED;
    }
    station.StartAll();
    station.JoinAll();
    running.store(nullptr);
    const int exitCode = StationExitCode(station, options.once);
    if (json) {
        json->Finish(station, exitCode);
    } else {
        view->Finish(station);
    }
    return exitCode;
}

}  // namespace

void AddStationCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<StationOptions>();
    CLI::App* station = app.add_subcommand(
        "station", "Upgrade receiver after receiver on many ports at once, one bay per port");
    station
        ->add_option("--port", options->ports,
                     "A bay: LABEL=DEVICE or DEVICE (a device path, a stable name under "
                     "/dev/serial/by-id, or a port number as `stbflash ports` lists them); "
                     "repeat for every bay")
        ->required()
        ->check(
            [](const std::string& value) { return PortNameProblem(ParseBayPort(value, 0).device); },
            "[LABEL=]DEVICE");
    station->add_option("--type", options->type, UPGRADE_TYPE_HELP);
    station->add_flag("--yes", options->yes, "Answer the block-list question Yes on every bay");
    station->add_flag("--verify", options->verify,
                      "After each burn, read back what was written and compare it with the image");
    station->add_flag("--once", options->once,
                      "Each bay upgrades one receiver and ends; exit 0 when receivers were done "
                      "and none failed, and every bay could use its device");
    station->add_flag("--json", options->json,
                      "Print one JSON object per line for each event of every bay, then the "
                      "result (README)");
    AddRecordsOptions(*station, options->records);
    station->add_option("IMAGE", options->imagePath, "The image file (.abs)")->required();
    station->callback([options, &action] { action = [options] { return RunStation(*options); }; });
}

}  // namespace stb::cli
