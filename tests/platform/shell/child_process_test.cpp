// A helper program that ends with its owner: it gets exactly the descriptors
// it is given, and neither it nor what it started outlives its object or
// the thread that started it.
#include "platform/shell/child_process.h"

#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using shell::ChildProcess;
using testing_support::TempDir;

// Running: there, and not a zombie waiting for its parent.
bool Alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process ids a shell child wrote to `file`, one a line, once it has.
std::vector<pid_t> PidsIn(const std::string& file, std::size_t count)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 400 && pids.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::istringstream lines(ReadAll(file));
        pids.clear();
        for (pid_t pid; lines >> pid;) pids.push_back(pid);
    }
    return pids;
}

TEST(ChildProcess, GetsTheDescriptorsItIsGivenAndNoOthers)
{
    TempDir dir;
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    // An open descriptor of ours without close-on-exec: the child must not
    // see it.
    const int stray = open("/dev/null", O_RDONLY);
    ChildProcess::Options options;
    options.descriptors = {{4, pipe[1]}};
    options.outputFile = dir / "out";
    std::string error;
    auto child = ChildProcess::Start(
        {"sh", "-c", "echo through >&4; ls /proc/self/fd; echo to-output; echo to-error >&2"}, options, error);
    ASSERT_TRUE(child) << error;
    close(pipe[1]);
    char buffer[64] = {};
    ASSERT_GT(read(pipe[0], buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "through\n");
    close(pipe[0]);
    std::string how;
    ASSERT_TRUE(testing_support::Eventually([&] { return child->Ended(&how); }));
    EXPECT_EQ(how, "exit status 0");
    const std::string output = ReadAll(dir / "out");
    EXPECT_NE(output.find("to-output"), std::string::npos);
    EXPECT_NE(output.find("to-error"), std::string::npos);
    // 0, 1, 2, 4 and the descriptor ls reads the folder with.
    EXPECT_EQ(output.find("\n" + std::to_string(stray) + "\n"), std::string::npos) << output;
    close(stray);
}

TEST(ChildProcess, ItAndWhatItStartedEndWithItsObject)
{
    TempDir dir;
    ChildProcess::Options options;
    std::string error;
    auto child = ChildProcess::Start(
        {"sh", "-c", "sleep 60 & echo $$ > " + dir / "pids" + "; echo $! >> " + dir / "pids" + "; wait"}, options,
        error);
    ASSERT_TRUE(child) << error;
    const auto pids = PidsIn(dir / "pids", 2);
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_FALSE(child->Ended());
    child.reset();
    // The shell is reaped; the sleep, init's now, goes within moments.
    EXPECT_FALSE(Alive(pids[0]));
    EXPECT_TRUE(testing_support::Eventually([&] { return !Alive(pids[1]); }));
}

TEST(ChildProcess, EndsWhenTheThreadThatStartedItEnds)
{
    ChildProcess* child = nullptr;
    std::thread starter([&] {
        std::string error;
        auto started = ChildProcess::Start({"sh", "-c", "exec sleep 60"}, {}, error);
        ASSERT_TRUE(started) << error;
        // Held past its thread, as if its owner had died with the thread.
        child = started.release();
    });
    starter.join();
    ASSERT_TRUE(child);
    std::string how;
    EXPECT_TRUE(testing_support::Eventually([&] { return child->Ended(&how); }));
    EXPECT_EQ(how, "killed by signal 9");
    delete child;
}

TEST(ChildProcess, TellsWhyItCouldNotStartOrHowItEnded)
{
    std::string error;
    EXPECT_FALSE(ChildProcess::Start({"/nonexistent/browser"}, {}, error));
    EXPECT_NE(error.find("/nonexistent/browser"), std::string::npos) << error;
    auto child = ChildProcess::Start({"sh", "-c", "kill -SEGV $$"}, {}, error);
    ASSERT_TRUE(child) << error;
    std::string how;
    ASSERT_TRUE(testing_support::Eventually([&] { return child->Ended(&how); }));
    EXPECT_EQ(how, "killed by signal 11");
}

} // namespace
