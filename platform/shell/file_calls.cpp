/*
 * Wraps POSIX descriptors in an owning handle and builds whole reads and writes, nameless files,
 * range copies and atomic replacement on it. Most failures come back as false or an invalid handle
 * with the cause left in errno, which callers such as LoadHive read at once. A replacement goes
 * through a fixed order: the constructor creates a temporary file beside the target, Write fills
 * it, and Commit gives it the target's name. Dropped before Commit, it deletes the temporary file
 * and leaves the target as it was.
 */
#include "platform/shell/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace shell {

FileHandle::~FileHandle()
{
    Close();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed first, or overwriting its number would leak it.
        Close();
        fd_ = other.Release();
    }
    return *this;
}

int FileHandle::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::Close()
{
    if (fd_ < 0) return true;
    // The handle is emptied before the close, so a second Close or the destructor cannot close a
    // number that has since been given to another file.
    const int fd = Release();
    // POSIX leaves the descriptor closed even when close() reports EINTR.
    return ::close(fd) == 0 || errno == EINTR;
}

FileHandle OpenFileForReading(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsValid()) return file;
    struct stat info;
    // The type is checked on the open descriptor, not the path, so the file checked is the one
    // that will be read.
    if (::fstat(file.Fd(), &info) != 0) return FileHandle();
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return FileHandle();
    }
    // Opened without blocking so that a FIFO cannot stall us; reads of a
    // regular file block as usual.
    ::fcntl(file.Fd(), F_SETFL, ::fcntl(file.Fd(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

FileHandle CreateFileForWriting(const std::string& path, CreateDisposition disposition,
                                unsigned permissions)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    // With O_EXCL an existing name fails with EEXIST; with O_TRUNC an existing file is emptied and
    // keeps its own permissions.
    flags |= disposition == CreateDisposition::kCreateNew ? O_EXCL : O_TRUNC;
    return FileHandle(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() sets no errno when it returns zero, and retrying could loop forever, so it is
        // turned into EIO.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteFile(FileHandle& file, const void* data, std::size_t size)
{
    return file.IsValid() && WriteAll(file.Fd(), data, size);
}

bool ReadFile(FileHandle& file, void* data, std::size_t size, std::size_t& read)
{
    read = 0;
    if (!file.IsValid()) return false;
    char* bytes = static_cast<char*>(data);
    // Loops over short reads, so a count below `size` on success means the end of the file;
    // ReadAll relies on this.
    while (read < size) {
        const ssize_t got = ::read(file.Fd(), bytes + read, size - read);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        read += static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadAll(FileHandle& file, std::string& bytes)
{
    char chunk[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, got)) return false;
        bytes.append(chunk, got);
        // A 100,000-byte file gives 65,536 bytes, then 34,464, and stops; one of exactly 65,536
        // needs a second pass that reads nothing.
        if (got < sizeof chunk) return true;
    }
}

std::optional<std::uint64_t> GetFileSize(const FileHandle& file)
{
    struct stat info;
    if (!file.IsValid() || ::fstat(file.Fd(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

namespace {

// The folder part of a path with its trailing slash ("" for a bare name),
// and the name part.
std::pair<std::string, std::string> SplitFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays with the folder, so "/a" splits into "/" and "a", and joining the parts
    // gives the path back.
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

FileHandle OpenUnnamed(const std::string& folder)
{
    return FileHandle(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
}

} // namespace

// The file is made in the folder of `path` because a link cannot cross file systems.
FileHandle CreateNameableFile(const std::string& path) { return OpenUnnamed(SplitFolder(path).first); }

FileHandle CreateAnonymousFile(const std::string& folder)
{
    const std::string where = folder.empty() ? "." : folder;
    FileHandle file = OpenUnnamed(where);
    // These errors mean that O_TMPFILE is not supported here; any other is returned as it is. The
    // fallback creates a named file and unlinks it at once.
    if (file.IsValid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return file;
    std::string pattern = where + (where.back() == '/' ? "" : "/") + ".pagestower-XXXXXX";
    file = FileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.IsValid()) ::unlink(pattern.c_str());
    return file;
}

bool LinkAnonymousFile(int fd, const std::string& path)
{
    // The /proc entry is a symbolic link to the open file, which AT_SYMLINK_FOLLOW resolves. An
    // existing `path` makes the call fail and is not replaced.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool CopyFromFile(int fd, std::uint64_t offset, std::uint64_t count, FileHandle& to)
{
    if (!to.IsValid()) return false;
    // Both ways of copying advance `from` and leave the offset of `fd` alone, while writing at the
    // current offset of `to`. The switch to copying by hand can therefore happen midway without
    // losing or repeating bytes.
    auto from = static_cast<off64_t>(offset);
    bool kernel = true;
    char chunk[64 * 1024];
    while (count > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
        ssize_t done = -1;
        if (kernel) {
            done = ::copy_file_range(fd, &from, to.Fd(), nullptr, wanted, 0);
            // Across file systems, or where the kernel cannot: by hand.
            if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            done = ::pread(fd, chunk, std::min(wanted, sizeof chunk), from);
            if (done > 0 && !WriteAll(to.Fd(), chunk, static_cast<std::size_t>(done))) return false;
            if (done > 0) from += done;
        }
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The source ended before `count` bytes were copied, which is a failure, not a short
        // success.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        count -= static_cast<std::uint64_t>(done);
    }
    return true;
}

bool DeleteFile(const std::string& path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool IsEmptyRegularFile(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a symbolic link to an empty file gives false.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

bool CreateDirectory(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& path)
{
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

FileReplacement::FileReplacement(std::string target, unsigned permissions)
    : target_(std::move(target))
{
    // Renaming over a device as root would put a plain file in its place.
    struct stat info;
    const bool exists = ::lstat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
        return;
    }
    // Only a target with contents to lose is worth an fsync. A link's st_size is that of the link
    // itself, so a link counts as having contents.
    durable_ = exists && (S_ISLNK(info.st_mode) || info.st_size > 0);
    auto [folder, name] = SplitFolder(target_);
    // Hidden, and short enough for NAME_MAX whatever the target's length.
    if (name.size() > 200) name.resize(200);
    // Seeded once a thread: a device read for every replacement costs more
    // than the write of a small file, and a name taken is tried again.
    thread_local std::minstd_rand random(std::random_device {}());
    for (int attempt = 0; attempt < 16 && !file_.IsValid(); ++attempt) {
        char suffix[16];
        // The suffix takes 14 characters, so a name cut to 200 gives at most 215 with the leading
        // dot.
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
        temporary_ = folder + "." + name + suffix;
        file_ = CreateFileForWriting(temporary_, CreateDisposition::kCreateNew, permissions);
        // Only a taken name is worth another try; a missing folder or denied access would fail for
        // each name.
        if (!file_.IsValid() && errno != EEXIST) break;
    }
    // A non-empty `temporary_` means there is a file to place or delete; Commit and the destructor
    // both go by it.
    if (!file_.IsValid()) temporary_.clear();
}

FileReplacement::~FileReplacement()
{
    if (temporary_.empty()) return;
    file_.Close();
    ::unlink(temporary_.c_str());
}

bool FileReplacement::Write(const void* data, std::size_t size)
{
    // The first error is kept and later writes are skipped, so Commit cannot place a file with a
    // gap in it.
    if (error_ == 0 && !WriteFile(file_, data, size)) error_ = errno ? errno : EIO;
    return error_ == 0;
}

bool FileReplacement::Commit(bool overwrite)
{
    if (temporary_.empty()) return false;
    int cause = error_;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (cause == 0 && durable_ && ::fsync(file_.Fd()) != 0) cause = errno;
    if (!file_.Close() && cause == 0) cause = errno;
    if (cause == 0) {
        // link() refuses an existing name, so the check and the placing are
        // one step; rename() replaces whatever is there.
        const bool placed = overwrite ? ::rename(temporary_.c_str(), target_.c_str()) == 0
                                      : ::link(temporary_.c_str(), target_.c_str()) == 0;
        if (!placed) cause = errno;
        else if (!overwrite) ::unlink(temporary_.c_str());
    }
    if (cause != 0) ::unlink(temporary_.c_str());
    temporary_.clear();
    // Set last, because the unlink above may change errno; it is 0 after success.
    errno = cause;
    return cause == 0;
}

int FreeDescriptorCount()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX)
        return INT_MAX;
    DIR* open = opendir("/proc/self/fd");
    if (!open) return INT_MAX;
    // The listing holds ".", "..", and the descriptor it reads through.
    long count = -3;
    while (readdir(open)) ++count;
    closedir(open);
    // With a limit of 1024 and 13 entries listed, the count is 10 and the result 1014. The limit
    // can be lowered below the number already open, hence the floor of 0.
    return static_cast<int>(std::max<long>(0, static_cast<long>(limit.rlim_cur) - count));
}

} // namespace shell
