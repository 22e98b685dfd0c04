// Frame source resolution: a streaming filter over the page-info document's
// XML text that makes every "src" inside a "frame" element a full,
// canonical address, resolved against the nearest enclosing frame's own
// address, and records beside it the forms in which the page may have
// written that address ("relsrc", "relrootsrc").
//
// Flow of one run:
//   1. a SAX reader and an XML writer are created by class id;
//   2. this object is the reader's content handler, the writer every other
//      handler, so that comments, declarations and errors reach it directly;
//   3. start tags inside a frame get a rebuilt attribute list, every other
//      event goes to the writer unchanged;
//   4. the writer's text is the result.
//
// The object is not counted: its owner keeps it alive for the run, and
// AddRef and Release change nothing.
#pragma once

#include "platform/xml/sax_handlers.h"

#include <optional>
#include <string>
#include <vector>

struct IMXAttributes;
struct IXMLDOMDocument;
struct IXMLDOMNode;
struct VARIANT;

namespace ZoXMLInfoExtractors {

class CSAXFrameSrcProcessor final : public ISAXContentHandler {
public:
    CSAXFrameSrcProcessor() = default;
    CSAXFrameSrcProcessor(const CSAXFrameSrcProcessor&) = delete;
    CSAXFrameSrcProcessor& operator=(const CSAXFrameSrcProcessor&) = delete;
    ~CSAXFrameSrcProcessor() = default;

    // Parses `text` and keeps the filtered text as the result. Any earlier
    // result is dropped first; the result stays empty when the reader or the
    // writer cannot be created, and holds what the writer wrote up to the
    // point of a parse error. Returns the parse's result: S_OK for a text
    // that was read whole, a failure when the result is missing or partial
    // (which the caller must not use as the page-info document). Raises
    // CAtlException(E_OUTOFMEMORY) when memory runs out.
    HRESULT Run(const std::wstring& text);
    // The same over a page-info document already in memory, with the
    // filtered document built in `output` in place of a text (no text is
    // made either way, so a large page-info costs its trees alone). The
    // text result is left empty.
    HRESULT Run(IXMLDOMNode* input, IXMLDOMDocument* output);
    // A copy of the text of the last run (empty when it produced nothing).
    std::wstring GetResult() const { return result; }

    // IUnknown: answers IUnknown and ISAXContentHandler with this object.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // ISAXContentHandler: every operation but the two on elements passes
    // its arguments on unchanged; all return S_OK whatever the next handler
    // returns.
    HRESULT putDocumentLocator(ISAXLocator* locator) override;
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startPrefixMapping(const std::wstring& prefix, const std::wstring& uri) override;
    HRESULT endPrefixMapping(const std::wstring& prefix) override;
    HRESULT startElement(const std::wstring& uri, const std::wstring& localName,
                         const std::wstring& qName, ISAXAttributes* attributes) override;
    HRESULT endElement(const std::wstring& uri, const std::wstring& localName,
                       const std::wstring& qName) override;
    HRESULT characters(const std::wstring& text) override;
    HRESULT ignorableWhitespace(const std::wstring& text) override;
    HRESULT processingInstruction(const std::wstring& target, const std::wstring& data) override;
    HRESULT skippedEntity(const std::wstring& name) override;

    // Resolves one "src" value against the enclosing frame's base address
    // `base` (none when no enclosing frame has an address) and appends to
    // `list` (unless null) the "relrootsrc" and "relsrc" attributes it calls
    // for, in that order. Returns the resolved, canonical value; the link
    // rewriting resolves the page's links with it too, so that they meet
    // the items recorded here.
    static std::wstring ResolveSrc(const std::wstring& value, const std::optional<std::wstring>& base,
                                   IMXAttributes* list);

private:
    // Filters what `input` holds (a text or a document) into `output` (the
    // writer's string, or a document); the parse's result.
    HRESULT Filter(const VARIANT& input, const VARIANT& output);

    // One entry per open "frame": its resolved address, or "" when it has
    // none usable.
    std::vector<std::wstring> frameSources;
    // The writer's content handler, held for the duration of a run only.
    ComPtr<ISAXContentHandler> next;
    std::wstring result;
};

} // namespace ZoXMLInfoExtractors
