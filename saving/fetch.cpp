#include "saving/fetch.h"

#include "platform/net/internet.h"
#include "platform/net/url_cracker.h"
#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr char kUserAgent[] = "ZoPL";
constexpr DWORD kFileChunk = 1024;

thread_local bool tSavingLocalPage = false;

enum class Source { kNone, kLocal, kNetwork };

// Where the bytes of `url` come from; for a local file, its path.
Source Classify(const std::string& url, std::string& localPath)
{
    net::CUrl cracked;
    if (!cracked.CrackUrl(url, net::CUrl::kDecode)) return Source::kNone;
    switch (cracked.GetScheme()) {
    case net::UrlScheme::kUnknown:
        return Source::kNone;
    case net::UrlScheme::kFile: {
        if (!tSavingLocalPage) return Source::kNone;
        const std::string& path = cracked.GetUrlPath();
        const std::size_t start = path.find_first_not_of("/\\");
        localPath = "/" + (start == std::string::npos ? std::string() : path.substr(start));
        return Source::kLocal;
    }
    default:
        return Source::kNetwork;
    }
}

// The root and request handles of one download, closed on every way out.
class Download {
public:
    explicit Download(const std::string& url)
    {
        root_ = InternetOpen(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!root_) return;
        request_ = InternetOpenUrl(root_, url, nullptr, 0, INTERNET_FLAG_NEED_FILE, 1);
    }
    ~Download()
    {
        if (request_) InternetCloseHandle(request_);
        if (root_) InternetCloseHandle(root_);
    }
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // A response with a success status: an error page is not the resource.
    bool Succeeded() const
    {
        DWORD status = 0;
        return request_ && InternetQueryStatusCode(request_, &status) && status >= 200 && status < 300;
    }
    HINTERNET Request() const { return request_; }

private:
    HINTERNET root_ = nullptr;
    HINTERNET request_ = nullptr;
};

bool ReadLocalFile(const std::string& path, CByteBuffer& buffer)
{
    shell::FileHandle file = shell::OpenFileForReading(path);
    if (!file.IsValid()) return false;
    const auto size = shell::GetFileSize(file);
    if (!size || !buffer.Resize(static_cast<std::size_t>(*size))) return false;
    std::size_t read = 0;
    if (!shell::ReadFile(file, buffer.Data(), buffer.Size(), read)) return false;
    return buffer.Resize(read); // a file that shrank meanwhile gives what it had
}

} // namespace

struct CResourceStream::Reader {
    shell::FileHandle file;                  // a local file, or
    std::unique_ptr<Download> download;      // a transfer
};

CResourceStream::CResourceStream(const std::string& url) : reader_(std::make_unique<Reader>())
{
    std::string localPath;
    switch (Classify(url, localPath)) {
    case Source::kLocal: reader_->file = shell::OpenFileForReading(localPath); break;
    case Source::kNetwork: {
        auto download = std::make_unique<Download>(url);
        if (download->Succeeded()) reader_->download = std::move(download);
        break;
    }
    case Source::kNone: break;
    }
}

CResourceStream::~CResourceStream() = default;

bool CResourceStream::IsOpen() const { return reader_->file.IsValid() || reader_->download; }

bool CResourceStream::Read(void* out, std::size_t count, std::size_t& read)
{
    read = 0;
    if (reader_->file.IsValid()) return shell::ReadFile(reader_->file, out, count, read);
    if (!reader_->download) return false;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(reader_->download->Request(), &available, 0, 0)) return false;
    if (available == 0 || count == 0) return true;
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>({count, available, 0xFFFFFFFFu}));
    if (!InternetReadFile(reader_->download->Request(), out, wanted, &got)) return false;
    read = got;
    return true;
}

CLocalPageScope::CLocalPageScope(bool pageIsLocalFile) : previous_(tSavingLocalPage)
{
    tSavingLocalPage = pageIsLocalFile;
}

CLocalPageScope::~CLocalPageScope() { tSavingLocalPage = previous_; }

bool IsSavingLocalPage() { return tSavingLocalPage; }

bool FetchToMemory(const std::string& url, CByteBuffer& buffer)
{
    std::string localPath;
    switch (Classify(url, localPath)) {
    case Source::kLocal: return ReadLocalFile(localPath, buffer);
    case Source::kNetwork: return DownloadToMemory(url, buffer);
    case Source::kNone: break;
    }
    return false;
}

bool FetchToFile(const std::string& url, const std::string& path)
{
    std::string localPath;
    switch (Classify(url, localPath)) {
    case Source::kLocal: return shell::CopyFile(localPath, path, true);
    case Source::kNetwork: return DownloadToFile(url, path);
    case Source::kNone: break;
    }
    return false;
}

bool DownloadToMemory(const std::string& url, CByteBuffer& buffer)
{
    Download download(url);
    if (!download.Succeeded()) return false;
    const std::size_t before = buffer.Size();
    CByteBuffer chunk;
    DWORD available = 0;
    bool ok = true;
    while ((ok = InternetQueryDataAvailable(download.Request(), &available, 0, 0)) && available > 0) {
        if (chunk.Size() < available && !chunk.Resize(available)) {
            ok = false;
            break;
        }
        DWORD read = 0;
        if (!(ok = InternetReadFile(download.Request(), chunk.Data(), available, &read))) break;
        if (read > 0 && !(ok = buffer.Append(chunk.Data(), read))) break;
    }
    if (ok && buffer.Size() > before) return true;
    buffer.Resize(before);
    return false;
}

bool DownloadToFile(const std::string& url, const std::string& path)
{
    Download download(url);
    if (!download.Succeeded()) return false;
    if (shell::PathFileExists(path)) return false;
    shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew);
    if (!file.IsValid()) return false;

    unsigned char chunk[kFileChunk];
    std::uint64_t written = 0;
    DWORD available = 0;
    bool ok = true;
    while ((ok = InternetQueryDataAvailable(download.Request(), &available, 0, 0)) && available > 0) {
        DWORD read = 0;
        if (!(ok = InternetReadFile(download.Request(), chunk, std::min(available, kFileChunk), &read))) break;
        if (read > 0 && !(ok = shell::WriteFile(file, chunk, read))) break;
        written += read;
    }
    ok = ok && written > 0;
    // A cut or failed transfer leaves no partial copy, only the empty file
    // that keeps the name taken.
    if (!ok) {
        const int ignored = ::ftruncate(file.Fd(), 0); // the result changes nothing: ok is already false
        (void)ignored;
    }
    return file.Close() && ok;
}
