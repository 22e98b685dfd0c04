/*
 * Goes by index from each entry of the browser's frame collection to its window and on to that
 * window's document; deeper frames are reached only if the callback calls this again.
 */
#include "frames/frame_documents.h"

#include "platform/html/frame_interfaces.h"

void ForEachFrameDocument(IHTMLDocument2* document,
                          const std::function<void(const ComPtr<IHTMLDocument2>&)>& visit)
{
    ComPtr<IHTMLFramesCollection2> frames;
    if (!document || FAILED(document->get_frames(frames.put())) || !frames) return;
    std::int32_t length = 0;
    // The count starts at 0, so a failed call that leaves it untouched visits nothing.
    frames->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i);
        VARIANT item;
        if (FAILED(frames->item(&index, &item))) continue;
        auto window = QueryInterfaceAs<IHTMLWindow2>(item.Object());
        ComPtr<IHTMLDocument2> frameDocument;
        if (!window || FAILED(window->get_document(frameDocument.put())) || !frameDocument) continue;
        visit(frameDocument);
    }
}
