// File calls: creating, reading, writing and copying files and creating
// folders, on POSIX. Every call reports failure in its result (errno keeps
// the cause); nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace shell {

// An open file; closed when the handle goes. Move-only.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int Release();
    // Closes the file; false when the close reported an error (a write the
    // file system could not complete). Closing an invalid handle succeeds.
    bool Close();

private:
    int fd_ = -1;
};

// How CreateFileForWriting treats a file already at the path.
enum class CreateDisposition {
    kCreateAlways, // create, or truncate an existing file to zero length
    kCreateNew,    // create; fail when anything exists at the path
};

// Opens an existing regular file for reading. Invalid when it does not
// exist (errno ENOENT), cannot be opened, or is not a regular file: errno
// is then EISDIR for a folder and EINVAL for anything else (a device, a
// FIFO, which is never waited on).
FileHandle OpenFileForReading(const std::string& path);

// Opens a file for writing, created with `permissions` less the umask (the
// usual 0666; 0600 for a file only its owner may read). Invalid when it
// cannot be created, and when the path names a symbolic link: nothing is
// ever written through one (a dangling link's target is not created either).
FileHandle CreateFileForWriting(const std::string& path, CreateDisposition disposition,
                                unsigned permissions = 0666);

// Writes all `size` bytes to the descriptor `fd`, again after a short
// write or an interruption; false (errno saying why) when any could not be
// written (disk full). The one write loop of the platform: every writer of
// whole buffers uses it.
bool WriteAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes; false when any could not be written (disk full).
bool WriteFile(FileHandle& file, const void* data, std::size_t size);

// Reads up to `size` bytes, fewer only at the end of the file; the count
// read goes to `read`. False on a read error.
bool ReadFile(FileHandle& file, void* data, std::size_t size, std::size_t& read);

// Reads the rest of the file, appending it to `bytes`. False on a read
// error (errno says why); `bytes` then ends with what was read before it.
bool ReadAll(FileHandle& file, std::string& bytes);

// The size of an open file; empty when it cannot be had.
std::optional<std::uint64_t> GetFileSize(const FileHandle& file);

// A file of no name in `folder`, open for reading and writing, that goes
// with its last descriptor unless LinkAnonymousFile names it. Where the
// file system makes no such files it is an ordinary file removed at once
// (which cannot be named later). Invalid when neither can be made (errno
// says why).
FileHandle CreateAnonymousFile(const std::string& folder);

// A file of no name in the folder of `path`, open for writing, for
// LinkAnonymousFile to name `path` once written; invalid where the file
// system makes no such files (errno EOPNOTSUPP, EISDIR or EINVAL) or when
// it cannot be made.
FileHandle CreateNameableFile(const std::string& path);

// Gives the file open as `fd`, made by CreateAnonymousFile, the name `path`
// without copying a byte. False when it cannot (errno): something exists at
// `path` (EEXIST), `path` is on another file system (EXDEV), the file is not
// one that can be named (ENOENT).
bool LinkAnonymousFile(int fd, const std::string& path);

// Appends `count` bytes of the open file `fd`, from `offset`, to `to`; the
// kernel copies them where it can, so they never pass through this
// process. False on a read or write error (errno), and with EIO when the
// source has fewer bytes.
bool CopyFromFile(int fd, std::uint64_t offset, std::uint64_t count, FileHandle& to);

// Removes the file (or link) at `path`; false when it cannot (errno says
// why). A folder is never removed.
bool DeleteFile(const std::string& path);

// True when `path` itself (a link is not followed) is a regular file of
// no bytes: a reserved name nothing was written to.
bool IsEmptyRegularFile(const std::string& path);

// Creates one folder (its parent must exist); false when it cannot, also
// when something already exists at the path.
bool CreateDirectory(const std::string& path);

// Removes the folder at `path` when it is empty; false otherwise (errno
// says why). What a folder holds is never removed.
bool RemoveDirectory(const std::string& path);
// How many more descriptors (files, sockets, pipes) the process may open:
// its limit (RLIMIT_NOFILE, as ulimit -n sets it) less those open now. A
// large number when there is no limit or the open ones cannot be counted.
int FreeDescriptorCount();

// A file written in full before it takes the place of `target`: the bytes go
// to a fresh file of a hidden temporary name in the target's folder (created
// with O_EXCL, so nothing is written through a link), and Commit() renames
// it over the target. Until then the target stays as it was (or absent); a
// replacement that is not committed removes its temporary file when it goes,
// so a failed or cancelled write leaves nothing behind. Rename replaces a
// symbolic link at the target itself, never the file it names. Only a
// regular file or a link is ever replaced: with anything else at the path
// (a folder, a device, a FIFO) the replacement is invalid from the start.
// Commit waits for the bytes to reach the disk before the rename only when
// the rename replaces something worth keeping (a file with bytes, a link),
// so that a crash leaves the old content or the new, never an empty file;
// a new name, or an empty file reserved for it, costs no such wait.
class FileReplacement {
public:
    // Opens the temporary file, created with `permissions` as in
    // CreateFileForWriting (they are the target's once committed); File() is
    // invalid when it cannot be created (a missing or read-only folder, a
    // target that may not be replaced), errno saying why.
    explicit FileReplacement(std::string target, unsigned permissions = 0666);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    FileHandle& File() { return file_; }

    // Says that the target is a copy this program wrote itself moments ago
    // (a saved style sheet written again with its links): it need not
    // survive a crash, so Commit does not wait for the disk.
    void ReplacesOwnCopy() { durable_ = false; }

    // Writes all `size` bytes; false when any could not be written. After a
    // failure further writes do nothing and Commit fails.
    bool Write(const void* data, std::size_t size);

    // Closes the file and puts it in the target's place. With `overwrite`
    // false an existing target is left alone and the call fails. False when
    // a write failed or the file could not be completed or renamed; the
    // target is then as it was, the temporary file is gone, and errno holds
    // the first failure's cause.
    bool Commit(bool overwrite = true);

private:
    std::string target_;
    std::string temporary_;
    FileHandle file_;
    int error_ = 0;  // the first failed Write's errno
    bool durable_ = false;  // the target's earlier content is worth a wait for the disk
};

} // namespace shell
