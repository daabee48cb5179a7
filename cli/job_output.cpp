// The faces, the sink and the last word of a job command.
#include "cli/job_output.h"

#include <iostream>

namespace stb::cli {

// Connects a job's events to what is read on the terminal or by a program. The constructor makes
// one face, the console or the JSON lines, and gives it to a fan-out together with the facts
// recorder and the burn release. Diagnostics, Say and Finish follow the same choice, since just
// one of json_ and console_ is set.
void AddOutputOptions(CLI::App& command, OutputOptions& options) {
    command.add_flag("--json", options.json,
                     "Write one JSON object per line for each event, then the result (README); "
                     "wins over --quiet");
    command.add_flag("--quiet", options.quiet, "Print nothing but what a failure must say");
    command.add_flag("--verbose", options.verbose, "Print the protocol's diagnostic lines");
}

void BurnRelease::DownloadDone() {
    // Set before the release: the burn may begin the moment it is released.
    watch_.SetBurning(true);
    control_.ReleaseBurn();
}

JobOutput::JobOutput(const OutputOptions& options, JobKind kind, JobControl& control,
                     InterruptWatch& watch, bool answerYes)
    : options_(options), jsonLines_(std::cout), recorder_(kind), burnRelease_(control, watch) {
    JobEvents* face = nullptr;
    if (options.json) {
        json_ = std::make_unique<JsonJobEvents>(jsonLines_, answerYes);
        face = json_.get();
    } else {
        console_ = std::make_unique<ConsoleJobView>(answerYes, options.quiet);
        face = console_.get();
    }
    // fanOut_ is the last member declared and so the first destroyed, before the listeners it was
    // given.
    fanOut_ = std::make_unique<JobEventFanOut>(*face);
    fanOut_->Add(recorder_);
    fanOut_->Add(burnRelease_);
}

LogSink JobOutput::MakeLogSink() {
    const bool verbose = options_.verbose;
    // The sink holds this, so it must not be called once the JobOutput is gone; verbose is fixed
    // when the sink is made.
    return [this, verbose](int, const std::string& text) {
        if (json_) {
            json_->Diagnostic(text);
        } else {
            console_->Diagnostic(text, verbose);
        }
    };
}

void JobOutput::Say(const std::string& line) {
    if (!options_.json && !options_.quiet) {
        console_->EndOpenLine();
        std::cout << line << '\n' << std::flush;
    }
}

int JobOutput::Finish(const std::string& command, const JobSummary& summary,
                      const JsonObject& fields) {
    if (json_) {
        JsonObject result =
            ResultObject(command, summary.exitCode, summary.summary, summary.reason, summary.hint);
        // Copied after the common fields, so a command's field with the same key replaces the
        // common value.
        for (const auto& [key, value] : fields.items()) {
            result[key] = value;
        }
        jsonLines_.Write(result);
    } else if (summary.exitCode != 0) {
        console_->EndOpenLine();
        std::cerr << APPLICATION_TITLE << ": " << SummaryLine(summary) << '\n' << std::flush;
    }
    return summary.exitCode;
}

}  // namespace stb::cli
