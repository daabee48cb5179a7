// The one mapping between JobRecord's members and the columns of its row. Each member is
// listed once, by a visitor that either writes it to text or reads it back.
#include "records/record_fields.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "records/record_json.h"

namespace stb::records {
namespace {

// The columns of a receiver's report, after the report's prefix, in order.
constexpr std::array<const char*, 5> REPORT_PARTS = {"_flash_id", "_flash_size", "_loader_version",
                                                     "_damaged", "_chunks"};

bool ReadNumber(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

// Writes each member into its field, in column order.
class FieldWriter {
  public:
    void Text(const char* column, const std::string& value) { Add(column, value); }
    void Number(const char* column, std::uint64_t value) { Add(column, std::to_string(value)); }
    void Flag(const char* column, bool value) { Add(column, value ? "1" : "0"); }
    void Report(const char* prefix, const std::optional<ReceiverReport>& report) {
        const std::string p = prefix;
        if (!report) {
            for (const char* part : REPORT_PARTS) {
                Add(p + part, std::nullopt);
            }
            return;
        }
        Number((p + REPORT_PARTS[0]).c_str(), report->flashId);
        Number((p + REPORT_PARTS[1]).c_str(), report->flashSize);
        Number((p + REPORT_PARTS[2]).c_str(), report->loaderVersion);
        Flag((p + REPORT_PARTS[3]).c_str(), report->damaged);
        Text((p + REPORT_PARTS[4]).c_str(), ChunksToJson(report->chunks));
    }
    void Stages(const char* column, const std::vector<StageDuration>& stages) {
        Text(column, StagesToJson(stages));
    }

    std::vector<std::string> columns;
    std::vector<FieldText> fields;

  private:
    void Add(const std::string& column, FieldText value) {
        columns.push_back(column);
        fields.push_back(std::move(value));
    }
};

// Reads each member from its field, in the same order; ok turns false at the first misfit.
class FieldReader {
  public:
    explicit FieldReader(const std::vector<FieldText>& fields) : fields_(fields) {}

    void Text(const char*, std::string& value) {
        const FieldText* field = Next();
        if (field != nullptr) {
            value = field->value_or("");
        }
    }
    template <typename Unsigned>
    void Number(const char*, Unsigned& value) {
        const FieldText* field = Next();
        std::uint64_t read = 0;
        if (field == nullptr || !field->has_value() || !ReadNumber(**field, read) ||
            read > std::numeric_limits<Unsigned>::max()) {
            ok = false;
            return;
        }
        value = static_cast<Unsigned>(read);
    }
    void Flag(const char* column, bool& value) {
        std::uint64_t read = 0;
        Number(column, read);
        ok = ok && read <= 1;
        value = read == 1;
    }
    void Report(const char*, std::optional<ReceiverReport>& report) {
        if (next_ + REPORT_PARTS.size() > fields_.size()) {
            ok = false;
            return;
        }
        if (!fields_[next_].has_value()) {
            next_ += REPORT_PARTS.size();
            report.reset();
            return;
        }
        ReceiverReport read;
        Number("", read.flashId);
        Number("", read.flashSize);
        Number("", read.loaderVersion);
        Flag("", read.damaged);
        const FieldText* chunks = Next();
        ok =
            ok && chunks != nullptr && chunks->has_value() && ChunksFromJson(**chunks, read.chunks);
        report = std::move(read);
    }
    void Stages(const char*, std::vector<StageDuration>& stages) {
        const FieldText* field = Next();
        ok = ok && field != nullptr && field->has_value() && StagesFromJson(**field, stages);
    }

    bool ok = true;

  private:
    const FieldText* Next() {
        if (next_ >= fields_.size()) {
            ok = false;
            return nullptr;
        }
        return &fields_[next_++];
    }

    const std::vector<FieldText>& fields_;
    std::size_t next_ = 0;
};

// Every member of JobRecord with its column; the one list both directions use.
template <typename Visitor, typename Record>
void VisitRecord(Visitor& v, Record& r) {
    v.Text("uuid", r.uuid);
    v.Text("host", r.host);
    v.Text("program", r.program);
    v.Text("program_version", r.programVersion);
    v.Text("started_utc", r.startedUtc);
    v.Text("ended_utc", r.endedUtc);
    v.Text("port_device", r.portDevice);
    v.Text("port_name", r.portName);
    v.Text("bay", r.bay);
    v.Text("kind", r.kind);
    v.Text("upgrade_type", r.upgradeType);
    v.Text("image_path", r.imagePath);
    v.Number("image_size", r.imageSize);
    v.Text("image_sha256", r.imageSha256);
    v.Text("image_sn_text", r.imageSnText);
    v.Text("receiver_sn_text", r.receiverSnText);
    v.Report("before", r.before);
    v.Report("after", r.after);
    v.Text("verification", r.verification);
    v.Text("verification_result", r.verificationResult);
    v.Flag("succeeded", r.succeeded);
    v.Number("result_code", r.resultCode);
    v.Text("result_text", r.resultText);
    v.Text("result_reason", r.resultReason);
    v.Number("bytes_sent", r.bytesSent);
    v.Number("bytes_received", r.bytesReceived);
    v.Number("block_misses", r.blockMisses);
    v.Stages("stage_durations", r.stages);
}

FieldWriter Written(const JobRecord& record) {
    FieldWriter writer;
    VisitRecord(writer, record);
    return writer;
}

}  // namespace

const std::vector<std::string>& RecordColumns() {
    static const std::vector<std::string> columns = Written(JobRecord{}).columns;
    return columns;
}

std::string RecordColumnList() {
    std::string list;
    for (const std::string& column : RecordColumns()) {
        list += (list.empty() ? "" : ", ") + column;
    }
    return list;
}

std::vector<FieldText> RecordToFields(const JobRecord& record) {
    return Written(record).fields;
}

bool RecordFromFields(const std::vector<FieldText>& fields, JobRecord& record) {
    if (fields.size() != RecordColumns().size()) {
        return false;
    }
    JobRecord read;
    FieldReader reader(fields);
    VisitRecord(reader, read);
    if (!reader.ok) {
        return false;
    }
    record = std::move(read);
    return true;
}

}  // namespace stb::records
