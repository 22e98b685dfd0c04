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
// exist, cannot be opened, or is not a regular file (a folder, a device).
FileHandle OpenFileForReading(const std::string& path);

// Opens a file for writing, created with the usual permissions (0666 less
// the umask). Invalid when it cannot be created, and when the path names a
// symbolic link: nothing is ever written through one (a dangling link's
// target is not created either).
FileHandle CreateFileForWriting(const std::string& path, CreateDisposition disposition);

// A file that takes the place of `target` only once it is complete. It is
// written under a fresh hidden name in the target's folder (created new, so
// no link is followed) and renamed over the target by Commit: the rename
// replaces the directory entry itself, so a target that is a symbolic link
// is replaced by the file and the link's own target is left alone. Until
// Commit succeeds the target stays as it was (or absent); a replacement
// dropped without a successful Commit removes its temporary file, so a
// failed or cancelled write leaves nothing behind. Only a regular file or a
// link is replaced: for anything else at the path (a folder, a device, a
// FIFO) the replacement is invalid from the start.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when no temporary file could be created (errno says why).
    bool IsValid() const { return file_.IsValid(); }
    // Writes all `size` bytes; false when any could not be written.
    bool Write(const void* data, std::size_t size);
    // Closes the file and renames it over the target. False, the target
    // unchanged and the temporary file removed, when a write, the close or
    // the rename failed; errno then holds the first failure's cause.
    bool Commit();

private:
    void Discard();

    std::string target_;
    std::string temporary_;
    FileHandle file_;
    int error_ = 0; // the first failed write's errno
};

// Writes all `size` bytes; false when any could not be written (disk full).
bool WriteFile(FileHandle& file, const void* data, std::size_t size);

// Reads up to `size` bytes, fewer only at the end of the file; the count
// read goes to `read`. False on a read error.
bool ReadFile(FileHandle& file, void* data, std::size_t size, std::size_t& read);

// The size of an open file; empty when it cannot be had.
std::optional<std::uint64_t> GetFileSize(const FileHandle& file);

// Copies the regular file `source` to `target`. With `failIfExists` an
// existing target is left alone and the copy fails; without it the target
// is replaced. Fails when the source is not a regular file, when source and
// target are the same file (which replacing would empty), or when any byte
// cannot be read or written.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);

// Creates one folder (its parent must exist); false when it cannot, also
// when something already exists at the path.
bool CreateDirectory(const std::string& path);

} // namespace shell
