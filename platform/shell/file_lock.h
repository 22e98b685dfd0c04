// An exclusive lock between processes: flock on a file of its own, which
// is made when missing and stays in place (removing it would let a second
// process lock a new file while a first one holds the old).
#pragma once

#include "platform/shell/file_calls.h"

#include <string>

namespace shell {

// Takes the lock on the file at `path`, waiting while another process (or
// another FileLock of this one) holds it, and releases it when it goes.
// The file is created with `permissions` less the umask. Held() is false
// when the file cannot be opened or created, errno saying why; nothing is
// locked then.
class FileLock {
public:
    explicit FileLock(const std::string& path, unsigned permissions = 0600);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return file_.IsValid(); }

private:
    FileHandle file_;  // closing it releases the lock
};

} // namespace shell
