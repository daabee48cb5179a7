// The table's cells come from records, which hold paths and a receiver's texts: each one passes
// through PrintableText, so it is plain ASCII, one column per byte.
#include "cli/history_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "cli/text_width.h"
#include "common/printable_text.h"
#include "common/utf8_path.h"

namespace stb::cli {
namespace {

using Row = std::vector<std::string>;

constexpr std::size_t COLUMN_GAP = 2;
// A reason on lines of its own below its job's row is indented so far.
constexpr std::size_t REASON_INDENT = 4;
constexpr const char* CUT_MARK = "...";

// "2026-12-18T19:09:44.123Z" to the second, or in short to the minute without the year.
std::string StartedCell(const std::string& utc, bool shorter) {
    std::string started = utc.substr(0, 19);
    std::replace(started.begin(), started.end(), 'T', ' ');
    return shorter && started.size() >= 16 ? started.substr(5, 11) : started;
}

// "ok", "FAILED" or "CANCELLED": the result's first word.
std::string ResultHead(const records::JobRecord& record) {
    if (record.succeeded) {
        return "ok";
    }
    return records::IsCancelled(record) ? "CANCELLED" : "FAILED";
}

std::string ResultCell(const records::JobRecord& record, bool shorter) {
    if (record.succeeded) {
        return "ok";
    }
    std::string text = record.resultText;
    // "stage: text": the text alone in short.
    const std::size_t colon = text.find(": ");
    if (shorter && colon != std::string::npos) {
        text = text.substr(colon + 2);
    }
    const std::string head = ResultHead(record);
    return text.empty() ? head : head + ": " + text;
}

std::string FileName(const std::string& path) {
    return Utf8FromPath(PathFromUtf8(path).filename());
}

Row Cells(const records::JobRecord& r, bool shorter) {
    const std::string port = shorter ? FileName(r.portDevice) : r.portDevice;
    const Row raw = {StartedCell(r.startedUtc, shorter),
                     r.kind,
                     port,
                     r.bay,
                     r.upgradeType,
                     FileName(r.imagePath),
                     r.imageSnText,
                     ResultCell(r, shorter)};
    Row cells;
    for (const std::string& cell : raw) {
        cells.push_back(PrintableText(cell));
    }
    return cells;
}

std::vector<std::size_t> Widths(const Row& heads, const std::vector<Row>& rows) {
    std::vector<std::size_t> widths;
    for (const std::string& head : heads) {
        widths.push_back(head.size());
    }
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    return widths;
}

std::size_t TableWidth(const std::vector<std::size_t>& widths) {
    return std::accumulate(widths.begin(), widths.end(), std::size_t{0}) +
           COLUMN_GAP * (widths.size() - 1);
}

// Narrows the widest column that may still narrow, one column at a time, until the table fits
// or every column is down to its heading. The result, the last column, says most: it counts as
// half as wide as it is.
void Narrow(std::vector<std::size_t>& widths, const Row& heads, std::size_t limit) {
    const auto weight = [&widths](std::size_t k) {
        return k + 1 == widths.size() ? widths[k] / 2 : widths[k];
    };
    while (TableWidth(widths) > limit) {
        std::size_t widest = widths.size();
        for (std::size_t k = 0; k < widths.size(); ++k) {
            const std::size_t floor = std::max(heads[k].size(), std::strlen(CUT_MARK) + 1);
            if (widths[k] > floor && (widest == widths.size() || weight(k) > weight(widest))) {
                widest = k;
            }
        }
        if (widest == widths.size()) {
            return;
        }
        --widths[widest];
    }
}

std::string Cut(const std::string& cell, std::size_t width) {
    if (cell.size() <= width) {
        return cell;
    }
    return cell.substr(0, width - std::strlen(CUT_MARK)) + CUT_MARK;
}

std::string Line(const Row& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::string cell = Cut(cells[k], widths[k]);
        line += cell;
        if (k + 1 < cells.size()) {
            line += std::string(widths[k] - cell.size() + COLUMN_GAP, ' ');
        }
    }
    return line;
}

// text in lines of at most width characters, broken at spaces where it can be.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) {
                end = space;
            }
        }
        lines.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(' ', end);
        at = at == std::string::npos ? text.size() : at;
    }
    return lines;
}

}  // namespace

std::vector<std::string> HistoryTableLines(const std::vector<records::JobRecord>& found,
                                           std::size_t columns) {
    const Row heads = {"started (UTC)", "kind", "port", "bay", "type", "image", "SN", "result"};
    // A line as wide as the terminal wraps on some terminals.
    const std::size_t limit = columns == 0 ? 0 : columns - 1;
    std::vector<Row> rows;
    for (const bool shorter : {false, true}) {
        rows.clear();
        for (const records::JobRecord& record : found) {
            rows.push_back(Cells(record, shorter));
        }
        if (limit == 0 || TableWidth(Widths(heads, rows)) <= limit) {
            break;
        }
    }
    // Too wide still: a line lead reads the reason first, so a failure's whole reason takes
    // lines of its own below its row, which keeps only the result's first word.
    const bool reasonsBelow = limit != 0 && TableWidth(Widths(heads, rows)) > limit;
    std::vector<std::string> reasons(rows.size());
    if (reasonsBelow) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!found[k].succeeded) {
                reasons[k] = PrintableText(found[k].resultText);
                rows[k].back() = ResultHead(found[k]);
            }
        }
    }
    std::vector<std::size_t> widths = Widths(heads, rows);
    if (limit != 0) {
        Narrow(widths, heads, limit);
    }
    std::vector<std::string> lines = {FitToWidth(Line(heads, widths), columns)};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Cut at the terminal's edge when even the narrowest columns do not fit.
        lines.push_back(FitToWidth(Line(rows[k], widths), columns));
        if (!reasons[k].empty() && limit > REASON_INDENT) {
            for (const std::string& part : Wrapped(reasons[k], limit - REASON_INDENT)) {
                lines.push_back(std::string(REASON_INDENT, ' ') + part);
            }
        }
    }
    return lines;
}

}  // namespace stb::cli
