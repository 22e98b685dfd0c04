#include "saving/item_with_src_save_processor_with_mime_detection.h"

#include "platform/base/text.h"
#include "platform/mime/find_mime.h"
#include "platform/net/url_functions.h"
#include "platform/registry/registry.h"
#include "saving/byte_buffer.h"
#include "saving/concurrent_work.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// The extension registered for `mimeType`; empty when there is none or it
// is not a terminated string.
std::string RegisteredExtension(const std::wstring& mimeType)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type\\" + Narrow(mimeType), KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    BYTE buffer[260];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    std::string extension;
    if (RegQueryValueEx(key, "Extension", &type, buffer, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && buffer[size - 1] == '\0')
        extension.assign(reinterpret_cast<const char*>(buffer), size - 1);
    RegCloseKey(key);
    return extension;
}

constexpr std::size_t kReadChunk = 64 * 1024;

// Items per batch. A local file's head waits in memory from its detection
// to its copy, so a local page's batches are short; a download's head is
// let go once its type is known (the cache has the body).
constexpr std::size_t kBatch = 512;
constexpr std::size_t kLocalBatch = 16;

// The folder takes one new file at a time: past a few writers, threads
// only wait for it.
constexpr std::size_t kCopyThreads = 3;

constexpr std::size_t kNoResource = static_cast<std::size_t>(-1);

// Reads up to kMimeDetectionBytes of the stream into `head`, which grows by
// what each read brings (most resources are a few kilobytes: nothing is
// allocated or cleared for bytes that never come). False on a failed read
// (LastFetchError says why).
bool ReadHead(CResourceStream& stream, CByteBuffer& head)
{
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kReadChunk]);
    while (head.Size() < kMimeDetectionBytes) {
        std::size_t read = 0;
        if (!stream.Read(chunk.get(), std::min(kReadChunk, kMimeDetectionBytes - head.Size()), read)) return false;
        if (read == 0) return true;
        if (!head.Append(chunk.get(), read)) throw std::bad_alloc();
    }
    return true;
}

} // namespace

// A selected node with a "src", and which resource of its batch it names
// (none when an earlier batch saved that address).
struct CItemWithSrcSaveProcessorWithMimeDetection::Item {
    ComPtr<IXMLDOMElement> element;
    std::wstring src;
    std::size_t resource = kNoResource;
};

// One address of a batch, as the workers and the naming leave it.
struct CItemWithSrcSaveProcessorWithMimeDetection::Resource {
    std::string url;
    std::unique_ptr<CResourceStream> stream;   // open from detection to copy
    CByteBuffer head;
    std::wstring mimeType;                     // empty when not detected
    std::string path;                          // the name given
    bool saved = false;
    std::string failure;   // why not saved; empty for an address naming nothing to fetch

    // Opens the resource, reads its start and detects its type.
    void Detect(CResourceStream::Origin origin = CResourceStream::kAnywhere)
    {
        stream = std::make_unique<CResourceStream>(url, origin);
        if (!stream->IsOpen() || !ReadHead(*stream, head)) return Fail(LastFetchError());
        if (head.Empty()) return Fail("the resource is empty");
        if (FAILED(FindMimeFromData(head.Data(), head.Size(), mimeType))) mimeType.clear();
        // The copy of a cached body comes from the cache: of its head, one
        // byte stays, saying the resource is not empty.
        if (stream->ReadsFromCache()) head.KeepOnly(1);
    }
    // Writes the named resource: a full disk or a transfer cut short leaves
    // no file, never a short copy.
    void Copy()
    {
        if (!stream || path.empty()) return;
        saved = StreamToNewFile(*stream, head, path);
        if (!saved) failure = LastFetchError();
        stream.reset();
        head = CByteBuffer();
    }
    void Fail(std::string reason)
    {
        failure = std::move(reason);
        stream.reset();
    }
};

CItemWithSrcSaveProcessorWithMimeDetection::CItemWithSrcSaveProcessorWithMimeDetection(
    std::wstring expression, std::string folder)
    : CXPathNodeProcessor(std::move(expression)), folder_(std::move(folder))
{
}

void CItemWithSrcSaveProcessorWithMimeDetection::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    std::vector<Item> items(1);
    items[0].element = NodeAttributes::AsElement(node.get());
    if (!NodeAttributes::Read(items[0].element.get(), L"src", items[0].src)) return;
    SaveBatch(items);
}

// The last batch of a Start while its files are written.
struct CItemWithSrcSaveProcessorWithMimeDetection::Writing {
    explicit Writing(const std::string& folder) : names(folder) {}
    NamesInFolder names;
    std::vector<Item> items;
    std::vector<Resource> resources;
    std::unique_ptr<BackgroundWork> copying;   // last: it stops before the resources go
};

// Resources detected before Start, by their canonical address.
struct CItemWithSrcSaveProcessorWithMimeDetection::Ahead {
    std::vector<Resource> resources;
    std::unordered_map<std::string, std::size_t> byUrl;   // once detecting is done
    std::unique_ptr<BackgroundWork> detecting;            // last: it stops before the resources go
};

CItemWithSrcSaveProcessorWithMimeDetection::~CItemWithSrcSaveProcessorWithMimeDetection() = default;

void CItemWithSrcSaveProcessorWithMimeDetection::DetectAhead(ComPtr<IXMLDOMNode> context)
{
    ahead_.reset();
    if (IsSavingLocalPage()) return;
    const ComPtr<IXMLDOMNodeList> list = Select(context);
    if (!list) return;
    // As many as a batch holds open at once.
    auto ahead = std::make_unique<Ahead>();
    std::unordered_set<std::wstring> seen;
    ComPtr<IXMLDOMNode> node;
    while (ahead->resources.size() < kBatch && list->nextNode(node.put()) == S_OK && node) {
        std::wstring src;
        if (NodeAttributes::Read(NodeAttributes::AsElement(node.get()).get(), L"src", src) && seen.insert(src).second)
            ahead->resources.emplace_back().url = Narrow(src);
    }
    if (ahead->resources.empty()) return;
    std::vector<Resource>& resources = ahead->resources;
    ahead->detecting = std::make_unique<BackgroundWork>(
        resources.size(),
        [&resources](std::size_t i) {
            // Start meets the address in the form frame source resolution gives it.
            std::string canonical;
            if (InternetCanonicalizeUrl(resources[i].url, canonical, ICU_DECODE | ICU_NO_ENCODE))
                resources[i].url = std::move(canonical);
            resources[i].Detect(CResourceStream::kCachedOnly);
        },
        WorkerCount());
    ahead_ = std::move(ahead);
}

bool CItemWithSrcSaveProcessorWithMimeDetection::TakeDetectedAhead(Resource& resource)
{
    if (!ahead_) return false;
    if (ahead_->detecting) {
        try {
            ahead_->detecting->Wait();
        } catch (...) {
            // What stopped it stops Start's own detection too, if it is still there.
            ahead_.reset();
            return false;
        }
        ahead_->detecting.reset();
        for (std::size_t i = 0; i < ahead_->resources.size(); ++i)
            if (ahead_->resources[i].stream) ahead_->byUrl.emplace(ahead_->resources[i].url, i);
    }
    const auto found = ahead_->byUrl.find(resource.url);
    if (found == ahead_->byUrl.end()) return false;
    Resource& detected = ahead_->resources[found->second];
    ahead_->byUrl.erase(found);
    resource.stream = std::move(detected.stream);
    resource.head = std::move(detected.head);
    resource.mimeType = std::move(detected.mimeType);
    return true;
}

void CItemWithSrcSaveProcessorWithMimeDetection::Process(ComPtr<IXMLDOMNode> context)
{
    Start(std::move(context));
    Finish();
}

void CItemWithSrcSaveProcessorWithMimeDetection::Start(ComPtr<IXMLDOMNode> context)
{
    // What was detected ahead and not taken by the end is let go.
    struct DropAhead {
        std::unique_ptr<Ahead>& ahead;
        ~DropAhead() { ahead.reset(); }
    } dropAhead {ahead_};
    Finish();
    const ComPtr<IXMLDOMNodeList> list = Select(context);
    if (!list) return;
    const std::size_t batch = IsSavingLocalPage() ? kLocalBatch : kBatch;
    std::vector<Item> items;
    ComPtr<IXMLDOMNode> node;
    bool more = list->nextNode(node.put()) == S_OK && node;
    while (more) {
        Item item;
        item.element = NodeAttributes::AsElement(node.get());
        if (NodeAttributes::Read(item.element.get(), L"src", item.src)) items.push_back(std::move(item));
        more = list->nextNode(node.put()) == S_OK && node;
        if (items.size() == batch && more) {
            SaveBatch(items);
            items.clear();
        }
    }
    if (items.empty()) return;

    auto writing = std::make_unique<Writing>(folder_);
    writing->items = std::move(items);
    writing->resources = Prepare(writing->items, writing->names);
    for (const Item& item : writing->items) {
        if (item.resource == kNoResource) continue;
        const Resource& resource = writing->resources[item.resource];
        if (resource.stream) savedPaths_.Record(item.element.get(), item.src, resource.path);
        else savedPaths_.RecordFailure(item.src, resource.failure);
    }
    std::vector<Resource>& resources = writing->resources;
    writing->copying = std::make_unique<BackgroundWork>(
        resources.size(), [&resources](std::size_t i) { resources[i].Copy(); }, std::min(kCopyThreads, WorkerCount()));
    writing_ = std::move(writing);
}

bool CItemWithSrcSaveProcessorWithMimeDetection::NameGiven(const std::string& path) const
{
    return writing_ && writing_->names.Taken(path);
}

bool CItemWithSrcSaveProcessorWithMimeDetection::Finish()
{
    if (!writing_) return true;
    const std::unique_ptr<Writing> writing = std::move(writing_);
    std::exception_ptr stopped;
    try {
        writing->copying->Wait();
    } catch (...) {
        stopped = std::current_exception();
    }
    // What was copied before a failure is a complete copy; the rest is not.
    bool written = true;
    for (const Item& item : writing->items) {
        if (item.resource == kNoResource) continue;
        const Resource& resource = writing->resources[item.resource];
        if (resource.path.empty() || resource.saved) continue;
        savedPaths_.TakeBack(item.element.get(), item.src, resource.failure);
        written = false;
    }
    if (stopped) std::rethrow_exception(stopped);
    return written;
}

std::vector<CItemWithSrcSaveProcessorWithMimeDetection::Resource>
CItemWithSrcSaveProcessorWithMimeDetection::Prepare(std::vector<Item>& items, NamesInFolder& names)
{
    // Each address once: the first item naming it saves it, the others
    // share the outcome.
    std::vector<Resource> resources;
    std::unordered_map<std::wstring, std::size_t> bySrc;
    for (Item& item : items) {
        if (savedPaths_.Reuse(item.element.get(), item.src)) continue;
        const auto [known, added] = bySrc.emplace(item.src, resources.size());
        if (added) resources.emplace_back().url = Narrow(item.src);
        item.resource = known->second;
    }
    if (resources.empty()) return resources;

    // The type is detected from the start of the body; the rest is copied
    // in chunks, so that a large movie is never held whole.
    std::vector<std::size_t> undetected;
    for (std::size_t i = 0; i < resources.size(); ++i)
        if (!TakeDetectedAhead(resources[i])) undetected.push_back(i);
    ForEachConcurrently(undetected.size(), [&](std::size_t k) { resources[undetected[k]].Detect(); });

    // Names go in document order, as if each file were made at once: a
    // name given in this batch is taken before its file exists.
    const NameTaken taken = [&names](const std::string& path) { return names.Taken(path); };
    for (Resource& resource : resources) {
        if (!resource.stream) continue;
        if (!MakeSavePath(resource.url, folder_, resource.path, ExtensionFor(resource.mimeType), taken)) {
            resource.Fail(kNoFreeNameReason);
            continue;
        }
        names.Give(resource.path);
    }
    return resources;
}

void CItemWithSrcSaveProcessorWithMimeDetection::SaveBatch(std::vector<Item>& items)
{
    NamesInFolder names(folder_);
    std::vector<Resource> resources = Prepare(items, names);
    try {
        ForEachConcurrently(resources.size(), [&resources](std::size_t i) { resources[i].Copy(); },
                            std::min(kCopyThreads, WorkerCount()));
    } catch (...) {
        Record(items, resources);   // what was copied before the failure is a complete copy
        throw;
    }
    Record(items, resources);
}

void CItemWithSrcSaveProcessorWithMimeDetection::Record(const std::vector<Item>& items,
                                                        const std::vector<Resource>& resources)
{
    for (const Item& item : items) {
        if (item.resource == kNoResource) continue;
        const Resource& resource = resources[item.resource];
        if (resource.saved) savedPaths_.Record(item.element.get(), item.src, resource.path);
        else savedPaths_.RecordFailure(item.src, resource.failure);
    }
}

const std::string& CItemWithSrcSaveProcessorWithMimeDetection::ExtensionFor(const std::wstring& mimeType)
{
    static const std::string kNone;
    if (mimeType.empty()) return kNone;
    // A page holds few types: each is looked up once a save.
    auto known = extensions_.find(mimeType);
    if (known == extensions_.end()) known = extensions_.emplace(mimeType, RegisteredExtension(mimeType)).first;
    return known->second;
}
