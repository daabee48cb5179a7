// Job events as JSON lines.
#include "cli/json_events.h"

#include <cinttypes>
#include <cstdio>

#include "common/utc_time.h"
#include "protocol/result_messages.h"

namespace stb::cli {
namespace {

// The longest text is "0x", eight digits and the terminator, 11 bytes of the 16. Small values are
// padded with zeros: 0x1A2B becomes "0x00001A2B".
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// A text that fills its field may have no terminator, so the scan stops at the field's size as
// well as at a zero byte. Taking the array by reference keeps that size part of the type; a plain
// pointer would not compile.
std::string FieldString(const char (&field)[STB_TEXT_FIELD_SIZE]) {
    std::size_t length = 0;
    while (length < STB_TEXT_FIELD_SIZE && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

JsonObject Event(const char* name) {
    return JsonObject{{"event", name}};
}

JsonObject StageEvent(JobStage stage, const char* state) {
    JsonObject object = Event("stage");
    object["stage"] = std::string(JobStageName(stage));
    object["state"] = state;
    return object;
}

// Without a code both keys are absent rather than null, so a reader has to test for them. A code
// is written whether or not the outcome succeeded.
void AddOutcome(JsonObject& object, const Outcome& outcome) {
    if (outcome.code) {
        object["code"] = *outcome.code;
        object["codeText"] = ResultTextOrNumber(*outcome.code);
    }
}

}  // namespace

// Keys are set in the order event, time, tags, then the object's own fields. Later ones win: a
// field replaces a tag of the same name, and a tag called "time" or "event" would replace the
// value set before it, so tags should avoid those names.
void WriteJsonLine(std::ostream& out, const JsonObject& object, const JsonObject& tags) {
    JsonObject line;
    if (const auto event = object.find("event"); event != object.end()) {
        line["event"] = *event;
    }
    line["time"] = UtcNow();
    line.update(tags);
    for (const auto& [key, value] : object.items()) {
        if (key != "event") {
            line[key] = value;
        }
    }
    // The indent of -1 keeps the object on one line, and line breaks inside strings are escaped.
    // Names from a receiver or a path may not be valid UTF-8, on which dump would throw by
    // default; replace puts a substitute character there. The flush lets a program reading a pipe
    // follow the job live.
    out << line.dump(-1, ' ', false, JsonObject::error_handler_t::replace) << '\n' << std::flush;
}

void JsonLineSink::Write(const JsonObject& object, const JsonObject& tags) {
    // Keeps lines from different threads whole. The time is stamped under the lock too, so stamps
    // are taken in the order the lines are written.
    std::lock_guard<std::mutex> lock(mutex_);
    WriteJsonLine(out_, object, tags);
}

// "ok" is derived from the exit code, so the two cannot disagree. Reason and hint are written even
// when empty, so a result always has the same keys.
JsonObject ResultObject(const std::string& command, int exitCode, const std::string& summary,
                        const std::string& reason, const std::string& hint) {
    JsonObject object = Event("result");
    object["command"] = command;
    object["ok"] = exitCode == 0;
    object["exitCode"] = exitCode;
    object["summary"] = summary;
    object["reason"] = reason;
    object["hint"] = hint;
    return object;
}

void JsonJobEvents::StageSize(JobStage stage, std::uint64_t bytes) {
    // StageStarted began the tracker with 0 bytes, meaning size unknown; this begins it again now
    // that the size is known, so it has to come before the stage's progress to count.
    tracker_.StageStarted(bytes, SteadyMs());
    JsonObject object = Event("size");
    object["stage"] = std::string(JobStageName(stage));
    object["bytes"] = bytes;
    Write(object);
}

// Diagnostics other than retries produce no JSON line. The text comes without a stage, so the
// event names the one StageStarted last remembered.
void JsonJobEvents::Diagnostic(const std::string& text) {
    if (!IsRetryLine(text)) {
        return;
    }
    tracker_.Retried();
    JsonObject object = Event("retry");
    object["stage"] = std::string(JobStageName(stage_));
    object["retries"] = tracker_.retries();
    // The line's own CR LF and arrow are the console's layout, not part of what it says.
    const std::size_t start = text.find_first_not_of("\r\n->");
    // The search skips any leading run of these four characters, not the exact sequence:
    // "\r\n->again" gives "again". A text made of nothing else gives npos, which substr would
    // answer with an exception, hence the empty string.
    object["text"] = start == std::string::npos ? std::string() : text.substr(start);
    Write(object);
}

void JsonJobEvents::WaitingForReceiver(int triesLeft) {
    JsonObject object = Event("waiting");
    object["port"] = port_;
    object["triesLeft"] = triesLeft;
    Write(object);
}

void JsonJobEvents::JobStarted(const JobStart& start) {
    tracker_.JobStarted();
    // Kept because WaitingForReceiver is told only the tries left, yet its event names the port.
    port_ = start.portDevice;
    JsonObject object = Event("job");
    object["kind"] = std::string(JobKindName(start.kind));
    object["port"] = start.portDevice;
    object["file"] = start.imagePath;
    object["type"] = start.upgradeType;
    Write(object);
}

void JsonJobEvents::StageStarted(JobStage stage) {
    stage_ = stage;
    // No real percentage equals -1, so the first progress of a stage is always written, even if
    // the stage before ended on the same figure.
    lastPercent_ = -1;
    tracker_.StageStarted(0, SteadyMs());
    Write(StageEvent(stage, "started"));
}

void JsonJobEvents::StageLineBytes(JobStage, std::uint64_t doneBytes, std::uint64_t totalBytes) {
    // Writes no line itself; the byte counts show up in the next progress event.
    tracker_.LineBytes(doneBytes, totalBytes);
}

void JsonJobEvents::StageProgress(JobStage stage, int percent) {
    // Repeats are dropped to keep the output short: 41, 41, 42 gives two lines.
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    const ProgressSample sample = tracker_.At(percent, SteadyMs());
    const ProgressFigures figures = FiguresOf(sample);
    JsonObject object = Event("progress");
    object["stage"] = std::string(JobStageName(stage));
    object["percent"] = percent;
    // Figures not yet known are left out instead of being written as 0: no bytes without a total,
    // no rate until there is one. The time left is tested for presence, so a real 0 is still
    // written.
    if (sample.totalBytes > 0) {
        object["bytes"] = figures.doneBytes;
        object["totalBytes"] = sample.totalBytes;
    }
    if (figures.bytesPerSecond > 0) {
        object["bytesPerSecond"] = figures.bytesPerSecond;
    }
    if (figures.secondsLeft) {
        object["secondsLeft"] = *figures.secondsLeft;
    }
    object["retries"] = sample.retries;
    Write(object);
}

void JsonJobEvents::StageFinished(JobStage stage) {
    Write(StageEvent(stage, "finished"));
}

void JsonJobEvents::StageFailed(JobStage stage, const Outcome& outcome) {
    JsonObject object = StageEvent(stage, "failed");
    AddOutcome(object, outcome);
    Write(object);
}

void JsonJobEvents::ReceiverReported(const StbInfo& info) {
    // Made an array at once, so a receiver without chunks gives [] and not null.
    JsonObject chunks = JsonObject::array();
    // The count is the receiver's own figure, so the array's size bounds the loop too; a larger
    // count is cut to STB_MAX_CHUNKS.
    for (std::uint32_t k = 0; k < info.chunkCount && k < STB_MAX_CHUNKS; ++k) {
        const StbChunk& chunk = info.chunks[k];
        chunks.push_back({{"id", Hex32(chunk.id)},
                          {"name", FieldString(chunk.name)},
                          {"version", FieldString(chunk.version)},
                          {"length", chunk.length},
                          {"next", chunk.next}});
    }
    JsonObject object = Event("receiver");
    object["flashSize"] = info.flashSize;
    object["dataDestroyed"] = info.dataDestroyed != 0;
    object["chunks"] = chunks;
    Write(object);
}

void JsonJobEvents::ImageChosen(const ChosenImage& image) {
    JsonObject object = Event("image");
    object["file"] = image.path;
    object["sha256"] = image.sha256;
    object["snText"] = image.snText;
    Write(object);
}

void JsonJobEvents::Noted(const std::string& text) {
    JsonObject object = Event("note");
    object["text"] = text;
    Write(object);
}

void JsonJobEvents::DownloadDone() {
    Write(Event("downloadDone"));
}

void JsonJobEvents::BurnDone() {
    Write(Event("burnDone"));
}

void JsonJobEvents::QuestionAnswered(const std::string& text, bool yes) {
    JsonObject object = Event("question");
    object["text"] = text;
    object["answer"] = yes ? "yes" : "no";
    Write(object);
}

void JsonJobEvents::JobEnded(JobKind kind, const Outcome& outcome) {
    JsonObject object = Event("jobEnded");
    object["kind"] = std::string(JobKindName(kind));
    object["ok"] = outcome.succeeded;
    AddOutcome(object, outcome);
    Write(object);
}

void JsonJobEvents::ShowMessage(const Message& message) {
    JsonObject object = Event("message");
    object["caption"] = message.owner == MessageOwner::Application ? "stbflash" : message.caption;
    object["text"] = message.text;
    object["reason"] = message.details;
    Write(object);
}

bool JsonJobEvents::AskYesNo(const std::string& text) {
    // Nobody is asked: the answer was fixed beforehand, so a script never hangs here. It is
    // written before it is returned, so the question's line precedes what the job does with it.
    QuestionAnswered(text, answerYes_);
    return answerYes_;
}

}  // namespace stb::cli
