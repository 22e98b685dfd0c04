// The shell's copy: where the copies go, its questions and its messages,
// and what a copy that fails leaves behind.
#include "platform/ui/file_operation.h"

#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The result of copying `from` to `to` with `flags`, and what was printed.
struct Copy {
    int result;
    bool aborted;
    std::string messages;
};

Copy CopyWithShell(const std::string& from, const std::string& to, FILEOP_FLAGS flags)
{
    // Both names are lists: each name ends with a null and the list with another one. The
    // operation holds only pointers into these strings, so they have to live until the call is
    // over.
    const std::string fromList = from + '\0' + '\0';
    const std::string toList = to + '\0' + '\0';
    SHFILEOPSTRUCTA operation;
    operation.wFunc = FO_COPY;
    operation.pFrom = fromList.c_str();
    operation.pTo = toList.c_str();
    operation.fFlags = flags;
    // Capturing spans this one call, so the messages of one copy do not mix with those of the
    // next.
    testing::internal::CaptureStderr();
    const int result = SHFileOperationA(&operation);
    return Copy {result, operation.fAnyOperationsAborted != 0, testing::internal::GetCapturedStderr()};
}

// Agrees beforehand to replacing files and making folders. Errors are still printed; FOF_NOERRORUI
// is what silences those.
constexpr FILEOP_FLAGS kQuiet = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;

TEST(ShellCopy, CopiesIntoFoldersAndMissingFoldersKeepingNamesAndPermissions)
{
    TempDir dir;
    const std::string source = dir / "a*b c.txt";  // any character a name may hold
    WriteFileBytes(source, testing_support::PatternBytes(200000));
    ::chmod(source.c_str(), 0640);
    fs::create_directory(dir / "into");
    // An existing folder as the target means "into it, under the source's name".
    EXPECT_EQ(CopyWithShell(source, dir / "into", kQuiet).result, 0);
    EXPECT_EQ(ReadFileBytes(dir / "into/a*b c.txt"), ReadFileBytes(source));
    EXPECT_EQ(fs::status(dir / "into/a*b c.txt").permissions(), fs::perms(0640));
    // A target that does not exist names the copy itself: "new" and "deeper" are made as folders,
    // copy.txt is the file.
    EXPECT_EQ(CopyWithShell(source, dir / "new/deeper/copy.txt", kQuiet).result, 0);
    EXPECT_EQ(ReadFileBytes(dir / "new/deeper/copy.txt"), ReadFileBytes(source));
}

TEST(ShellCopy, AsksBeforeReplacingAndBeforeMakingFolders)
{
    TempDir dir;
    WriteFileBytes(dir / "source", "new");
    WriteFileBytes(dir / "target", "old");
    // Without a terminal a question is printed and answered No.
    const Copy replace = CopyWithShell(dir / "source", dir / "target", 0);
    // A question answered No is not an error: the result stays 0 and only the aborted flag tells
    // that nothing was copied.
    EXPECT_EQ(replace.result, 0);
    EXPECT_TRUE(replace.aborted);
    EXPECT_NE(replace.messages.find("already exists. Do you want to replace it?"), std::string::npos)
        << replace.messages;
    EXPECT_EQ(ReadFileBytes(dir / "target"), "old");
    const Copy folder = CopyWithShell(dir / "source", dir / "missing/target", 0);
    EXPECT_TRUE(folder.aborted);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(CopyWithShell(dir / "source", dir / "target", kQuiet).result, 0);
    EXPECT_EQ(ReadFileBytes(dir / "target"), "new");
}

TEST(ShellCopy, AFailureIsShownAndLeavesTheEarlierTarget)
{
    TempDir dir;
    const Copy missing = CopyWithShell(dir / "none.txt", dir / "target", kQuiet);
    // The result of a failed copy is the errno value of its cause.
    EXPECT_EQ(missing.result, ENOENT);
    // The message gives the file's last name only, not the path through the temporary folder.
    EXPECT_EQ(missing.messages, "Error Copying File: Cannot copy none.txt: No such file or directory\n");
    EXPECT_EQ(CopyWithShell(dir / "none.txt", dir / "target", kQuiet | FOF_NOERRORUI).messages, "");

    WriteFileBytes(dir / "self", "mine");
    // Copying a file onto itself is refused before its content can be lost.
    EXPECT_EQ(CopyWithShell(dir / "self", dir / "self", kQuiet).result, EINVAL);
    EXPECT_EQ(ReadFileBytes(dir / "self"), "mine");

    // The copy cannot be written whole: the earlier file stays, no part of
    // the copy is left.
    WriteFileBytes(dir / "big", testing_support::PatternBytes(10000));
    WriteFileBytes(dir / "earlier", "the earlier file");
    {
        // 10000 bytes cannot fit under a limit of 1000, so the copy breaks off with EFBIG partway.
        // The block lifts the limit again before the checks.
        testing_support::ScopedFileSizeLimit small(1000);
        EXPECT_EQ(CopyWithShell(dir / "big", dir / "earlier", kQuiet).result, EFBIG);
    }
    EXPECT_EQ(ReadFileBytes(dir / "earlier"), "the earlier file");
    // The three entries are "self", "big" and "earlier"; a leftover part of a copy, or a "target"
    // from the failed copies above, would be a fourth.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
}

} // namespace
