#include "host/batch_save.h"

#include "host/exit_status.h"
#include "host/page_report.h"
#include "host/page_save.h"
#include "host/remembered_choices.h"
#include "host/saved_pages.h"
#include "host/status_window.h"
#include "platform/base/text.h"
#include "platform/net/credentials.h"
#include "platform/net/download_cache.h"
#include "platform/net/url_functions.h"
#include "platform/ui/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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
#include <set>

namespace {

namespace fs = std::filesystem;

// How much of a page's error output is kept: its last line says why.
constexpr std::size_t kKeptErrorBytes = 4096;
constexpr int kPollMilliseconds = 100;

// The addresses of a batch: the command line's, then -i's list one line at
// a time, each address once.
class AddressSource {
public:
    explicit AddressSource(const SaveArgs& args) : args_(args)
    {
        if (args.inputFile.empty() || args.inputFile == "-") return;
        file_.open(args.inputFile);
        if (!file_) problem_ = "cannot read addresses from " + args.inputFile + ": " + std::strerror(errno);
    }

    // Why the list cannot be read; empty when it can.
    const std::string& Problem() const { return problem_; }

    // The next address; false at the end (or when the list cannot be read).
    bool Next(std::string& address)
    {
        while (given_ < args_.urls.size()) {
            address = args_.urls[given_++];
            if (seen_.insert(address).second) return true;
        }
        if (args_.inputFile.empty() || !problem_.empty()) return false;
        std::istream& in = args_.inputFile == "-" ? std::cin : file_;
        for (std::string line; std::getline(in, line);) {
            if (lines_++ == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            address = std::string(TrimAsciiWhitespace(line));
            if (!address.empty() && address[0] != '#' && seen_.insert(address).second) return true;
        }
        if (in.bad()) problem_ = "cannot read addresses from " + args_.inputFile + ": " + std::strerror(errno);
        return false;
    }

private:
    const SaveArgs& args_;
    std::ifstream file_;
    std::string problem_;
    std::size_t given_ = 0;
    std::size_t lines_ = 0;
    std::set<std::string> seen_;
};

// What the pages of a batch came to: the exit status, the counts and the
// closing line.
class BatchSummary {
public:
    void Record(const PageReport& page)
    {
        status_ = CombinedStatus(status_, page.status);
        if (page.status == kExitCancelled) cancelled_ = true;
        else if (page.status != kExitSaved) failed_.emplace_back(page.address, page.reason);
        else if (page.skipped) ++skipped_;
        else ++saved_;
    }
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    int Status() const { return cancelled_ ? kExitCancelled : status_; }
    std::size_t Done() const { return saved_ + skipped_ + failed_.size(); }
    std::size_t Failed() const { return failed_.size(); }

    // "pagestower: saved 198 of 200 pages; 2 failed:" and a line for each.
    void Print(std::size_t pages, bool quiet) const
    {
        if (quiet && failed_.empty() && !cancelled_) return;
        std::string text = "pagestower: saved " + std::to_string(saved_ + skipped_) + " of " +
                           std::to_string(pages) + " pages";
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

private:
    int status_ = kExitSaved;
    bool cancelled_ = false;
    std::size_t saved_ = 0, skipped_ = 0;
    std::vector<std::pair<std::string, std::string>> failed_;  // address, reason
};

// -j 1: each page in turn, in this process.
int SaveOneByOne(const SaveArgs& args, AddressSource& addresses, ReportFile& report)
{
    BatchSummary summary;
    std::size_t pages = 0;
    for (std::string address; addresses.Next(address);) {
        ++pages;
        PageSave save(args, address);
        save.Run();
        summary.Record(save.Report());
        if (!report.Write(save.Report())) return kExitFileError;
        // Nothing of one page's is kept for the next.
        net::DownloadCache::Instance().Clear();
        net::ForgetCredentials();
        if (summary.Cancelled()) break;
    }
    if (!addresses.Problem().empty()) {
        std::fprintf(stderr, "pagestower: %s\n", addresses.Problem().c_str());
        return kExitFileError;
    }
    summary.Print(pages, args.quiet);
    return summary.Status();
}

// The last line of `text` that holds something.
std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

// This program, to run again for the pages.
std::string OwnProgram()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? "pagestower" : program.string();
}

// Reads what `*fd` has for now into `into`; closes it at its end.
void Drain(int* fd, std::string& into, std::size_t keep = std::string::npos)
{
    char buffer[4096];
    while (*fd >= 0) {
        const ssize_t got = read(*fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            close(std::exchange(*fd, -1));
            return;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        if (into.size() > keep) into.erase(0, into.size() - keep);
    }
}

// One process saving pages for the batch, one address at a time.
struct Worker {
    pid_t pid = -1;
    int input = -1;     // the addresses it is given
    int reportFd = -1;  // the report lines it answers with
    int errorFd = -1;   // its error output
    int ended = -1;     // readable once it has ended (a pidfd); -1 without one
    std::string address;  // the page it saves now; empty while it waits
    std::string report;   // what came of its report lines, not yet read
    std::string errors;   // the error output of its page
};

// -j N: the pages on N processes (the steps in batch_save.h).
class Workers {
public:
    Workers(const SaveArgs& args, std::vector<std::string> addresses, ReportFile& report)
        : args_(args), addresses_(std::move(addresses)), report_(report), program_(OwnProgram())
    {
    }
    int Run();

private:
    std::vector<std::string> Arguments() const;
    bool Start();
    void Feed(Worker& worker);
    void WaitForOutput();
    void ReadReports(Worker& worker);
    void Reap();
    PageReport Ended(const Worker& worker, int waitStatus) const;
    void Record(const PageReport& page);
    std::string Progress() const;

    const SaveArgs& args_;
    std::vector<std::string> addresses_;
    ReportFile& report_;
    std::string program_;
    std::size_t next_ = 0;
    std::list<Worker> workers_;
    BatchSummary summary_;
    bool writeFailed_ = false;
};

std::vector<std::string> Workers::Arguments() const
{
    std::vector<std::string> arguments {program_, CommandName(args_.way)};
    arguments.insert(arguments.end(), args_.pageArgs.begin(), args_.pageArgs.end());
    if (args_.folder.empty()) arguments.insert(arguments.end(), {"-P", "."});
    arguments.insert(arguments.end(), {"-j", "1", "-i", "-", "--quiet", "--report", "/dev/fd/3"});
    return arguments;
}

// Starts a process for the pages; false when none can be made.
bool Workers::Start()
{
    const std::vector<std::string> arguments = Arguments();
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipes[3][2];
    int made = 0;
    while (made < 3 && pipe2(pipes[made], O_CLOEXEC) == 0) ++made;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = made == 3 && null >= 0 ? fork() : -1;
    if (pid == 0) {
        // Only async-signal-safe calls until exec: other threads run.
        setsid();
        // Should the batch end without cancelling it, its pages cancel themselves.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != parent) _exit(kExitCancelled);
        const int targets[][2] = {{pipes[0][0], 0}, {null, 1}, {pipes[2][1], 2}, {pipes[1][1], 3}};
        for (const auto& [from, to] : targets) {
            if (from == to) fcntl(to, F_SETFD, 0);
            else dup2(from, to);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (null >= 0) close(null);
    for (int i = 0; i < made; ++i) close(pipes[i][i == 0 ? 0 : 1]);
    if (pid < 0) {
        for (int i = 0; i < made; ++i) close(pipes[i][i == 0 ? 1 : 0]);
        return false;
    }
    for (int i : {1, 2}) fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
    // Its end wakes the batch at once, even while a process its page
    // started holds its pipes open.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    workers_.push_back(Worker {pid, pipes[0][1], pipes[1][0], pipes[2][0], ended, {}, {}, {}});
    Feed(workers_.back());
    return true;
}

// Gives the worker the next address, or tells it there is none.
void Workers::Feed(Worker& worker)
{
    if (worker.input < 0) return;
    if (summary_.Cancelled() || next_ == addresses_.size()) {
        close(std::exchange(worker.input, -1));
        return;
    }
    worker.address = addresses_[next_++];
    worker.errors.clear();
    const std::string line = worker.address + "\n";
    // A worker gone meanwhile is met when it is reaped.
    if (write(worker.input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        close(std::exchange(worker.input, -1));
}

void Workers::WaitForOutput()
{
    std::vector<pollfd> fds;
    for (const Worker& worker : workers_)
        for (int fd : {worker.reportFd, worker.errorFd, worker.ended})
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty()) usleep(kPollMilliseconds * 1000);
    else if (poll(fds.data(), fds.size(), kPollMilliseconds) <= 0) return;
    for (Worker& worker : workers_) {
        Drain(&worker.errorFd, worker.errors, kKeptErrorBytes);
        ReadReports(worker);
    }
}

// Each whole report line: the page of the worker's address is done.
void Workers::ReadReports(Worker& worker)
{
    Drain(&worker.reportFd, worker.report);
    for (std::size_t end; (end = worker.report.find('\n')) != std::string::npos;) {
        const std::string line = worker.report.substr(0, end);
        worker.report.erase(0, end + 1);
        if (worker.address.empty()) continue;
        PageReport page;
        if (auto read = FromJsonLine(line)) page = *read;
        else page = PageReport {"", "", kExitFailed, "its save gave no report line"};
        page.address = RemoveUserInfo(worker.address);
        Record(page);
        worker.address.clear();
        Feed(worker);
    }
}

// The report of the page a worker was saving when it ended: how it ended
// and its last words.
PageReport Workers::Ended(const Worker& worker, int waitStatus) const
{
    PageReport page;
    page.address = RemoveUserInfo(worker.address);
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        page.status = summary_.Cancelled() && signal == SIGINT ? kExitCancelled : kExitFailed;
        page.reason = "its save ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return page;
    }
    page.status = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != kExitSaved ? WEXITSTATUS(waitStatus) : kExitFailed;
    std::string words = LastLine(worker.errors);
    if (words.rfind("pagestower: ", 0) == 0) words.erase(0, 12);
    page.reason = words.empty() ? "its save ended without a report" : words;
    return page;
}

void Workers::Reap()
{
    for (auto worker = workers_.begin(); worker != workers_.end();) {
        int waitStatus = 0;
        if (waitpid(worker->pid, &waitStatus, WNOHANG) != worker->pid) {
            ++worker;
            continue;
        }
        // What the pipes still hold; a process its page started may keep
        // them open, so nothing more is waited for.
        Drain(&worker->errorFd, worker->errors, kKeptErrorBytes);
        ReadReports(*worker);
        if (!worker->address.empty()) Record(Ended(*worker, waitStatus));
        for (int* fd : {&worker->input, &worker->reportFd, &worker->errorFd, &worker->ended})
            if (*fd >= 0) close(std::exchange(*fd, -1));
        worker = workers_.erase(worker);
    }
}

void Workers::Record(const PageReport& page)
{
    summary_.Record(page);
    writeFailed_ = !report_.Write(page) || writeFailed_;
    // Standard output may carry the report instead.
    if (page.status != kExitSaved || page.skipped || args_.quiet || args_.reportFile == "-") return;
    std::printf("saved %s\n", page.file.c_str());
    std::fflush(stdout);
}

// "Saving pages: 12 of 50 done, 4 at work, 1 failed".
std::string Workers::Progress() const
{
    std::string line = "Saving pages: " + std::to_string(summary_.Done()) + " of " +
                       std::to_string(addresses_.size()) + " done, " + std::to_string(workers_.size()) + " at work";
    if (summary_.Failed() > 0) line += ", " + std::to_string(summary_.Failed()) + " failed";
    return line;
}

int Workers::Run()
{
    SetConsoleQuiet(args_.quiet);
    // A worker gone while it is given an address is met when it is reaped.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    auto window = StatusWindow::Start("Saving...", Progress());
    for (;;) {
        if (!summary_.Cancelled() && window->CancelRequested()) {
            summary_.Cancel();
            for (Worker& worker : workers_) {
                kill(worker.pid, SIGINT);
                if (worker.input >= 0) close(std::exchange(worker.input, -1));
            }
        }
        while (!summary_.Cancelled() && next_ < addresses_.size() &&
               workers_.size() < static_cast<std::size_t>(args_.jobs)) {
            if (Start()) continue;
            Record(PageReport {RemoveUserInfo(addresses_[next_++]), "", kExitFailed,
                               std::string("no process for its save: ") + std::strerror(errno)});
        }
        if (workers_.empty()) break;
        WaitForOutput();
        Reap();
        window->Report(Progress());
    }
    window->Close();
    sigaction(SIGPIPE, &previous, nullptr);
    summary_.Print(addresses_.size(), args_.quiet);
    return writeFailed_ ? kExitFileError : summary_.Status();
}

} // namespace

int RunBatch(const SaveArgs& args)
{
    AddressSource addresses(args);
    if (!addresses.Problem().empty()) {
        std::fprintf(stderr, "pagestower: %s\n", addresses.Problem().c_str());
        return kExitFileError;
    }
    std::string problem;
    if (!args.folder.empty() && !MakeFolder(args.folder, problem)) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return kExitFileError;
    }
    ReportFile report;
    if (!report.Open(args.reportFile)) return kExitFileError;
    // The pages answer the dialog for their own sake; the user's next
    // dialog shows it as it was.
    RememberedChoices choices;
    if (args.jobs == 1) return SaveOneByOne(args, addresses, report);
    std::vector<std::string> all;
    for (std::string address; addresses.Next(address);) all.push_back(address);
    if (!addresses.Problem().empty()) {
        std::fprintf(stderr, "pagestower: %s\n", addresses.Problem().c_str());
        return kExitFileError;
    }
    return Workers(args, std::move(all), report).Run();
}
