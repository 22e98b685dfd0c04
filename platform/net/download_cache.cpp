#include "platform/net/download_cache.h"

#include "platform/net/transfer_cancel.h"
#include "platform/shell/file_calls.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace net {
namespace {

// A cache file is written in blocks of this size: one write per block, not
// one per piece the transfer delivers.
constexpr std::size_t kWriteBlock = 256 * 1024;
// A copy between file systems looks at the cancel test between pieces.
constexpr std::uint64_t kCopyPiece = 8 * 1024 * 1024;

// A new file at `path` removed again unless kept: no partial copy is left.
class SavedFile {
public:
    explicit SavedFile(const std::string& path)
        : path_(path), file_(shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew))
    {
    }
    ~SavedFile()
    {
        // When creation failed, whatever lies at the path is not ours: deleting it here would
        // destroy a file that existed before.
        if (!file_.IsValid()) return;
        // Closing and deleting can overwrite errno, yet the caller of SaveAs builds its message
        // from it after this destructor has run.
        const int error = errno;
        file_.Close();
        shell::DeleteFile(path_);
        errno = error;
    }
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    shell::FileHandle& File() { return file_; }
    CachedBody::SaveResult Keep()
    {
        // A file system may report a failed write only at close, so the save counts as done only
        // after Close succeeds.
        if (file_.Close()) return CachedBody::SaveResult::kSaved;
        const int error = errno;
        shell::DeleteFile(path_);
        errno = error;
        return CachedBody::SaveResult::kNotWritten;
    }

private:
    std::string path_;
    shell::FileHandle file_;
};

class MemoryBody final : public CachedBody {
public:
    explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const override
    {
        if (offset >= bytes_.size()) return 0;
        std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
        bytes_.copy(out, n, offset);
        return n;
    }
    SaveResult SaveAs(const std::string& path) const override
    {
        if (TransferCancelled()) return SaveResult::kCancelled;
        // Made without a name and named once written: the folder is locked
        // for the name alone, not for making the file too (the savers write
        // hundreds of files into one folder at once), and a failed write
        // leaves nothing to remove.
        shell::FileHandle unnamed = shell::CreateNameableFile(path);
        if (unnamed.IsValid()) {
            if (!shell::WriteFile(unnamed, bytes_.data(), bytes_.size())) return SaveResult::kNotWritten;
            if (!shell::LinkAnonymousFile(unnamed.Fd(), path)) return SaveResult::kNotCreated;
            if (unnamed.Close()) return SaveResult::kSaved;
            const int error = errno;
            shell::DeleteFile(path);
            errno = error;
            return SaveResult::kNotWritten;
        }
        SavedFile file(path);
        if (!file.File().IsValid()) return SaveResult::kNotCreated;
        if (!shell::WriteFile(file.File(), bytes_.data(), bytes_.size())) return SaveResult::kNotWritten;
        return file.Keep();
    }

private:
    std::string bytes_;
};

class FileBody final : public CachedBody {
public:
    FileBody(int fd, std::uint64_t size) : file_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const override
    {
        std::size_t done = 0;
        // pread may deliver less than asked, hence the loop; it also leaves the file position
        // alone, so concurrent readers do not disturb each other. The limit is size_, not the
        // file's end, because a last block that failed may have left bytes beyond it.
        while (done < count && offset + done < size_) {
            ssize_t n = ::pread(file_.Fd(), out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    SaveResult SaveAs(const std::string& path) const override
    {
        if (TransferCancelled()) return SaveResult::kCancelled;
        // The first saver takes the cache file itself; any later one gets a
        // copy, so that two saved files never share their bytes.
        if (!named_.exchange(true)) {
            if (shell::LinkAnonymousFile(file_.Fd(), path)) return SaveResult::kSaved;
            // The link failed, so the claim is given back and a later save may try to take the
            // file itself.
            named_ = false;
            // A name already taken would defeat the copy as well; other errors go on to it.
            if (errno == EEXIST) return SaveResult::kNotCreated;
        }
        // Another file system (or a cache file that cannot be named): the
        // kernel copies it, a piece at a time so that a cancel is heard.
        SavedFile file(path);
        if (!file.File().IsValid()) return SaveResult::kNotCreated;
        // A 20 MiB body goes in pieces of 8, 8 and 4 MiB. Leaving the loop early lets SavedFile's
        // destructor remove the partial copy.
        for (std::uint64_t offset = 0; offset < size_; offset += kCopyPiece) {
            if (TransferCancelled()) return SaveResult::kCancelled;
            if (!shell::CopyFromFile(file_.Fd(), offset, std::min(kCopyPiece, size_ - offset), file.File()))
                return SaveResult::kNotWritten;
        }
        return file.Keep();
    }

private:
    shell::FileHandle file_;
    std::uint64_t size_;
    mutable std::atomic<bool> named_ {false};
};

// An anonymous file in the temporary folder.
int OpenCacheFile()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // Release hands the bare descriptor to BodyWriter, which closes it or passes it on to a
    // FileBody.
    return shell::CreateAnonymousFile(error ? std::string("/tmp") : folder.string()).Release();
}

} // namespace

std::string CachedBody::ReadAll() const
{
    std::string bytes(Size(), '\0');
    // A read that ends early shortens the string, so no padding zeros pass for body bytes.
    bytes.resize(Read(0, bytes.data(), bytes.size()));
    return bytes;
}

BodyWriter::BodyWriter() = default;

BodyWriter::~BodyWriter()
{
    if (fd_ >= 0) ::close(fd_);
}

bool BodyWriter::Flush()
{
    // A body still in memory has nothing waiting.
    if (fd_ < 0 || memory_.empty()) return true;
    // The bytes are dropped only after a successful write: Finish subtracts what is still here
    // from the size.
    if (!shell::WriteAll(fd_, memory_.data(), memory_.size())) return false;
    memory_.clear();
    return true;
}

bool BodyWriter::Append(const char* data, std::size_t count)
{
    // Exactly 1 MiB still stays in memory; one byte more moves the body to a file.
    if (fd_ < 0 && memory_.size() + count <= kMemoryLimit) {
        memory_.append(data, count);
        size_ += count;
        return true;
    }
    if (fd_ < 0) {
        fd_ = OpenCacheFile();
        if (fd_ < 0 || !Flush()) return false;
        // Swapping frees the buffer of up to 1 MiB, which clear() would keep allocated.
        std::string().swap(memory_);
        memory_.reserve(kWriteBlock);
    }
    // What waits goes out before a chunk that does not fit, which keeps the bytes in order. With
    // 200 KiB waiting, a 100 KiB chunk causes a 200 KiB write and then waits itself; a chunk of
    // 256 KiB or more is written directly.
    if (memory_.size() + count > kWriteBlock && !Flush()) return false;
    if (count >= kWriteBlock) {
        if (!shell::WriteAll(fd_, data, count)) return false;
    } else {
        memory_.append(data, count);
    }
    size_ += count;
    return true;
}

std::shared_ptr<const CachedBody> BodyWriter::Finish()
{
    std::shared_ptr<const CachedBody> body;
    if (fd_ >= 0) {
        // If the last block fails, only the bytes before it count: 1,500,000 taken in with 100,000
        // unwritten gives a body of 1,400,000.
        const std::uint64_t stored = Flush() ? size_ : size_ - memory_.size();
        // Leaving -1 behind keeps the writer's destructor from closing a descriptor that now
        // belongs to the FileBody.
        body = std::make_shared<FileBody>(std::exchange(fd_, -1), stored);
    } else {
        body = std::make_shared<MemoryBody>(std::move(memory_));
    }
    std::string().swap(memory_);
    size_ = 0;
    return body;
}

DownloadCache& DownloadCache::Instance()
{
    static DownloadCache cache;
    return cache;
}

std::shared_ptr<const CachedResponse> DownloadCache::Lookup(const std::string& url) const
{
    return entries_.With(std::hash<std::string> {}(url), [&url](const Entries& entries) {
        const auto found = entries.find(url);
        return found == entries.end() ? nullptr : found->second;
    });
}

void DownloadCache::Store(CachedResponse response)
{
    const auto entry = std::make_shared<const CachedResponse>(std::move(response));
    // What the entry replaces is let go outside the lock.
    auto put = [this, &entry](const std::string& url) {
        std::shared_ptr<const CachedResponse> replaced = entry;
        entries_.With(std::hash<std::string> {}(url),
                      [&](Entries& entries) { std::swap(entries[url], replaced); });
    };
    put(entry->url);
    if (!entry->finalUrl.empty()) put(entry->finalUrl);
}

void DownloadCache::Clear()
{
    entries_.ForEach([](Entries& entries) { entries.clear(); });
}

std::string HttpStatusFailure(long status) { return "the server answered HTTP " + std::to_string(status); }

std::string FailureOf(const CachedResponse& response)
{
    if (!response.complete) return response.error.empty() ? "the transfer ended early" : response.error;
    if (response.status != 0 && (response.status < 200 || response.status >= 300))
        return HttpStatusFailure(response.status);
    return {};
}

} // namespace net
