#include "platform/net/download_cache.h"

#include "platform/shell/file_calls.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace net {
namespace {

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

private:
    std::string bytes_;
};

class FileBody final : public CachedBody {
public:
    FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileBody() override { ::close(fd_); }
    std::uint64_t Size() const override { return size_; }
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count) const override
    {
        std::size_t done = 0;
        while (done < count && offset + done < size_) {
            ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// An anonymous file in the temporary folder: unlinked as soon as it is open.
int OpenCacheFile()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pagestower-cache-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

} // namespace

std::string CachedBody::ReadAll() const
{
    std::string bytes(Size(), '\0');
    bytes.resize(Read(0, bytes.data(), bytes.size()));
    return bytes;
}

BodyWriter::BodyWriter() = default;

BodyWriter::~BodyWriter()
{
    if (fd_ >= 0) ::close(fd_);
}

bool BodyWriter::Append(const char* data, std::size_t count)
{
    if (fd_ < 0 && memory_.size() + count <= kMemoryLimit) {
        memory_.append(data, count);
        size_ += count;
        return true;
    }
    if (fd_ < 0) {
        fd_ = OpenCacheFile();
        if (fd_ < 0 || !shell::WriteAll(fd_, memory_.data(), memory_.size())) return false;
        std::string().swap(memory_);
    }
    if (!shell::WriteAll(fd_, data, count)) return false;
    size_ += count;
    return true;
}

std::shared_ptr<const CachedBody> BodyWriter::Finish()
{
    std::shared_ptr<const CachedBody> body;
    if (fd_ >= 0) body = std::make_shared<FileBody>(std::exchange(fd_, -1), size_);
    else body = std::make_shared<MemoryBody>(std::move(memory_));
    memory_.clear();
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
    std::lock_guard guard(lock_);
    auto found = entries_.find(url);
    return found == entries_.end() ? nullptr : found->second;
}

void DownloadCache::Store(CachedResponse response)
{
    auto entry = std::make_shared<const CachedResponse>(std::move(response));
    std::lock_guard guard(lock_);
    entries_[entry->url] = entry;
    if (!entry->finalUrl.empty()) entries_[entry->finalUrl] = entry;
}

void DownloadCache::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}

} // namespace net
