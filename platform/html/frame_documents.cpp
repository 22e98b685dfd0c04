/*
 * Builds a page's document tree from frames that a browser has already serialised. Each frame's
 * HTML goes into the download cache and is then parsed, and the parsed documents wait in a map
 * keyed by address. The page's own document is taken from the map first, and LoadDocumentFiles
 * claims the others through the same callback.
 */
#include "platform/html/frame_documents.h"

#include "platform/net/download_cache.h"

#include <map>

namespace html {
namespace {

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Keeps `frame`'s serialisation in the download cache as its address's
// body: the web archive and the save read it from there.
void KeepSerialisation(const SerialisedFrame& frame, const std::string& pageAddress)
{
    net::CachedResponse response;
    response.url = frame.address;
    response.status = 200;
    response.contentType = "text/html; charset=utf-8";
    net::BodyWriter writer;
    if (!writer.Append(frame.html.data(), frame.html.size()) || !writer.Flush())
        throw PageLoadError("cannot load " + pageAddress + ": the page could not be stored (disk full?)");
    response.body = writer.Finish();
    response.complete = true;
    net::DownloadCache::Instance().Store(std::move(response));
}

} // namespace

ComPtr<HtmlDocument> MakeFrameDocuments(std::vector<SerialisedFrame> frames, const std::string& pageAddress,
                                        const LoadOptions& options)
{
    std::map<std::string, MadeDocument> made;
    for (SerialisedFrame& frame : frames) {
        // Must come before the parse, which moves the HTML out of the frame.
        KeepSerialisation(frame, pageAddress);
        made[frame.address] = {HtmlDocument::ParseUtf8(std::move(frame.html), frame.address, options.scripts),
                               frame.characterSet};
    }
    // A document is given to the first frame that names it.
    auto take = [&made](const std::string& url) {
        // A frame address such as page.html#top finds the document stored under page.html.
        auto found = made.find(WithoutFragment(url));
        if (found == made.end()) return MadeDocument {};
        MadeDocument document = std::move(found->second);
        made.erase(found);
        return document;
    };
    // Taking the page's document out first means that a frame naming the page's own address no
    // longer finds it, so the page is not nested in itself.
    const MadeDocument top = take(pageAddress);
    if (!top.document) throw PageLoadError("cannot load " + pageAddress + ": the page's document could not be read");
    LoadDocumentFiles(top, options, take);
    return top.document;
}

} // namespace html
