#include "platform/shell/file_calls.h"

#include "platform/shell/path_functions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

FileHandle::~FileHandle()
{
    Close();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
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
    const int fd = Release();
    // POSIX leaves the descriptor closed even when close() reports EINTR.
    return ::close(fd) == 0 || errno == EINTR;
}

FileHandle OpenFileForReading(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsValid()) return file;
    struct stat info;
    if (::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode)) return FileHandle();
    // Opened without blocking so that a FIFO cannot stall us; reads of a
    // regular file block as usual.
    ::fcntl(file.Fd(), F_SETFL, ::fcntl(file.Fd(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

FileHandle CreateFileForWriting(const std::string& path, CreateDisposition disposition)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    flags |= disposition == CreateDisposition::kCreateNew ? O_EXCL : O_TRUNC;
    return FileHandle(::open(path.c_str(), flags, 0666));
}

bool WriteFile(FileHandle& file, const void* data, std::size_t size)
{
    if (!file.IsValid()) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(file.Fd(), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadFile(FileHandle& file, void* data, std::size_t size, std::size_t& read)
{
    read = 0;
    if (!file.IsValid()) return false;
    char* bytes = static_cast<char*>(data);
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

std::optional<std::uint64_t> GetFileSize(const FileHandle& file)
{
    struct stat info;
    if (!file.IsValid() || ::fstat(file.Fd(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool CopyFile(const std::string& source, const std::string& target, bool failIfExists)
{
    FileHandle in = OpenFileForReading(source);
    if (!in.IsValid()) return false;
    struct stat sourceInfo;
    struct stat targetInfo;
    if (::fstat(in.Fd(), &sourceInfo) != 0) return false;
    if (::stat(target.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
        targetInfo.st_ino == sourceInfo.st_ino)
        return false;

    FileHandle out = CreateFileForWriting(
        target, failIfExists ? CreateDisposition::kCreateNew : CreateDisposition::kCreateAlways);
    if (!out.IsValid()) return false;
    char chunk[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (!ReadFile(in, chunk, sizeof chunk, got)) return false;
        if (got == 0) break;
        if (!WriteFile(out, chunk, got)) return false;
    }
    return out.Close();
}

namespace {

// A hidden name beside `target` that nothing uses yet, created empty: the
// target's name behind a dot, a random part and ".part".
FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Room for the dot and the suffix within a name's length.
    constexpr std::size_t kAdded = 1 + 1 + 8 + 5;
    if (name.size() + kAdded > MaxNameLength()) name.resize(MaxNameLength() - kAdded);
    static thread_local std::mt19937 random {std::random_device {}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string part;
        for (int i = 0; i < 8; ++i) part += kLetters[random() % (sizeof kLetters - 1)];
        temporary = folder + "." + name + "." + part + ".part";
        FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (file.IsValid() || errno != EEXIST) return file;
    }
    return FileHandle();
}

} // namespace

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target))
{
    // Only a file or a link is ever replaced: a folder, a device or a FIFO
    // at the path stays what it is (renaming over a device as root would
    // put a plain file in its place).
    struct stat info;
    if (::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
        return;
    }
    file_ = CreateTemporaryBeside(target_, temporary_);
    if (!file_.IsValid()) temporary_.clear();
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::Write(const void* data, std::size_t size)
{
    if (error_ == 0 && !WriteFile(file_, data, size)) error_ = errno ? errno : EIO;
    return error_ == 0;
}

bool ReplacementFile::Commit()
{
    if (temporary_.empty()) return false;
    if (!file_.Close() && error_ == 0) error_ = errno;
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
        Discard();
        errno = error_;
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacementFile::Discard()
{
    file_.Close();
    if (temporary_.empty()) return;
    const int cause = errno;
    ::unlink(temporary_.c_str());
    errno = cause;
    temporary_.clear();
}

bool CreateDirectory(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

} // namespace shell
