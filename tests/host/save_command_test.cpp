// pagestower save as a user runs it: the program, its options, what it
// writes and the one line it gives when it fails.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

using CommandArgs = std::vector<std::string>;

struct Outcome {
    int status;
    std::string errors;
};

class SaveCommand : public testing::Test {
protected:
    void SetUp() override
    {
        server.Serve("/page.htm", "<html><body><p>hello</p></body></html>");
    }
    Outcome Save(CommandArgs args)
    {
        args.insert(args.begin(), "save");
        const auto run = testing_support::RunProgram(testing_support::HostProgram(), args);
        return Outcome {run.exitCode, run.err};
    }
    TestServer server;
    TempDir dir;
    TempDir config;  // the save dialog's settings
    testing_support::ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
};

TEST_F(SaveCommand, AddsTheExtensionAndWritesThePage)
{
    Outcome run = Save({server.Url("/page.htm"), "-o", dir / "saved", "--quiet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(fs::file_size(dir / "saved.htm"), 0u);
    EXPECT_TRUE(fs::is_directory(dir / "saved_files"));
}

TEST_F(SaveCommand, AnExistingFileIsReplacedOnlyWhenAskedTo)
{
    const std::string page = dir / "page.htm";
    WriteFileBytes(page, "the user's own file");
    Outcome refused = Save({server.Url("/page.htm"), "-o", page, "--quiet"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "pagestower: " + page + " exists; give --overwrite to replace it\n");
    EXPECT_EQ(ReadFileBytes(page), "the user's own file");
    EXPECT_FALSE(fs::exists(dir / "page_files"));

    Outcome replaced = Save({server.Url("/page.htm"), "-o", page, "--quiet", "--overwrite"});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(ReadFileBytes(page).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(SaveCommand, ArchiveByItsExtensionOrByTypeAndReplacedOnlyWhenAskedTo)
{
    const std::string archive = dir / "page.mht";
    Outcome byName = Save({server.Url("/page.htm"), "-o", archive, "--quiet"});
    EXPECT_EQ(byName.status, 0);
    EXPECT_EQ(byName.errors, "");
    EXPECT_EQ(ReadFileBytes(archive).rfind("From: <Saved by Tarvolen Pagestower>\r\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "page_files"));

    Outcome refused = Save({server.Url("/page.htm"), "-o", archive, "--quiet"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "pagestower: " + archive + " exists; give --overwrite to replace it\n");
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", archive, "--quiet", "--overwrite"}).status, 0);

    // --type mht adds ".mht" to a name without an extension.
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "typed", "--type", "mht", "--quiet"}).status, 0);
    EXPECT_GT(fs::file_size(dir / "typed.mht"), 0u);
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "other.mht", "--type", "htm", "--quiet"}).status, 0);
    EXPECT_TRUE(fs::is_directory(dir / "other_files"));
    EXPECT_EQ(Save({server.Url("/page.htm"), "-o", dir / "x", "--type", "zip"}).status, 2);
}

TEST_F(SaveCommand, FailuresGiveOneLineAndNonZeroStatus)
{
    fs::create_directory(dir.Path() / "folder.htm");
    WriteFileBytes(dir.Path() / "plain-file", "x");
    struct Row {
        const char* comment;
        CommandArgs args;
        int status;
        std::string errorStart;  // the errors begin so
        int lines;               // in as many lines (a failure's; the usage is not counted)
    };
    const Row rows[] = {
        {"no address", {"-o", dir / "x.htm"}, 2, "usage: pagestower save", 0},
        {"unknown option", {server.Url("/page.htm"), "-o", dir / "x.htm", "--fast"}, 2,
         "pagestower save: unexpected argument '--fast'", 0},
        {"a page that cannot be loaded", {server.Url("/missing.htm"), "-o", dir / "x.htm"}, 1,
         "pagestower: cannot load " + server.Url("/missing.htm"), 1},
        {"the file is a folder", {server.Url("/page.htm"), "-o", dir / "folder.htm", "--overwrite"}, 1,
         "pagestower: " + (dir / "folder.htm") + " is a folder", 1},
        {"no folder can be made", {server.Url("/page.htm"), "-o", dir / "plain-file/x.htm"}, 1,
         "Error: Sorry, cannot create folder, please, specify existing folder (" + (dir / "plain-file/x_files") +
             ": a file stands where a folder of its path should be)",
         1},
        {"an archive in no folder", {server.Url("/page.htm"), "-o", dir / "none/x.mht"}, 1,
         "pagestower: cannot write " + (dir / "none/x.mht") + ": No such file or directory", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        Outcome run = Save(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.errors.rfind(row.errorStart, 0), 0u) << run.errors;
        if (row.status == 1) {
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), row.lines) << run.errors;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "x.htm"));
}

} // namespace
