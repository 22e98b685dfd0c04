/*
 * Starts real programs, scripts written to a temporary folder, and checks what reaches them. A
 * started program answers through a file that the test polls for, and the viewer through what
 * FakeViewer recorded. The environment variables that decide the outcome are replaced for the
 * length of a scope.
 */
#include "platform/shell/process.h"

#include "tests/support/eventually.h"
#include "tests/support/fake_viewer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::Eventually;
using testing_support::FakeViewer;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(StartProcess, ArgumentsArriveAsTheyStandWithNothingOfTheCallersOpen)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "a folder");
    const std::string script = dir / "a folder/record";
    // The script writes to another name and moves the result here last, so once this file exists
    // it is complete.
    const std::string record = dir / "record.txt";
    // Its arguments one a line, then where its standard streams go.
    WriteFileBytes(script, "#!/bin/sh\nstreams=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
                           "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo \"$streams\"; } > \"$0.tmp\"\n"
                           "mv \"$0.tmp\" " + record + "\n");
    // Without the execute bit the start would fail, as the next test shows with "plain".
    chmod(script.c_str(), 0755);
    // A shell in between would split, unquote or run these; the empty last argument must still
    // arrive, as a blank line.
    ASSERT_TRUE(shell::StartProcess({script, "two words", "it's \"quoted\"", "$HOME;rm -rf x", ""}));
    ASSERT_TRUE(Eventually([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadFileBytes(record),
              "two words\nit's \"quoted\"\n$HOME;rm -rf x\n\n/dev/null\n/dev/null\n/dev/null\n");
    // Nothing is left for the caller to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means no child at all: a running one would have given 0, an unreaped one its process
    // id.
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProcess, ProgramsThatAreNotThereDoNotStart)
{
    TempDir dir;
    WriteFileBytes(dir / "plain", "not a program");
    // The temporary folder is now the whole PATH, so "plain" can be found by name but "sh" cannot.
    ScopedEnv path("PATH", dir.Path().string());
    EXPECT_FALSE(shell::StartProcess({"no-such-program"}));
    EXPECT_FALSE(shell::StartProcess({"plain"}));        // not executable
    EXPECT_FALSE(shell::StartProcess({dir / "plain"}));
    EXPECT_FALSE(shell::StartProcess({}));
    EXPECT_EQ(shell::FindProgram("sh"), "");            // not on this PATH
    // A name with a slash is not searched for on PATH.
    EXPECT_EQ(shell::FindProgram("/bin/sh"), "/bin/sh");
}

TEST(ShellOpen, TheDesktopsViewerWhereThereIsADesktop)
{
    FakeViewer viewer;
    {
        ScopedEnv noDisplay("DISPLAY", "");
        ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        EXPECT_FALSE(shell::ShellOpen("/some/file.htm"));
    }
    // An empty target is refused even with a viewer at hand.
    EXPECT_FALSE(shell::ShellOpen(""));
    EXPECT_TRUE(shell::ShellOpen("/a folder/with blanks.htm"));
    EXPECT_EQ(viewer.Opened(), "/a folder/with blanks.htm\n");
}

} // namespace
