/*
 * Exposes the frame elements of a document as a collection of window objects. MakeFrameWindows
 * gathers the nodes once, and item wraps one of them in a FrameWindow on request. A window looks
 * up its frame's load record at each call, so it sees a frame document that was set after the
 * window was made.
 */
#include "platform/html/frame_windows.h"

#include "platform/html/dom_objects.h"
#include "platform/html/dom_tree.h"
#include "platform/html/resource_state.h"

#include <vector>

namespace html {

namespace {

// Holds a counted reference to the document because frame_ is a plain reference into that
// document's tree.
class FrameWindow final : public HtmlObject<IHTMLWindow2, IHTMLWindow4> {
public:
    FrameWindow(ComPtr<HtmlDocument> document, const Node& frame)
        : document_(std::move(document)), frame_(frame) {}

    HRESULT get_document(IHTMLDocument2** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        const ResourceState* state = document_->ResourceOf(frame_);
        // No record, no document and a document not marked reachable all give the same error, so a
        // caller cannot tell them apart.
        if (!state || !state->frameDocument || !state->frameReachable) return E_ACCESSDENIED;
        return state->frameDocument->QueryInterface(IHTMLDocument2::iid, reinterpret_cast<void**>(out));
    }

    HRESULT get_frameElement(IHTMLFrameBase** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The element object comes from the outer document, so this works even when get_document
        // refuses.
        ComPtr<IDispatch> element = MakeNodeObject(document_, frame_);
        return element ? element->QueryInterface(IHTMLFrameBase::iid, reinterpret_cast<void**>(out))
                       : E_FAIL;
    }

private:
    ~FrameWindow() override = default;

    ComPtr<HtmlDocument> document_;
    const Node& frame_;   // the <frame> or <iframe> element
};

class FrameWindows final : public HtmlObject<IHTMLFramesCollection2> {
public:
    FrameWindows(ComPtr<HtmlDocument> document, std::vector<const Node*> frames)
        : document_(std::move(document)), frames_(std::move(frames)) {}

    HRESULT get_length(std::int32_t* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<std::int32_t>(frames_.size());
        return S_OK;
    }

    HRESULT item(VARIANT* index, VARIANT* window) override
    {
        if (!window) return E_POINTER;
        *window = VARIANT();
        // Only VT_I4 is accepted and nothing is converted: a VT_I2 index fails too. The sign is
        // checked before the cast, which would turn -1 into a huge position.
        if (!index || index->vt != VT_I4 || index->lVal < 0
            || static_cast<std::size_t>(index->lVal) >= frames_.size())
            return E_INVALIDARG;
        // Each call makes a new window object, so two requests for the same index give different
        // pointers.
        ComPtr<IHTMLWindow2> object =
            MakeCom<FrameWindow>(document_, *frames_[static_cast<std::size_t>(index->lVal)]);
        *window = VARIANT(static_cast<IDispatch*>(object.get()));
        return S_OK;
    }

private:
    ~FrameWindows() override = default;

    ComPtr<HtmlDocument> document_;
    std::vector<const Node*> frames_;   // nodes of document_'s tree
};

} // namespace

ComPtr<IHTMLFramesCollection2> MakeFrameWindows(const ComPtr<HtmlDocument>& document)
{
    std::vector<const Node*> frames;
    for (const Node* element : document->Tree().Elements())
        if (element->IsHtml(L"frame") || element->IsHtml(L"iframe")) frames.push_back(element);
    return MakeCom<FrameWindows>(document, std::move(frames));
}

} // namespace html
