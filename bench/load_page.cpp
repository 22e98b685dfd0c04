// Loads one page the way the browser layer does before a save, with all its
// subresources and frames, and prints what it found. Used by load_bench.sh.
//
//   load_page <address> [runs]
//
// Each run starts from an empty download cache, so every run transfers the
// whole page again.
#include "platform/html/element_interfaces.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/page_loader.h"
#include "platform/net/download_cache.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Totals for one page with its nested frames. Count adds to them, and complete never exceeds
// images because it rises only for an image already counted.
struct Counts {
    int documents = 0;
    int images = 0;
    int complete = 0;
};

// Walks the document tree depth first, adding to counts instead of resetting it, so the caller
// must start from zeros. A page with three images and one frame holding two gives 2 documents and
// 5 images.
void Count(IHTMLDocument2* document, Counts& counts)
{
    ++counts.documents;
    ComPtr<IHTMLElementCollection> images;
    std::int32_t length = 0;
    if (SUCCEEDED(document->get_images(images.put())) && images) images->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> item;
        images->item(VARIANT(i), VARIANT(0), item.put());
        auto image = QueryInterfaceAs<IHTMLImgElement>(item);
        VARIANT_BOOL complete = VARIANT_FALSE;
        if (image) image->get_complete(&complete);
        ++counts.images;
        if (complete == VARIANT_TRUE) ++counts.complete;
    }
    ComPtr<IHTMLFramesCollection2> frames;
    // Without this reset, a failed get_frames would leave the image count here, and the loop below
    // would run on a null frames pointer.
    length = 0;
    if (SUCCEEDED(document->get_frames(frames.put())) && frames) frames->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i);
        VARIANT window;
        if (FAILED(frames->item(&index, &window))) continue;
        auto frameWindow = QueryInterfaceAs<IHTMLWindow2>(window.Object());
        ComPtr<IHTMLDocument2> child;
        // A frame that yields no window or no document is passed over, so it adds nothing to
        // documents.
        if (frameWindow && SUCCEEDED(frameWindow->get_document(child.put())) && child)
            Count(child.get(), counts);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_page <address> [runs]\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, and max lifts that and negative values to one run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    Counts counts;
    for (int run = 0; run < runs; ++run) {
        net::DownloadCache::Instance().Clear();
        try {
            auto document = QueryInterfaceAs<IHTMLDocument2>(html::LoadPage(argv[1]));
            // Zeroed for each run, so the figures printed are those of the last run, not a sum.
            counts = Counts {};
            Count(document.get(), counts);
        } catch (const html::PageLoadError& error) {
            std::fprintf(stderr, "load_page: %s\n", error.what());
            return 1;
        }
    }
    std::printf("%d documents, %d images (%d loaded)\n", counts.documents, counts.images,
                counts.complete);
    return 0;
}
