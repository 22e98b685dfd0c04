#include "host/batch_save.h"

#include "host/exit_status.h"
#include "host/page_report.h"
#include "host/remembered_stamps.h"
#include "host/status_window.h"
#include "platform/base/text.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;

// How much of a save's error output is kept: its last lines say why.
constexpr std::size_t kKeptErrorBytes = 4096;
constexpr int kPollMilliseconds = 100;

// The addresses of `file` ("-": standard input), one a line, appended to
// `addresses`; false with the reason in `problem` when it cannot be read.
bool ReadAddresses(const std::string& file, std::vector<std::string>& addresses, std::string& problem)
{
    std::ifstream opened;
    if (file != "-") {
        opened.open(file);
        if (!opened) {
            problem = "cannot read addresses from " + file + ": " + std::strerror(errno);
            return false;
        }
    }
    std::istream& in = file == "-" ? std::cin : opened;
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const std::string address(TrimAsciiWhitespace(line));
        if (!address.empty() && address[0] != '#') addresses.push_back(address);
    }
    if (in.bad()) {
        problem = "cannot read addresses from " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The addresses in their first order, each once.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& addresses)
{
    std::vector<std::string> once;
    std::set<std::string> seen;
    for (const auto& address : addresses)
        if (seen.insert(address).second) once.push_back(address);
    return once;
}

// The last line of `text` that holds something.
std::string LastLine(const std::string& text)
{
    std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// This program, to run again for each page.
std::string OwnProgram()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? "pagestower" : program.string();
}

// One page's save while it runs.
struct Job {
    std::string address;
    pid_t pid = -1;
    int reportFd = -1;  // its report line
    int errorFd = -1;   // its error output
    std::string report;
    std::string errors;
};

// Reads what `*fd` has for now into `into`; closes it at its end.
void Drain(int* fd, std::string& into, std::size_t keep = std::string::npos)
{
    char buffer[4096];
    while (*fd >= 0) {
        const ssize_t got = read(*fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            close(*fd);
            *fd = -1;
            return;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        if (into.size() > keep) into.erase(0, into.size() - keep);
    }
}

class Batch {
public:
    Batch(const SaveArgs& args, std::vector<std::string> addresses, std::FILE* report)
        : args_(args), addresses_(std::move(addresses)), report_(report), program_(OwnProgram())
    {
    }
    int Run();

private:
    std::vector<std::string> ArgumentsFor(const std::string& address) const;
    bool Start(const std::string& address);
    void WaitForOutput();
    void Reap();
    void Finish(Job& job, int waitStatus);
    PageReport ReportOf(const Job& job, int waitStatus) const;
    void Record(const PageReport& page);
    std::string Progress() const;
    void PrintSummary() const;

    const SaveArgs& args_;
    std::vector<std::string> addresses_;
    std::FILE* report_;  // not owned; null without --report
    std::string program_;
    std::size_t next_ = 0;
    std::list<Job> running_;
    bool cancelled_ = false;
    int status_ = kExitSaved;
    std::size_t saved_ = 0, skipped_ = 0, cancelledPages_ = 0;
    std::vector<std::pair<std::string, std::string>> failed_;  // address, reason
};

std::vector<std::string> Batch::ArgumentsFor(const std::string& address) const
{
    std::vector<std::string> arguments {program_, CommandName(args_.way)};
    arguments.insert(arguments.end(), args_.pageArgs.begin(), args_.pageArgs.end());
    if (args_.folder.empty()) arguments.insert(arguments.end(), {"-P", "."});
    // An address after "--" is one, whatever it begins with.
    arguments.insert(arguments.end(), {"--quiet", "--report", "/dev/fd/3", "--", address});
    return arguments;
}

// Starts the save of `address`; false when no process can be made.
bool Batch::Start(const std::string& address)
{
    const std::vector<std::string> arguments = ArgumentsFor(address);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int reportPipe[2], errorPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        close(reportPipe[0]);
        close(reportPipe[1]);
        return false;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec: other threads run.
        setsid();
        // Should the batch end without cancelling it, the save cancels itself.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != parent) _exit(kExitCancelled);
        const int targets[][2] = {{null, 0}, {null, 1}, {errorPipe[1], 2}, {reportPipe[1], 3}};
        for (const auto& [from, to] : targets) {
            if (from == to) fcntl(to, F_SETFD, 0);
            else dup2(from, to);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (null >= 0) close(null);
    close(reportPipe[1]);
    close(errorPipe[1]);
    if (pid < 0) {
        close(reportPipe[0]);
        close(errorPipe[0]);
        return false;
    }
    fcntl(reportPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    running_.push_back(Job {address, pid, reportPipe[0], errorPipe[0], {}, {}});
    return true;
}

void Batch::WaitForOutput()
{
    std::vector<pollfd> fds;
    for (const Job& job : running_)
        for (int fd : {job.reportFd, job.errorFd})
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty()) {
        usleep(kPollMilliseconds * 1000);
        return;
    }
    if (poll(fds.data(), fds.size(), kPollMilliseconds) <= 0) return;
    for (Job& job : running_) {
        Drain(&job.reportFd, job.report);
        Drain(&job.errorFd, job.errors, kKeptErrorBytes);
    }
}

void Batch::Reap()
{
    for (auto job = running_.begin(); job != running_.end();) {
        int waitStatus = 0;
        if (waitpid(job->pid, &waitStatus, WNOHANG) != job->pid) {
            ++job;
            continue;
        }
        Finish(*job, waitStatus);
        job = running_.erase(job);
    }
}

// The page's report: its own line, its exit and, failing those, its last
// words.
PageReport Batch::ReportOf(const Job& job, int waitStatus) const
{
    PageReport page;
    if (auto line = FromJsonLine(LastLine(job.report))) page = *line;
    page.address = RemoveUserInfo(job.address);
    if (WIFEXITED(waitStatus)) {
        page.status = WEXITSTATUS(waitStatus);
    } else {
        const int signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
        page.status = cancelled_ && signal == SIGINT ? kExitCancelled : kExitFailed;
        page.reason = "its save ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    if (page.status == kExitSaved || !page.reason.empty()) return page;
    std::string words = LastLine(job.errors);
    if (words.rfind("pagestower: ", 0) == 0) words.erase(0, 12);
    page.reason = words.empty() ? "its save ended with status " + std::to_string(page.status) : words;
    return page;
}

void Batch::Finish(Job& job, int waitStatus)
{
    // What the pipes still hold; a process the save started may keep them
    // open, so nothing more is waited for.
    Drain(&job.reportFd, job.report);
    Drain(&job.errorFd, job.errors, kKeptErrorBytes);
    for (int* fd : {&job.reportFd, &job.errorFd})
        if (*fd >= 0) close(std::exchange(*fd, -1));
    Record(ReportOf(job, waitStatus));
}

void Batch::Record(const PageReport& page)
{
    status_ = CombinedStatus(status_, page.status);
    if (report_) {
        std::fputs((ToJsonLine(page) + "\n").c_str(), report_);
        std::fflush(report_);
    }
    if (page.status == kExitCancelled) {
        ++cancelledPages_;
    } else if (page.status != kExitSaved) {
        failed_.emplace_back(page.address, page.reason);
    } else if (page.skipped) {
        ++skipped_;
    } else {
        ++saved_;
        // Standard output may carry the report instead.
        if (!args_.quiet && args_.reportFile != "-") std::printf("saved %s\n", page.file.c_str());
        std::fflush(stdout);
    }
}

// "Saving pages: 12 of 50 done, 4 at work, 1 failed".
std::string Batch::Progress() const
{
    const std::size_t done = saved_ + skipped_ + failed_.size() + cancelledPages_;
    std::string line = "Saving pages: " + std::to_string(done) + " of " + std::to_string(addresses_.size()) +
                       " done, " + std::to_string(running_.size()) + " at work";
    if (!failed_.empty()) line += ", " + std::to_string(failed_.size()) + " failed";
    return line;
}

void Batch::PrintSummary() const
{
    if (args_.quiet && failed_.empty() && !cancelled_) return;
    std::string text = "pagestower: saved " + std::to_string(saved_ + skipped_) + " of " +
                       std::to_string(addresses_.size()) + " pages";
    if (skipped_ > 0) text += " (" + std::to_string(skipped_) + " saved already)";
    if (cancelled_) text += "; cancelled";
    if (!failed_.empty()) text += "; " + std::to_string(failed_.size()) + " failed:";
    text += "\n";
    for (const auto& [address, reason] : failed_) {
        // "cannot load ADDRESS: why" says the address once more.
        const std::string again = "cannot load " + address + ": ";
        text += "  " + address + ": " + (reason.rfind(again, 0) == 0 ? reason.substr(again.size()) : reason) + "\n";
    }
    std::fputs(text.c_str(), stderr);
}

int Batch::Run()
{
    SetConsoleQuiet(args_.quiet);
    auto window = StatusWindow::Start("Saving...", Progress());
    while (next_ < addresses_.size() || !running_.empty()) {
        if (!cancelled_ && window->CancelRequested()) {
            cancelled_ = true;
            for (const Job& job : running_) kill(job.pid, SIGINT);
        }
        while (!cancelled_ && next_ < addresses_.size() && running_.size() < static_cast<std::size_t>(args_.jobs)) {
            const std::string& address = addresses_[next_++];
            if (Start(address)) continue;
            Record(PageReport {RemoveUserInfo(address), "", kExitFailed,
                               std::string("no process for its save: ") + std::strerror(errno)});
        }
        if (cancelled_ && running_.empty()) break;
        WaitForOutput();
        Reap();
        window->Report(Progress());
    }
    window->Close();
    PrintSummary();
    return cancelled_ ? kExitCancelled : status_;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

int RunBatch(const SaveArgs& args)
{
    std::vector<std::string> addresses = args.urls;
    std::string problem;
    if (!args.inputFile.empty() && !ReadAddresses(args.inputFile, addresses, problem)) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return kExitFileError;
    }
    std::error_code error;
    if (!args.folder.empty() && !fs::is_directory(args.folder, error) && !fs::create_directories(args.folder, error)) {
        std::fprintf(stderr, "pagestower: cannot make the folder %s: %s\n", args.folder.c_str(), error.message().c_str());
        return kExitFileError;
    }
    std::unique_ptr<std::FILE, FileCloser> report;
    if (!args.reportFile.empty()) {
        // "e": not handed to the pages' saves.
        report.reset(args.reportFile == "-" ? fdopen(dup(STDOUT_FILENO), "we") : std::fopen(args.reportFile.c_str(), "we"));
        if (!report) {
            std::fprintf(stderr, "pagestower: cannot write the report %s: %s\n", args.reportFile.c_str(),
                         std::strerror(errno));
            return kExitFileError;
        }
    }
    // The pages answer the dialog's boxes for their own sake; the user's
    // next dialog shows them as they were.
    RememberedStamps stamps;
    return Batch(args, WithoutRepeats(addresses), report.get()).Run();
}
