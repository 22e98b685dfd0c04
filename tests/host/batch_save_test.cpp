// Batches: many addresses saved into one folder, several at once, each
// independent of the others, with a closing line, a report line per
// address, and a second run that fetches nothing it saved before.
#include "module/settings.h"
#include "platform/registry/registry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// The images served, the sum in PageHits and the lists of the tests follow this number, but the
// expected counts of 50, 48 and 43 + 5 names are written out or implied in the first test, so a
// change here has to be carried there too.
constexpr int kPages = 50;

// One line of a report, read.
struct ReportLine {
    // ReportLines fills these fields by position, so their order has to stay that of its braces.
    // The -1 defaults stand apart from a status of 0 and from a measured time.
    std::string address, file;
    std::int64_t status = -1;
    std::string reason;
    bool skipped = false;
    std::uint64_t saved = 0, failed = 0, bytes = 0;
    double seconds = -1;
};

// Parses each line as a JSON document of its own. A blank line, a missing field or a field of
// another type throws, which fails the calling test, so output mixed with other text cannot be
// passed here.
std::vector<ReportLine> ReportLines(const std::string& text)
{
    namespace json = boost::json;
    std::vector<ReportLine> lines;
    std::istringstream in(text);
    for (std::string read; std::getline(in, read);) {
        const json::object line = json::parse(read).as_object();
        const auto string = [&](const char* name) { return json::value_to<std::string>(line.at(name)); };
        // The conversion is exact: a negative or fractional count throws rather than being rounded
        // or wrapped.
        const auto count = [&](const char* name) { return line.at(name).to_number<std::uint64_t>(); };
        lines.push_back({string("address"), string("file"), line.at("status").to_number<std::int64_t>(), string("reason"),
                         line.at("skipped").as_bool(), count("saved"), count("failed"), count("bytes"),
                         line.at("seconds").to_number<double>()});
    }
    return lines;
}

// Holds the server whose pages count how many requests overlap, the folder the program works in,
// and a settings folder of its own. Page handlers run on the server's threads, so what they share
// with the test is atomic or guarded by the lock.
class BatchSave : public testing::Test {
protected:
    BatchSave()
        : server([this](httplib::Server& s) {
              // Pages answer after a while, so that the saves overlap; how
              // many run at once is counted.
              s.Get(R"(/page/(\d+)\.htm)", [this](const httplib::Request& request, httplib::Response& response) {
                  const int number = std::stoi(request.matches[1]);
                  // The increment returns the count with this request in it, so a request that
                  // runs alone sees 1.
                  const int now = ++atWork;
                  // Raises the maximum without a lock. A failed exchange loads the current maximum
                  // into `most`, and the loop tries again only while this count is larger. With
                  // now = 3 and most = 2, if another thread stores 4 first, most becomes 4 and the
                  // loop ends without lowering it.
                  for (int most = mostAtWork; now > most && !mostAtWork.compare_exchange_weak(most, now);) {
                  }
                  // The request stays counted while it sleeps. Without this pause, saves that do
                  // run side by side might never be seen together, and the first test's lower
                  // bound of 2 would fail.
                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
                  --atWork;
                  // These two pages are the failures the tests expect. They are counted like the
                  // others before the answer, so they are part of both the overlap and the hits.
                  if (number == 13 || number == 37) {
                      response.status = 404;
                      return;
                  }
                  // Every tenth page shares one title: their names are numbered.
                  const std::string title = number % 10 == 0 ? "Shared title" : "Page " + std::to_string(number);
                  // The image address is relative to /page/, so page 7 leads to /image/7.gif,
                  // which makes two files for each page saved.
                  response.set_content("<html><head><title>" + title + "</title></head><body><img src=../image/" +
                                           std::to_string(number) + ".gif></body></html>",
                                       "text/html");
              });
              // Pages that answer only once the test ends.
              s.Get(R"(/hang/.*)", [this](const httplib::Request&, httplib::Response& response) {
                  std::unique_lock guard(lock);
                  ++hanging;
                  // Waiting gives up the lock, so further requests can enter and be counted while
                  // this one hangs. The predicate covers an early wake-up and a `done` set before
                  // the wait; the 30 seconds bound the wait if nobody sets it.
                  released.wait_for(guard, std::chrono::seconds(30), [this] { return done; });
                  response.set_content("<html></html>", "text/html");
              });
          })
    {
        // Every image has its own number in its bytes, so a test can tell from a saved file that
        // it belongs to the right page.
        for (int number = 1; number <= kPages; ++number)
            server.Serve("/image/" + std::to_string(number) + ".gif", "GIF89a " + std::to_string(number), "image/gif");
    }

    // The body runs before the members are destroyed, so hanging handlers are let go while the
    // server, the lock and the condition variable still exist. Otherwise a handler could hold on
    // until its 30 seconds are over.
    ~BatchSave() override
    {
        {
            // Setting the flag under the lock keeps a handler from testing it, finding it false,
            // and then missing the notification before it sleeps.
            std::lock_guard guard(lock);
            done = true;
        }
        released.notify_all();
    }

    // Polls until `count` requests have reached a hanging page. The counter only rises, so it
    // tells how many ever arrived, not how many still wait.
    void WaitForHangingRequests(int count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (hanging >= count) break;
            }
            // Running out of time is not reported here: the caller goes on, and its own
            // expectations have to show the failure.
            if (std::chrono::steady_clock::now() > limit) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::string Address(int number) const { return server.Url("/page/" + std::to_string(number) + ".htm"); }

    // Runs `save` with the given arguments and waits for its result. Relative names such as
    // "pages" come out beneath `dir`, and settings are kept in `config`, apart from those of
    // whoever runs the tests.
    ProgramResult Batch(std::vector<std::string> args, const std::string& input = "")
    {
        args.insert(args.begin(), "save");
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        options.input = input;
        options.folder = dir.Path().string();
        return RunProgram(HostProgram(), args, options);
    }

    // The server's requests of every page, so far.
    int PageHits() const
    {
        // Counts requests for numbered pages only, not for images or hanging pages, and includes
        // those answered with 404. Tests compare two readings, or expect 0.
        int hits = 0;
        for (int number = 1; number <= kPages; ++number) hits += server.Hits("/page/" + std::to_string(number) + ".htm");
        return hits;
    }

    // The members the handlers use are declared before the server: they are constructed before it
    // and destroyed after it, so no handler meets one that is not alive. Keep that order when
    // adding to them.
    std::atomic<int> atWork {0};
    std::atomic<int> mostAtWork {0};
    std::mutex lock;
    std::condition_variable released;
    bool done = false;
    int hanging = 0;
    TestServer server;
    TempDir dir;
    TempDir config;
};

TEST_F(BatchSave, FiftyPagesFourAtOnceTwoFailingThenARunThatFetchesNothingAgain)
{
    // The remark and the blank line must not count as addresses, which the totals of 50 below
    // would show.
    std::string list = "# the pages of the week\n\n";
    for (int number = 1; number <= kPages; ++number) list += Address(number) + "\n";
    WriteFileBytes(dir / "list.txt", list);
    const ProgramResult first =
        Batch({"-i", dir / "list.txt", "-P", "pages", "-j", "4", "--report", dir / "report.jsonl"});
    EXPECT_EQ(first.exitCode, 8) << first.err;
    EXPECT_LE(mostAtWork.load(), 4);
    // The upper bound alone would hold for a batch that ran one page after another; this one shows
    // that saves did overlap.
    EXPECT_GE(mostAtWork.load(), 2);

    // One closing line, then the two that failed.
    const std::string failed = ": the server answered HTTP 404\n";
    const std::string head = "pagestower: saved 48 of 50 pages; 2 failed:\n";
    const std::string thirteen = "  " + Address(13) + failed, thirtySeven = "  " + Address(37) + failed;
    // Pages 13 and 37 may end in either order when several saves run at once, so both orders are
    // accepted.
    EXPECT_TRUE(first.err == head + thirteen + thirtySeven || first.err == head + thirtySeven + thirteen) << first.err;
    // One line for each page saved. The names of the companion folders are not listed here, unlike
    // in the run with one save at a time.
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 48) << first.out;

    // A report line per address, in the order they ended.
    const auto lines = ReportLines(ReadFileBytes(dir / "report.jsonl"));
    ASSERT_EQ(lines.size(), 50u);
    std::set<std::string> addresses, files;
    for (const auto& line : lines) {
        const std::string address = line.address;
        SCOPED_TRACE(address);
        addresses.insert(address);
        const bool missing = address == Address(13) || address == Address(37);
        EXPECT_EQ(line.status, missing ? 8 : 0);
        EXPECT_EQ(line.skipped, false);
        EXPECT_GE(line.seconds, 0.0);
        // A failed page has no file, so it leaves the loop before the size checks, where
        // fs::file_size would throw on a path that does not exist.
        if (missing) {
            EXPECT_EQ(line.reason, "cannot load " + address + ": the server answered HTTP 404");
            EXPECT_EQ(line.file, "");
            continue;
        }
        const std::string file = line.file;
        files.insert(fs::path(file).filename().string());
        EXPECT_EQ(fs::path(file).parent_path(), dir / "pages");
        EXPECT_EQ(line.reason, "");
        EXPECT_EQ(line.saved, 2);  // the page and its image
        EXPECT_EQ(line.failed, 0);
        // The bytes are those of the page and its image together. For ".../Page 7.htm" and the
        // address ".../page/7.htm", the extension is dropped and "_files/7.gif" added, giving
        // ".../Page 7_files/7.gif". Taking the number from the address keeps this right for the
        // pages with a shared title.
        EXPECT_EQ(line.bytes, fs::file_size(file) + fs::file_size(fs::path(file).replace_extension().string() + "_files/" +
                                                                         fs::path(address).stem().string() + ".gif"));
        EXPECT_NE(first.out.find("saved " + file + "\n"), std::string::npos);
    }
    // With 50 lines in all, 50 different addresses mean that none was reported twice and none left
    // out.
    EXPECT_EQ(addresses.size(), 50u);
    // Each page's own name; the five that share a title numbered.
    EXPECT_EQ(files.size(), 48u);
    // Pages 10, 20, 30, 40 and 50 share the title, giving one plain name and the numbers 1 to 4.
    // With the 43 others saved, that makes 48 names. Which page gets which number depends on the
    // order of the saves, so only the names are checked.
    for (const char* name : {"Page 1.htm", "Page 49.htm", "Shared title.htm", "Shared title1.htm", "Shared title4.htm"})
        EXPECT_TRUE(files.count(name)) << name;
    EXPECT_EQ(ReadFileBytes(dir / "pages/Page 7_files/7.gif"), "GIF89a 7");

    // Again, from standard input and with --no-clobber: only the two that
    // failed are asked for.
    const int hitsBefore = PageHits();
    // The report goes to standard output here, and --quiet keeps the "saved" lines out of it, so
    // that ReportLines can parse the whole text.
    const ProgramResult again =
        Batch({"-i", "-", "-P", "pages", "--no-clobber", "--report", "-", "--quiet"}, list);
    EXPECT_EQ(again.exitCode, 8);
    EXPECT_EQ(PageHits() - hitsBefore, 2);
    // Only the beginning is compared, since the two failures listed after it may come in either
    // order.
    EXPECT_EQ(again.err.rfind("pagestower: saved 48 of 50 pages (48 saved already); 2 failed:\n", 0), 0u) << again.err;
    const auto skipped = ReportLines(again.out);
    ASSERT_EQ(skipped.size(), 50u);
    EXPECT_EQ(std::count_if(skipped.begin(), skipped.end(), [](const auto& line) { return line.skipped == true; }),
              48);
}

// The dialog's remembered type and stamps, as "type:bytes" each; "-" for
// one that is not there.
std::string RememberedChoices()
{
    std::string seen;
    for (const char* name : {kFilterIndexSetting, kAddDateStampSetting, kAddTimeStampSetting}) {
        HKEY key = nullptr;
        BYTE data[16] = {};
        // The query overwrites `size` with the length found, so it starts again from the full
        // buffer for each setting.
        DWORD type = REG_NONE, size = sizeof data;
        const bool found = RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) == ERROR_SUCCESS &&
                           RegQueryValueEx(key, name, &type, data, &size) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        // Building the string with its length keeps zero bytes, such as those in the four-byte
        // type number. With nothing remembered the whole result is "- - - ", so a value that was
        // created or deleted shows as clearly as one that changed.
        seen += found ? std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size) + " " : "- ";
    }
    return seen;
}

// Runs each of the three ways of saving against both starting states, six runs in all, and
// compares the settings before and after each.
TEST_F(BatchSave, TheDialogsRememberedChoicesAreTheUsersAfterwards)
{
    // The pages answer the dialog with a complete page and no stamps, page
    // after page; the user's own choices are what the next dialog shows.
    ScopedEnv settings {"XDG_CONFIG_HOME", config.Path().string()};
    struct Way {
        const char* comment;
        std::vector<std::string> args;
    };
    const Way ways[] = {
        {"four at once", {Address(1), Address(2), Address(3), Address(4), Address(5), "-j", "4"}},
        {"one after the other", {Address(1), Address(2), Address(3), "-j", "1"}},
        {"one page", {Address(1)}},
    };
    struct Choices {
        const char* comment;
        bool remembered;  // the archive type and both stamps; else none
    };
    int run = 0;
    for (const Choices& choices : {Choices {"none remembered", false}, Choices {"the archive, both stamps", true}})
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(choices.comment) + ", " + way.comment);
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
            const DWORD archive = 2;
            const BYTE on = 1;
            // The name is compared with kFilterIndexSetting by pointer, not by text. That works
            // because the loop takes its pointers from the same constants. Deleting a value that
            // is not there is harmless here, so its result is not looked at.
            for (const char* name : {kFilterIndexSetting, kAddDateStampSetting, kAddTimeStampSetting}) {
                if (!choices.remembered) RegDeleteValue(key, name);
                else if (name == kFilterIndexSetting)
                    RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&archive), sizeof archive);
                else RegSetValueEx(key, name, REG_BINARY, &on, 1);
            }
            RegCloseKey(key);
            const std::string before = RememberedChoices();
            std::vector<std::string> args = way.args;
            // Each run gets its own folder, out1 to out6, so the check for the image cannot be met
            // by files of an earlier run.
            const std::string folder = "out" + std::to_string(++run);
            args.insert(args.end(), {"-P", folder, "--quiet"});
            const ProgramResult saved = Batch(args);
            EXPECT_EQ(saved.exitCode, 0) << saved.err;
            // A companion folder exists only for a complete page, so this shows that a remembered
            // archive type did not decide how the batch saved.
            EXPECT_TRUE(fs::exists(dir / (folder + "/Page 1_files/1.gif"))) << "not saved complete";
            EXPECT_EQ(RememberedChoices(), before);
        }
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        const std::string stat = ReadFileBytes(entry.path() / "stat");
        // Reading starts after the last ')', because the name may hold brackets as well as blanks:
        // "42 (a) b) S 7" leaves " S 7", state S and parent 7. Should a process be gone and its
        // text empty, npos + 1 wraps to 0, the extraction fails and the entry is passed over.
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

TEST_F(BatchSave, ASaveThatCrashesStopsNoneOfTheOthers)
{
    // The hanging page comes first, so one of the two processes is held by it while the other
    // works through the remaining three.
    WriteFileBytes(dir / "list.txt", server.Url("/hang/crash.htm") + "\n" + Address(1) + "\n" + Address(2) + "\n" +
                                         Address(3) + "\n");
    ProgramResult run;
    {
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        options.folder = dir.Path().string();
        // The process saving the first page is killed, as the kernel kills
        // one that takes all memory: once the other has saved the rest and
        // gone, it is the one left.
        options.whileRunning = [this](pid_t batch) {
            WaitForHangingRequests(1);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            std::vector<pid_t> left;
            // The children are listed anew each time round, until the one that finished has gone.
            // Killing earlier could hit the process that is still saving the other pages.
            while ((left = ChildrenOf(batch)).size() != 1 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // With none or several left when time runs out, nothing is killed, and the
            // expectations on the result fail instead.
            if (left.size() == 1) kill(left.front(), SIGKILL);
        };
        run = RunProgram(HostProgram(),
                         {"save", "-i", dir / "list.txt", "-P", "out", "-j", "2", "--report", dir / "report.jsonl"},
                         options);
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "pagestower: saved 3 of 4 pages; 1 failed:\n  " + server.Url("/hang/crash.htm") +
                           ": its save ended by signal 9 (Killed)\n");
    for (const char* page : {"out/Page 1.htm", "out/Page 2.htm", "out/Page 3.htm"}) EXPECT_TRUE(fs::exists(dir / page)) << page;
    // The page whose process was killed still has its line in the report, beside the three saved.
    EXPECT_EQ(ReportLines(ReadFileBytes(dir / "report.jsonl")).size(), 4u);
}

TEST_F(BatchSave, OneAtATimeInThisProcess)
{
    // Page 1 is given twice but counted once, hence "2 of 3" below.
    const ProgramResult run = Batch({Address(1), Address(13), Address(2), Address(1), "-P", "one", "-j", "1", "--report", "-"});
    EXPECT_EQ(run.exitCode, 8);
    // The address given twice is saved once; the lines of the saves and
    // the report's come in turn.
    const std::string saved1 = "saved " + (dir / "one/Page 1.htm") + "\n  with its files in " + (dir / "one/Page 1_files") + "\n";
    EXPECT_EQ(run.out.rfind(saved1, 0), 0u) << run.out;
    // Counts report lines by their opening brace, since this output also holds the plain "saved"
    // lines and cannot go through ReportLines. Each line is one flat object, so three braces are
    // three addresses.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '{'), 3) << run.out;
    // With one save at a time the failure is told twice: when it happens, and again in the closing
    // list.
    EXPECT_EQ(run.err, "pagestower: cannot load " + Address(13) + ": the server answered HTTP 404\n"
                       "pagestower: saved 2 of 3 pages; 1 failed:\n  " + Address(13) + ": the server answered HTTP 404\n");
    EXPECT_TRUE(fs::exists(dir / "one/Page 2.htm"));
}

TEST_F(BatchSave, ACancelEndsTheRunningSavesAndStartsNoMore)
{
    // Two hanging pages at the head of the list occupy both saves allowed by -j 2, so none of the
    // ten pages after them can start before the cancel.
    std::string list = server.Url("/hang/a.htm") + "\n" + server.Url("/hang/b.htm") + "\n";
    for (int number = 1; number <= 10; ++number) list += Address(number) + "\n";
    ProgramOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
    options.folder = dir.Path().string();
    options.input = list;
    options.whileRunning = [this](pid_t batch) {
        // Both requests must be under way before the signal, or the report could hold fewer than
        // the two lines expected. The signal goes to the batch process alone, so ending its saves
        // is left to the program.
        WaitForHangingRequests(2);
        kill(batch, SIGINT);
    };
    const ProgramResult run = RunProgram(HostProgram(), {"save", "-i", "-", "-j", "2", "--report", "-"}, options);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.err, "pagestower: saved 0 of 12 pages; cancelled\n");
    const auto lines = ReportLines(run.out);
    // Only the two saves that had started are reported; the ten that never began have no line,
    // though the closing line counts all 12.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const auto& line : lines) EXPECT_EQ(line.status, 130);
    EXPECT_EQ(PageHits(), 0);
}

// Each line of a report holds its fields in one order and one form, which
// the scripts that read reports may rely on: text that is not UTF-8 is
// written with replacement characters, control characters escaped, the
// seconds in plain decimals.
TEST_F(BatchSave, EachReportLineHoldsItsFieldsInOneOrderAndForm)
{
    server.Serve("/plain.htm", "<p>plain</p>");
    // The first two bytes after "Caf" are a valid UTF-8 character and have to survive; only the
    // \xFF is replaced, by the three bytes of U+FFFD.
    const std::string notUtf8 = "Caf\xC3\xA9 \xFF";
    const std::string replaced = "Caf\xC3\xA9 \xEF\xBF\xBD";
    // Holds a bad byte and a quotation mark, so one address tests both replacement and JSON
    // escaping.
    const std::string quoted = server.Url("/\xFF\"q.htm");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string line;  // the bytes and seconds stand as B and S
    } cases[] = {
        {"saved", {server.Url("/plain.htm"), "-o", notUtf8 + ".htm"},
         "{\"address\":\"" + server.Url("/plain.htm") + "\",\"file\":\"" + (dir / replaced) +
             ".htm\",\"status\":0,\"reason\":\"\",\"skipped\":false,\"saved\":1,\"failed\":0,\"bytes\":B,\"seconds\":S}"},
        {"a file name refused", {server.Url("/plain.htm"), "-o", notUtf8 + "\x01.htm"},
         "{\"address\":\"" + server.Url("/plain.htm") + "\",\"file\":\"\",\"status\":3,\"reason\":\"" + replaced +
             "\\u0001.htm: a file name holds no control characters\",\"skipped\":false,\"saved\":0,\"failed\":0,"
             "\"bytes\":B,\"seconds\":S}"},
        {"a page not found", {quoted, "-o", "missing.htm"},
         "{\"address\":\"" + server.Url("/\xEF\xBF\xBD\\\"q.htm") + "\",\"file\":\"\",\"status\":8,\"reason\":"
             "\"cannot load " + server.Url("/\xEF\xBF\xBD\\\"q.htm") + ": the server answered HTTP 404\","
             "\"skipped\":false,\"saved\":0,\"failed\":0,\"bytes\":B,\"seconds\":S}"},
    };
    // Replaces the two figures that vary from run to run, but only if they have the right form:
    // 0.25 matches, while 00.5, 1e-3 or a bare 3 does not. A line in another form is left as it
    // was and fails the comparison.
    const std::regex figures("\"bytes\":[0-9]+,\"seconds\":(0|[1-9][0-9]*)\\.[0-9]{1,3}\\}$");
    for (const auto& [what, args, line] : cases) {
        SCOPED_TRACE(what);
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--quiet", "--report", dir / "report.jsonl"});
        // The exit code differs between the cases and is not checked here; the status in the
        // expected line stands for it.
        Batch(all);
        // All cases write to the same report path, and the comparison is with the whole text, so a
        // line left from the case before would fail it.
        std::string written = ReadFileBytes(dir / "report.jsonl");
        ASSERT_FALSE(written.empty());
        ASSERT_EQ(written.back(), '\n');
        written.pop_back();
        EXPECT_EQ(std::regex_replace(written, figures, "\"bytes\":B,\"seconds\":S}"), line);
    }
}

} // namespace
