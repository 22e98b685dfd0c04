/*
 * Opens or creates the lock file and blocks in flock() until the exclusive lock is granted,
 * retrying when a signal interrupts the wait.
 */
#include "platform/shell/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>

namespace shell {

FileLock::FileLock(const std::string& path, unsigned permissions)
    : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY,
                   static_cast<mode_t>(permissions)))
{
    if (!file_.IsValid()) return;
    int result;
    while ((result = ::flock(file_.Fd(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        // Close() may overwrite errno.
        const int cause = errno;
        file_.Close();
        errno = cause;
    }
}

} // namespace shell
