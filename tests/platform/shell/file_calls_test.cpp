/*
 * Runs the file calls against real files and devices and checks the outcome by other means, mostly
 * the test helpers ReadFileBytes and WriteFileBytes or std::filesystem. The first tests cover
 * handles: creating, reading, writing, and which paths are refused. The later ones cover
 * FileReplacement, whose bytes go to a temporary file beside the target and take the target's name
 * only through Commit. A replacement that is dropped or fails must leave the target as it was and
 * no temporary file behind, which the tests see by counting the entries of the folder.
 */
#include "platform/shell/file_calls.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(FileCallsTest, CreateWriteAndReadBack)
{
    TempDir dir;
    const std::string path = dir / "a.bin";
    // The length is given because of the zero byte in the middle: without it the string would end
    // at "ab", and the test would not show that all 5 bytes go through.
    const std::string bytes("ab\0cd", 5);
    {
        shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew);
        ASSERT_TRUE(file.IsValid());
        EXPECT_TRUE(shell::WriteFile(file, bytes.data(), bytes.size()));
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadFileBytes(path), bytes);
    // kCreateNew refuses an existing file; kCreateAlways truncates it.
    EXPECT_FALSE(shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew).IsValid());
    // Nothing is written through this handle, so the empty file read next is the work of the
    // opening alone.
    EXPECT_TRUE(shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateAlways).IsValid());
    EXPECT_EQ(ReadFileBytes(path), "");

    WriteFileBytes(path, "hello");
    shell::FileHandle in = shell::OpenFileForReading(path);
    ASSERT_TRUE(in.IsValid());
    EXPECT_EQ(shell::GetFileSize(in), 5u);
    char buffer[16];
    std::size_t read = 0;
    // The buffer is larger than the file: a read that meets the end early still succeeds, and
    // `read` tells that 5 of the 16 bytes were filled. The buffer gets no terminator, so the
    // string below is built from that count.
    EXPECT_TRUE(shell::ReadFile(in, buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), "hello");
}

TEST(FileCallsTest, OpenForReadingTakesOnlyRegularFiles)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Each refusal says why, so that a caller can tell "nothing there" from
    // "something else there".
    const struct {
        std::string path;
        int error;
    } refused[] = {
        {dir / "folder", EISDIR},
        {dir / "fifo", EINVAL},  // not waited on for a writer
        {dir / "missing", ENOENT},
        {"/dev/zero", EINVAL},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        // Cleared for each row, so that a value left by the row before cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(shell::OpenFileForReading(row.path).IsValid());
        // The unnamed handle is already destroyed here, so errno has to outlast its destructor
        // too.
        EXPECT_EQ(errno, row.error);
    }
}

TEST(FileCallsTest, ReadAllTakesTheRestOfTheFile)
{
    TempDir dir;
    // Longer than one read, not a multiple of it.
    std::string bytes;
    // The letters repeat every 26 bytes, which no power-of-two block size is a multiple of (4096
    // leaves 14 over), so a block repeated or out of place would shift the letters and show.
    for (int i = 0; i < 150000; ++i) bytes += static_cast<char>('a' + i % 26);
    WriteFileBytes(dir / "big", bytes);
    shell::FileHandle in = shell::OpenFileForReading(dir / "big");
    char head[10];
    std::size_t read = 0;
    // Moves the file position to 10, so ReadAll below has 149990 bytes left to fetch and must not
    // start over.
    ASSERT_TRUE(shell::ReadFile(in, head, sizeof head, read));
    // Text already in the string shows that ReadAll appends and does not clear it first.
    std::string rest = "kept:";
    EXPECT_TRUE(shell::ReadAll(in, rest));
    EXPECT_EQ(rest, "kept:" + bytes.substr(sizeof head));

    WriteFileBytes(dir / "empty", "");
    shell::FileHandle empty = shell::OpenFileForReading(dir / "empty");
    std::string none;
    // Meeting the end at once is a success that adds nothing; only the invalid handle below counts
    // as a failure.
    EXPECT_TRUE(shell::ReadAll(empty, none));
    EXPECT_EQ(none, "");
    shell::FileHandle invalid;
    EXPECT_FALSE(shell::ReadAll(invalid, none));
}

TEST(FileCallsTest, WriteToAFullDeviceFails)
{
    // The device opens like a file but refuses each write for lack of space, so the failure comes
    // from WriteFile and not from the opening. It already exists, which rules out kCreateNew.
    shell::FileHandle full = shell::CreateFileForWriting("/dev/full", shell::CreateDisposition::kCreateAlways);
    if (!full.IsValid()) GTEST_SKIP() << "/dev/full is not available";
    const char byte = 'x';
    EXPECT_FALSE(shell::WriteFile(full, &byte, 1));
}

TEST(FileCallsTest, CreateDirectory)
{
    TempDir dir;
    EXPECT_TRUE(shell::CreateDirectory(dir / "new"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new"));
    // A folder that is already there counts as a failure, so success means that this call made it.
    EXPECT_FALSE(shell::CreateDirectory(dir / "new"));
    // Parents are not made on the way: "a" does not exist, so "a/b" fails.
    EXPECT_FALSE(shell::CreateDirectory(dir / "a/b"));
    EXPECT_FALSE(shell::CreateDirectory(""));
}

// The pipeline removes a reserved frame file only while it is an empty
// regular file: a link, a folder or a written file stays.
TEST(FileCallsTest, DeleteTakesOnlyEmptyReservations)
{
    TempDir dir;
    WriteFileBytes(dir / "empty", "");
    WriteFileBytes(dir / "written", "x");
    // The link leads to an empty regular file, so a check that followed links would accept it.
    // IsEmptyRegularFile has to look at the link itself.
    std::filesystem::create_symlink(dir / "empty", dir / "link");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(shell::IsEmptyRegularFile(dir / "empty"));
    EXPECT_FALSE(shell::IsEmptyRegularFile(dir / "written"));
    EXPECT_FALSE(shell::IsEmptyRegularFile(dir / "link"));
    EXPECT_FALSE(shell::IsEmptyRegularFile(dir / "folder"));
    EXPECT_FALSE(shell::IsEmptyRegularFile(dir / "missing"));

    // The link goes while its target still exists, so the next line can tell removing the link
    // from removing what it points to.
    EXPECT_TRUE(shell::DeleteFile(dir / "link"));
    EXPECT_TRUE(std::filesystem::exists(dir / "empty"));
    EXPECT_TRUE(shell::DeleteFile(dir / "empty"));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty"));
    EXPECT_FALSE(shell::DeleteFile(dir / "folder"));
    EXPECT_FALSE(shell::DeleteFile(dir / "missing"));
}

} // namespace

namespace {

// Counts direct entries of any kind, hidden ones included, so a leftover temporary file shows
// whatever its name is.
std::size_t EntriesIn(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// Writes through the handle that File() lends, not through the replacement's own Write, which
// other tests use; between them both ways of filling a replacement are covered.
bool Write(shell::FileReplacement& replacement, const std::string& bytes)
{
    return shell::WriteFile(replacement.File(), bytes.data(), bytes.size());
}

} // namespace

TEST(FileCallsTest, ReplacementTakesThePlaceOnlyWhenCommitted)
{
    TempDir dir;
    const std::string target = dir / "archive.mht";
    WriteFileBytes(target, "earlier");
    {
        shell::FileReplacement abandoned(target);
        ASSERT_TRUE(abandoned.File().IsValid());
        EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // the temporary file lies beside the target
        EXPECT_TRUE(Write(abandoned, "half"));
    }
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // the temporary file went with it

    shell::FileReplacement refused(target);
    EXPECT_TRUE(Write(refused, "new"));
    // The target exists, so a commit that may not overwrite fails and leaves the earlier bytes.
    EXPECT_FALSE(refused.Commit(/*overwrite=*/false));
    EXPECT_EQ(ReadFileBytes(target), "earlier");

    shell::FileReplacement replacing(target);
    EXPECT_TRUE(Write(replacing, "new"));
    EXPECT_TRUE(replacing.Commit());
    EXPECT_EQ(ReadFileBytes(target), "new");
    // `refused` is still in scope, so a count of 1 shows that its failed Commit had already
    // removed its temporary file, without waiting for the destructor.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(FileCallsTest, ReplacementReplacesALinkItselfNotItsTarget)
{
    TempDir dir;
    WriteFileBytes(dir / "elsewhere", "not to be touched");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link.mht");
    shell::FileReplacement replacement(dir / "link.mht");
    EXPECT_TRUE(Write(replacement, "archive"));
    EXPECT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "not to be touched");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.mht"));
    EXPECT_EQ(ReadFileBytes(dir / "link.mht"), "archive");

    // A folder that does not exist is reported through the invalid handle, and Commit may still be
    // called and returns false.
    shell::FileReplacement nowhere(dir / "missing/folder/x.mht");
    EXPECT_FALSE(nowhere.File().IsValid());
    EXPECT_FALSE(nowhere.Commit());
}

TEST(FileCallsTest, ReplacementLeavesFoldersDevicesAndFifosAlone)
{
    // Renaming over them would put a plain file in their place (as root, even
    // over /dev/full).
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The refusal already comes at construction. Write and Commit on such a replacement are
    // allowed and return false, so a caller may check just the last step.
    for (const std::string& target : {dir / "folder", dir / "fifo", std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        shell::FileReplacement replacement(target);
        EXPECT_FALSE(replacement.File().IsValid());
        EXPECT_FALSE(replacement.Write("x", 1));
        EXPECT_FALSE(replacement.Commit());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // Just the folder and the fifo: no temporary file was left beside them.
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(FileCallsTest, ReplacementWithAFailedWriteIsNeverPutInPlace)
{
    TempDir dir;
    const std::string target = dir / "page.htm";
    WriteFileBytes(target, "earlier");
    // The results are kept and checked after the block, so that a failure message is not itself
    // written under the size limit.
    bool first = false, second = false, committed = false;
    int cause = 0;
    {
        // A file-size limit makes the second write fail, as a full disk would.
        testing_support::ScopedFileSizeLimit small(100);
        shell::FileReplacement replacement(target);
        first = replacement.Write(std::string(60, 'a').data(), 60);
        // 60 bytes fit under the limit of 100, but 60 more would make 120, so at most 40 of these
        // can be stored and the write fails.
        second = replacement.Write(std::string(60, 'b').data(), 60);
        // Commit remembers the failed write and refuses, so half a file never takes the target's
        // place even if the caller ignored the result of Write.
        committed = replacement.Commit();
        // Taken before the destructors at the end of the block can change errno. Commit passes on
        // the cause of the failed write, EFBIG.
        cause = errno;
    }
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(committed);
    EXPECT_EQ(cause, EFBIG);
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(FileCallsTest, ReplacementCreatedPrivateStaysPrivate)
{
    // A file that may hold a password: no one but its owner reads it, also
    // when it replaces a file others could read.
    TempDir dir;
    const std::string target = dir / "settings.reg";
    WriteFileBytes(target, "earlier");
    ::chmod(target.c_str(), 0644);
    // The mode belongs to the new file; the 0644 of the file it replaces is not carried over.
    shell::FileReplacement replacement(target, 0600);
    EXPECT_TRUE(Write(replacement, "secret"));
    EXPECT_TRUE(replacement.Commit());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileBytes(target), "secret");
}
