// What one page's save came to, as the report of --report gives it: a JSON
// line per address (address, file, status, files saved and failed, bytes,
// seconds). A batch collects its pages' lines; each page's save writes its
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

struct PageReport {
    std::string address;          // as given, without credentials
    std::string file;             // the page's file or archive; empty when none was chosen
    int status = 0;               // the exit status of its save (exit_status.h)
    std::string reason;           // why it failed; empty when it did not
    bool skipped = false;         // --no-clobber found it saved already
    std::size_t savedFiles = 0;   // the page's file, its frames and resources written
    std::size_t failedFiles = 0;  // those that could not be saved
    std::uint64_t bytes = 0;      // the size of what was written
    double seconds = 0;           // how long its save took
};

// One line of JSON, without its line break. Text that is not UTF-8 is
// written with replacement characters.
std::string ToJsonLine(const PageReport& report);

// The report a line holds; nullopt for a line that is not one.
std::optional<PageReport> FromJsonLine(const std::string& line);

// The file of --report: emptied when opened, a line added for each page.
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens `name` ("-": standard output; "": no report, nothing is
    // written); false, with the reason printed, when it cannot be made.
    bool Open(const std::string& name);
    // Adds the line of `report`; false, with the reason printed, when it
    // cannot be written.
    bool Write(const PageReport& report);

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};
