#include "platform/shell/file_lock.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::TempDir;

// True when `fd` has a byte to read within `milliseconds`.
bool Readable(int fd, int milliseconds)
{
    pollfd watched {fd, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) == 1;
}

TEST(FileLockTest, AnotherProcessWaitsUntilTheHolderLetsGo)
{
    TempDir dir;
    const std::string path = dir / "root.lock";
    // The child is made before the lock is taken: one inherited with the
    // descriptor would be the child's too.
    int gate[2];
    int told[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);  // a lock never given fails the test instead of stalling it
        char go;
        if (::read(gate[0], &go, 1) != 1) ::_exit(2);
        shell::FileLock mine(path);
        const char byte = mine.Held() ? 'y' : 'n';
        (void)!::write(told[1], &byte, 1);
        ::_exit(0);
    }
    ::close(told[1]);
    auto held = std::make_unique<shell::FileLock>(path);
    ASSERT_TRUE(held->Held());
    ASSERT_EQ(::write(gate[1], "g", 1), 1);
    EXPECT_FALSE(Readable(told[0], 300));  // still waiting
    held.reset();
    ASSERT_TRUE(Readable(told[0], 10000));
    char byte = 0;
    EXPECT_EQ(::read(told[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(told[0]);
    ::close(gate[0]);
    ::close(gate[1]);

    // The file stays, readable by its owner only.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileLockTest, NoLockWhereNoFileCanBeMade)
{
    TempDir dir;
    errno = 0;
    shell::FileLock lock(dir / "missing/root.lock");
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
