/*
 * Walks a page's frames by recursion: one child analyser, sharing this one's members and mask,
 * runs over each reachable frame document in turn. A frame's kind is checked only after its
 * document was analysed, so a kind the mask leaves out is still visited, but neither it nor the
 * frames inside it are recorded.
 */
#include "frames/frame_processor.h"

#include "platform/html/frame_interfaces.h"

namespace ZoXMLInfoExtractors {

void CFrameProcessor::Process(ComPtr<IHTMLDocument2> document)
{
    CExtractorGroup::Process(document);
    if (!document) return;
    std::wstring url;
    document->get_URL(&url);
    element->setAttribute(L"src", VARIANT(url));
    // The page has depth 0, so a frame at depth 16 still records its address but does not look for
    // frames of its own.
    if ((mask & (kFrames | kInlineFrames)) == 0 || depth_ >= kMaxDepth) return;

    ComPtr<IHTMLFramesCollection2> frames;
    if (FAILED(document->get_frames(frames.put())) || !frames) return;
    std::int32_t length = 0;
    frames->get_length(&length);

    CFrameProcessor child(mask, depth_ + 1);
    child.members = members;
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i);
        VARIANT result;
        frames->item(&index, &result);
        auto window = QueryInterfaceAs<IHTMLWindow2>(result.Object());
        if (!window) continue;
        // A frame from another site refuses its document; it is left out.
        ComPtr<IHTMLDocument2> frameDocument;
        if (FAILED(window->get_document(frameDocument.put())) || !frameDocument) continue;
        child.Process(frameDocument);

        auto window4 = QueryInterfaceAs<IHTMLWindow4>(window);
        if (!window4) continue;
        ComPtr<IHTMLFrameBase> frameElement;
        if (FAILED(window4->get_frameElement(frameElement.put())) || !frameElement) continue;
        std::wstring src;
        frameElement->get_src(&src);
        auto childElement = child.GetElement();
        // Replaces the document address that the child's Process has just set with the src of the
        // frame element, so it must follow that call.
        childElement->setAttribute(L"src", VARIANT(src));
        const bool inlineFrame = static_cast<bool>(QueryInterfaceAs<IHTMLIFrameElement>(frameElement));
        if (inlineFrame) childElement->setAttribute(L"iframe", VARIANT(L""));
        if (mask & (inlineFrame ? kInlineFrames : kFrames)) TakeElement(child);
    }
}

} // namespace ZoXMLInfoExtractors
