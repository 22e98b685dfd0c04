#include "saving/fetch.h"

#include "platform/net/download_cache.h"
#include "platform/net/internet.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_cracker.h"
#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr char kUserAgent[] = "ZoPL";
constexpr DWORD kFileChunk = 1024;
constexpr std::size_t kLocalChunk = 64 * 1024;

thread_local bool tSavingLocalPage = false;
thread_local std::string tLastError;

enum class Source { kNone, kLocal, kNetwork };

// Receives the bytes of a fetch as they come; false stops it (the reason is
// in tLastError).
using Sink = std::function<bool(const void* data, std::size_t size)>;

bool Fail(std::string reason)
{
    tLastError = std::move(reason);
    return false;
}

bool FailWithErrno(const char* what)
{
    return Fail(std::string(what) + ": " + std::strerror(errno));
}

// Where the bytes of `url` come from; for a local file, its path.
Source Classify(const std::string& url, std::string& localPath)
{
    // The scheme is read from the address as it stands: a network address
    // holding an escape of NUL ("a%00b.gif") is fetched as the browser
    // fetched it. A local path is the decoded one, which holds no NUL.
    net::CUrl cracked;
    if (!cracked.CrackUrl(url)) return Source::kNone;
    switch (cracked.GetScheme()) {
    case net::UrlScheme::kUnknown:
        return Source::kNone;
    case net::UrlScheme::kFile: {
        if (!tSavingLocalPage || !cracked.CrackUrl(url, net::CUrl::kDecode)) return Source::kNone;
        const std::string& path = cracked.GetUrlPath();
        const std::size_t start = path.find_first_not_of("/\\");
        localPath = LocalFileOfUrlPath("/" + (start == std::string::npos ? std::string() : path.substr(start)));
        return Source::kLocal;
    }
    default:
        return Source::kNetwork;
    }
}

// The root and request handles of one download, closed on every way out.
class Download {
public:
    explicit Download(const std::string& url, DWORD flags = 0)
    {
        root_ = InternetOpen(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!root_) return;
        request_ = InternetOpenUrl(root_, url, nullptr, 0, INTERNET_FLAG_NEED_FILE | flags, 1);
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
        if (!request_) return Fail(InternetLastErrorText());
        DWORD status = 0;
        if (!InternetQueryStatusCode(request_, &status)) return Fail(InternetLastErrorText());
        if (status < 200 || status >= 300) return Fail(net::HttpStatusFailure(status));
        return true;
    }
    HINTERNET Request() const { return request_; }

private:
    HINTERNET root_ = nullptr;
    HINTERNET request_ = nullptr;
};

// Gives the whole body of an open download its file at `path`, without a
// copy where the cache holds it in a file; a cut transfer, a full disk or
// a cancel leaves no file.
bool SaveBody(const Download& download, const std::string& path)
{
    return InternetSaveBodyAs(download.Request(), path) || Fail(InternetLastErrorText());
}

// Hands the body of an open download to `sink` in reads of at most `chunk`
// bytes, until it ends or `sink` has had `limit` bytes. False when the
// transfer was cut short or delivers nothing.
bool ReadBody(const Download& download, std::size_t chunk, std::uint64_t limit, const Sink& sink)
{
    std::vector<unsigned char> buffer(chunk);
    std::uint64_t delivered = 0;
    DWORD available = 0;
    while (delivered < limit) {
        if (!InternetQueryDataAvailable(download.Request(), &available, 0, 0)) return Fail(InternetLastErrorText());
        if (available == 0) break;
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>({available, chunk, limit - delivered}));
        if (!InternetReadFile(download.Request(), buffer.data(), wanted, &read)) return Fail(InternetLastErrorText());
        if (read > 0 && !sink(buffer.data(), read)) return false;
        delivered += read;
    }
    return delivered > 0 || Fail("the server sent no data");
}

// Hands a local file's bytes to `sink`, at most `limit` of them. An empty
// file succeeds.
bool ReadLocal(const std::string& path, std::uint64_t limit, const Sink& sink)
{
    shell::FileHandle file = shell::OpenFileForReading(path);
    if (!file.IsValid()) return FailWithErrno(("cannot open " + path).c_str());
    std::vector<char> buffer(kLocalChunk);
    std::uint64_t delivered = 0;
    while (delivered < limit) {
        if (net::TransferCancelled()) return Fail(net::kCancelledReason);
        std::size_t got = 0;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - delivered));
        if (!shell::ReadFile(file, buffer.data(), wanted, got)) return FailWithErrno(("cannot read " + path).c_str());
        if (got == 0) break;
        if (!sink(buffer.data(), got)) return false;
        delivered += got;
    }
    return true;
}

// Fetches `url` into `sink` from wherever its bytes come from.
bool Fetch(const std::string& url, std::uint64_t limit, std::size_t networkChunk, const Sink& sink)
{
    tLastError.clear();
    std::string localPath;
    switch (Classify(url, localPath)) {
    case Source::kLocal: return ReadLocal(localPath, limit, sink);
    case Source::kNetwork: {
        const Download download(url);
        return download.Succeeded() && ReadBody(download, networkChunk, limit, sink);
    }
    case Source::kNone: break;
    }
    return false; // nothing to fetch: no reason is recorded
}

// A file created for a copy: removed again on every way out (exceptions
// included) unless the copy was kept, so no partial copy is left behind.
class NewFile {
public:
    explicit NewFile(const std::string& path)
        : path_(path), file_(shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew))
    {
    }
    ~NewFile()
    {
        file_.Close();
        if (created_ && !kept_) shell::DeleteFile(path_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool IsValid() const { return file_.IsValid(); }
    Sink Writer()
    {
        return [this](const void* data, std::size_t size) {
            return shell::WriteFile(file_, data, size) || FailWithErrno(("cannot write " + path_).c_str());
        };
    }
    // Closes the complete copy and keeps it; false (the file removed) when
    // the close reports an error.
    bool Keep()
    {
        if (!file_.Close()) return FailWithErrno(("cannot write " + path_).c_str());
        kept_ = true;
        return true;
    }

private:
    std::string path_;
    shell::FileHandle file_;
    bool created_ = file_.IsValid();
    bool kept_ = false;
};

Sink IntoBuffer(CByteBuffer& buffer)
{
    return [&buffer](const void* data, std::size_t size) {
        return buffer.Append(data, size) || Fail("out of memory for the resource's bytes");
    };
}

} // namespace

std::string LocalFileOfUrlPath(const std::string& path)
{
    // The path has its escapes decoded, so a "?" or "#" in it may be the
    // start of the query or fragment, or the file's own (written %3F, %23).
    const std::size_t first = path.find_first_of("?#");
    if (first == std::string::npos) return path;
    std::error_code error;
    for (std::size_t cut = first; cut != std::string::npos; cut = path.find_first_of("?#", cut + 1))
        if (std::filesystem::is_regular_file(path.substr(0, cut), error)) return path.substr(0, cut);
    return std::filesystem::exists(path, error) ? path : path.substr(0, first);
}

struct CResourceStream::Reader {
    shell::FileHandle file;                  // a local file, or
    std::unique_ptr<Download> download;      // a transfer
    std::string path;                        // the local file's, for messages
};

CResourceStream::CResourceStream(const std::string& url, Origin origin) : reader_(std::make_unique<Reader>())
{
    tLastError.clear();
    switch (Classify(url, reader_->path)) {
    case Source::kLocal:
        reader_->file = shell::OpenFileForReading(reader_->path);
        if (!reader_->file.IsValid()) FailWithErrno(("cannot open " + reader_->path).c_str());
        break;
    case Source::kNetwork: {
        auto download = std::make_unique<Download>(url, origin == kCachedOnly ? INTERNET_FLAG_FROM_CACHE : 0);
        if (download->Succeeded()) reader_->download = std::move(download);
        break;
    }
    case Source::kNone: break;
    }
}

CResourceStream::~CResourceStream() = default;

bool CResourceStream::IsOpen() const { return reader_->file.IsValid() || reader_->download; }

bool CResourceStream::ReadsFromCache() const { return reader_->download != nullptr; }

bool CResourceStream::Read(void* out, std::size_t count, std::size_t& read)
{
    read = 0;
    if (reader_->file.IsValid()) {
        if (net::TransferCancelled()) return Fail(net::kCancelledReason);
        return shell::ReadFile(reader_->file, out, count, read) ||
               FailWithErrno(("cannot read " + reader_->path).c_str());
    }
    if (!reader_->download) return false;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(reader_->download->Request(), &available, 0, 0))
        return Fail(InternetLastErrorText());
    if (available == 0 || count == 0) return true;
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>({count, available, 0xFFFFFFFFu}));
    if (!InternetReadFile(reader_->download->Request(), out, wanted, &got)) return Fail(InternetLastErrorText());
    read = got;
    return true;
}

bool StreamToNewFile(CResourceStream& stream, const CByteBuffer& head, const std::string& path)
{
    if (head.Empty()) return Fail("the resource is empty");
    // A download is in the cache whole: it becomes the file as it is kept.
    if (stream.reader_->download) return SaveBody(*stream.reader_->download, path);
    NewFile file(path);
    if (!file.IsValid()) return FailWithErrno(("cannot create " + path).c_str());
    const Sink write = file.Writer();
    if (!write(head.Data(), head.Size())) return false;
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
        std::size_t read = 0;
        if (!stream.Read(chunk.data(), chunk.size(), read)) return false;
        if (read == 0) return file.Keep();
        if (!write(chunk.data(), read)) return false;
    }
}

CLocalPageScope::CLocalPageScope(bool pageIsLocalFile) : previous_(tSavingLocalPage)
{
    tSavingLocalPage = pageIsLocalFile;
}

CLocalPageScope::~CLocalPageScope() { tSavingLocalPage = previous_; }

bool IsSavingLocalPage() { return tSavingLocalPage; }

const std::string& LastFetchError() { return tLastError; }

bool FetchToMemory(const std::string& url, CByteBuffer& buffer)
{
    std::string localPath;
    const Source source = Classify(url, localPath);
    if (source != Source::kLocal) {
        tLastError.clear();
        return source == Source::kNetwork && DownloadToMemory(url, buffer);
    }
    CByteBuffer bytes;
    if (!Fetch(url, UINT64_MAX, 0, IntoBuffer(bytes))) return false;
    buffer = std::move(bytes);
    return true;
}

bool FetchToFile(const std::string& url, const std::string& path)
{
    std::string localPath;
    const Source source = Classify(url, localPath);
    if (source == Source::kNetwork) return DownloadToFile(url, path);
    tLastError.clear();
    if (source == Source::kNone) return false;
    if (shell::PathFileExists(path)) return Fail(path + " exists");
    NewFile file(path);
    if (!file.IsValid()) return FailWithErrno(("cannot create " + path).c_str());
    return Fetch(url, UINT64_MAX, 0, file.Writer()) && file.Keep();
}

bool FetchOrReserve(const std::string& url, const std::string& path, bool& reserved)
{
    reserved = false;
    std::string localPath;
    if (Classify(url, localPath) != Source::kNetwork) return FetchToFile(url, path);
    tLastError.clear();
    const Download download(url);
    if (!download.Succeeded()) return false;
    if (shell::PathFileExists(path)) return Fail(path + " exists");
    // Read through once (the body is the cache's: nothing is kept), so that
    // a cut transfer fails now, as a copy would.
    const Sink discard = [](const void*, std::size_t) { return true; };
    if (!ReadBody(download, 64 * 1024, UINT64_MAX, discard)) return false;
    shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateNew);
    if (!file.IsValid()) return FailWithErrno(("cannot create " + path).c_str());
    if (!file.Close()) {
        FailWithErrno(("cannot create " + path).c_str());
        shell::DeleteFile(path);
        return false;
    }
    reserved = true;
    return true;
}

bool FillReservation(const std::string& url, const std::string& path)
{
    tLastError.clear();
    if (!shell::IsEmptyRegularFile(path)) return Fail(path + " is no longer the empty file reserved for it");
    shell::DeleteFile(path);
    if (FetchToFile(url, path)) return true;
    if (tLastError.empty()) tLastError = "not an address that can be fetched";
    return false;
}

bool FetchReplacing(const std::string& url, const std::string& path)
{
    shell::FileReplacement file(path);
    if (!file.File().IsValid()) return FailWithErrno(("cannot create a file beside " + path).c_str());
    const bool fetched = Fetch(url, UINT64_MAX, kFileChunk, [&](const void* data, std::size_t size) {
        return file.Write(data, size) || FailWithErrno(("cannot write " + path).c_str());
    });
    if (!fetched) {
        if (tLastError.empty()) tLastError = "not an address that can be fetched";
        return false;
    }
    return file.Commit() || FailWithErrno(("cannot write " + path).c_str());
}

bool DownloadToMemory(const std::string& url, CByteBuffer& buffer)
{
    tLastError.clear();
    const std::size_t before = buffer.Size();
    // Reads take what the handle announces, as large as it comes.
    const Download download(url);
    if (download.Succeeded() && ReadBody(download, 64 * 1024, UINT64_MAX, IntoBuffer(buffer))) return true;
    buffer.Resize(before);
    return false;
}

bool DownloadToFile(const std::string& url, const std::string& path)
{
    tLastError.clear();
    const Download download(url);
    if (!download.Succeeded()) return false;
    if (shell::PathFileExists(path)) return Fail(path + " exists");
    DWORD available = 0;
    if (!InternetQueryDataAvailable(download.Request(), &available, 0, 0)) return Fail(InternetLastErrorText());
    if (available == 0) return Fail("the server sent no data");
    return SaveBody(download, path);
}
