#include "host/page_report.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string ToJsonLine(const PageReport& report)
{
    const nlohmann::ordered_json line = {
        {"address", report.address},   {"file", report.file},
        {"status", report.status},     {"reason", report.reason},
        {"skipped", report.skipped},   {"saved", report.savedFiles},
        {"failed", report.failedFiles}, {"bytes", report.bytes},
        {"seconds", static_cast<double>(static_cast<long long>(report.seconds * 1000 + 0.5)) / 1000},
    };
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<PageReport> FromJsonLine(const std::string& line)
{
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    try {
        PageReport report;
        report.address = parsed.at("address").get<std::string>();
        report.file = parsed.at("file").get<std::string>();
        report.status = parsed.at("status").get<int>();
        report.reason = parsed.at("reason").get<std::string>();
        report.skipped = parsed.at("skipped").get<bool>();
        report.savedFiles = parsed.at("saved").get<std::size_t>();
        report.failedFiles = parsed.at("failed").get<std::size_t>();
        report.bytes = parsed.at("bytes").get<std::uint64_t>();
        report.seconds = parsed.at("seconds").get<double>();
        return report;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

ReportFile::~ReportFile()
{
    if (file_) std::fclose(file_);
}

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
    if (std::fputs((ToJsonLine(report) + "\n").c_str(), file_) >= 0 && std::fflush(file_) == 0) return true;
    std::fprintf(stderr, "pagestower: cannot write the report %s: %s\n", name_.c_str(), std::strerror(errno));
    return false;
}
