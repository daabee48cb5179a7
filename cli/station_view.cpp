// Prints a station's bays for a person at a terminal, for a log file or for another program.
#include "cli/station_view.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/console.h"
#include "cli/text_width.h"
#include "common/clock.h"

namespace stb::cli {
namespace {

// A terminal is redrawn at most this often while only percentages move, in ms.
constexpr std::uint32_t REDRAW_INTERVAL_MS = 100;
// Without a terminal a bay's percent is printed every this many percent.
constexpr int PLAIN_PERCENT_STEP = 10;
constexpr std::size_t STATE_WIDTH = 13;  // "image changed"

std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// What the person is told once the image has changed or gone: what happened and what to do.
std::string ImageLostNote(const std::string& found) {
    return "The image file changed since it was checked: " + found +
           " Every bay ends after the job it is in; restart the station with the image you mean.";
}

bool SameFace(const BayStatus& a, const BayStatus& b) {
    return a.state == b.state && a.done == b.done && a.failed == b.failed &&
           BayNote(a) == BayNote(b);
}

}  // namespace

StationView::StationView(StationViewMode mode, const std::vector<BayPort>& ports) : mode_(mode) {
    for (std::size_t k = 0; k < ports.size(); ++k) {
        BayStatus status;
        status.index = k;
        status.label = ports[k].label;
        status.device = ports[k].device;
        labelWidth_ = std::max(labelWidth_, status.label.size());
        deviceWidth_ = std::max(deviceWidth_, status.device.size());
        bays_.push_back(status);
    }
}

std::string StationView::FormatLine(const BayStatus& status) const {
    std::string line = Pad(status.label, labelWidth_) + "  " + Pad(status.device, deviceWidth_) +
                       "  " + Pad(std::string(BayStateName(status.state)), STATE_WIDTH);
    line += status.percent >= 0 ? "  " + Pad(std::to_string(status.percent) + "%", 4) : "      ";
    line += "  done " + std::to_string(status.done) + "  failed " + std::to_string(status.failed);
    if (const std::string note = BayNote(status); !note.empty()) {
        line += "  " + note;
    }
    return line;
}

void StationView::Redraw(bool force) {
    if (!force && TicksSince(lastDrawMs_) < REDRAW_INTERVAL_MS) {
        return;
    }
    lastDrawMs_ = TickCount();
    const TerminalSize size = OutputTerminalSize();
    const std::size_t lines = bays_.size() + notes_.size();
    if (size.rows != 0 && size.rows <= lines) {
        // The window was made too low to hold every bay: moving up past its top would draw over
        // the wrong lines, so from now on a line is printed for each change.
        mode_ = StationViewMode::Lines;
        PrintEveryBay();
        for (const std::string& note : notes_) {
            std::cout << note << '\n';
        }
        std::cout << std::flush;
        return;
    }
    const std::size_t columns = size.columns;
    std::string text;
    if (drawnLines_ > 0) {
        text += "\x1b[" + std::to_string(drawnLines_) + "A";  // back to the first bay's line
    }
    for (const BayStatus& status : bays_) {
        text += "\r\x1b[K" + FitToWidth(FormatLine(status), columns) + "\n";
    }
    for (const std::string& note : notes_) {
        text += "\r\x1b[K" + FitToWidth(note, columns) + "\n";
    }
    drawnLines_ = lines;
    std::cout << text << std::flush;
}

void StationView::PrintEveryBay() const {
    for (const BayStatus& status : bays_) {
        std::cout << FormatLine(status) << '\n';
    }
}

void StationView::PrintChange(const BayStatus& before, const BayStatus& status,
                              const JobEventRecord& record) {
    const bool stepped =
        status.percent >= 0 && (before.percent < 0 || status.percent / PLAIN_PERCENT_STEP !=
                                                          before.percent / PLAIN_PERCENT_STEP);
    if (SameFace(before, status) && !stepped && record.event != "result") {
        return;
    }
    std::cout << FormatLine(status) << '\n' << std::flush;
}

void StationView::BayEvent(const BayStatus& status, const JobEventRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status.index >= bays_.size()) {
        return;
    }
    BayStatus& shown = bays_[status.index];
    if (record.event == "image_lost") {
        AddNote(ImageLostNote(record.text));
    }
    if (mode_ == StationViewMode::Lines) {
        PrintChange(shown, status, record);
        shown = status;
        return;
    }
    const bool changed = !SameFace(shown, status);
    shown = status;
    Redraw(changed);
}

void StationView::Note(const std::string& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    AddNote(note);
}

void StationView::AddNote(const std::string& note) {
    if (std::find(notes_.begin(), notes_.end(), note) != notes_.end()) {
        return;  // said
    }
    notes_.push_back(note);
    if (mode_ == StationViewMode::Lines) {
        std::fprintf(stderr, "\n%s\n", note.c_str());
        return;
    }
    // Printed on its own, it would push the bays down and the next redraw would land on the
    // wrong lines; so it is drawn with them.
    Redraw(true);
}

void StationView::Finish(const Station& station) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t k = 0; k < station.size() && k < bays_.size(); ++k) {
        bays_[k] = station.bay(k).status();
    }
    if (mode_ == StationViewMode::Terminal) {
        Redraw(true);
    } else {
        PrintEveryBay();
    }
    std::cout << TotalsText(station.totals()) << "\n" << std::flush;
}

}  // namespace stb::cli
