/*
 * Converts a page's result to one line of JSON and back, and writes such lines to the report.
 * ToJsonLine and FromJsonLine must agree on the nine member names and their types, since the
 * reader rejects a line that lacks one. ReportFile formats its lines through ToJsonLine and keeps
 * one stream from Open to its destruction.
 */
#include "host/page_report.h"

#include "host/json_text.h"

#include <boost/json/parse.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace {

namespace json = boost::json;

// The member `name` of `line` as a T; false when it is missing or holds
// no T.
template <typename T>
bool Read(const json::object& line, std::string_view name, T& into)
{
    const json::value* value = line.if_contains(name);
    if (!value) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value->is_string()) return false;
        into = std::string(value->get_string());
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value->is_bool()) return false;
        into = value->get_bool();
    } else {
        boost::system::error_code failed;
        // The conversion is checked: -1 for an unsigned count or 3.5 for an integer sets `failed`,
        // while 2 is accepted for a double.
        into = value->to_number<T>(failed);
        if (failed) return false;
    }
    return true;
}

} // namespace

std::string ToJsonLine(const PageReport& report)
{
    // Seconds are rounded to thousandths by adding half and cutting off: 1.23456 becomes 1235.06,
    // then 1235, and is written as 1.235.
    return JsonText(json::object {
        {"address", report.address},   {"file", report.file},
        {"status", report.status},     {"reason", report.reason},
        {"skipped", report.skipped},   {"saved", report.savedFiles},
        {"failed", report.failedFiles}, {"bytes", report.bytes},
        {"seconds", static_cast<double>(static_cast<long long>(report.seconds * 1000 + 0.5)) / 1000},
    });
}

std::optional<PageReport> FromJsonLine(const std::string& line)
{
    boost::system::error_code failed;
    const json::value parsed = json::parse(line, failed);
    if (failed || !parsed.is_object()) return std::nullopt;
    const json::object& fields = parsed.get_object();
    PageReport report;
    if (Read(fields, "address", report.address) && Read(fields, "file", report.file) &&
        Read(fields, "status", report.status) && Read(fields, "reason", report.reason) &&
        Read(fields, "skipped", report.skipped) && Read(fields, "saved", report.savedFiles) &&
        Read(fields, "failed", report.failedFiles) && Read(fields, "bytes", report.bytes) &&
        Read(fields, "seconds", report.seconds))
        return report;
    return std::nullopt;
}

ReportFile::~ReportFile()
{
    if (file_) std::fclose(file_);
}

// For `-` the stream wraps a duplicate of the descriptor, so the destructor's fclose leaves
// standard output itself open. An empty name leaves `file_` null, which Write takes as nothing to
// do.
bool ReportFile::Open(const std::string& name)
{
    name_ = name;
    if (name.empty()) return true;
    // "e": not handed to the processes of a batch's pages.
    file_ = name == "-" ? fdopen(dup(STDOUT_FILENO), "we") : std::fopen(name.c_str(), "we");
    if (file_) return true;
    std::fprintf(stderr, "pagestower: cannot write the report %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
}

bool ReportFile::Write(const PageReport& report)
{
    if (!file_) return true;
    // Standard output may carry other lines too: they go out first.
    std::fflush(stdout);
    // Flushing after every line makes a full disk show up in this call; the destructor does not
    // look at what fclose returns.
    if (std::fputs((ToJsonLine(report) + "\n").c_str(), file_) >= 0 && std::fflush(file_) == 0) return true;
    std::fprintf(stderr, "pagestower: cannot write the report %s: %s\n", name_.c_str(), std::strerror(errno));
    return false;
}
