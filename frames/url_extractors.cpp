/*
 * Collects movie addresses by asking running player controls for them through late-bound dispatch
 * calls. A tag-based extractor walks the document's elements and passes each to a per-player or
 * embed reader, which adds what the control reports to the extractor's own set. A group unites its
 * members' sets, and the linked-frame extractor runs such an inner extractor on a document, then
 * resolves the results against that document's address. Each Process run empties the set first, so
 * results must be read before the next run.
 */
#include "frames/url_extractors.h"

#include "frames/frame_documents.h"
#include "platform/base/text.h"
#include "platform/html/element_interfaces.h"
#include "platform/net/url_functions.h"
#include "platform/shell/path_functions.h"

namespace ZoUrlExtractors {
namespace {

// How one player is recognised and asked. The class id must be stored in upper case, because it is
// compared exactly with an upper-cased attribute.
struct PlayerCall {
    const char* classId;  // as the object's classid reads upper-cased
    DISPID dispId;
    WORD kind;
};

constexpr PlayerCall kFlash {"CLSID:D27CDB6E-AE6D-11CF-96B8-444553540000", 102, DISPATCH_PROPERTYGET};
constexpr PlayerCall kQuickTime {"CLSID:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B", 304, DISPATCH_METHOD};
constexpr PlayerCall kRealPlayer {"CLSID:CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA", 102, DISPATCH_PROPERTYGET};
constexpr PlayerCall kMediaPlayer {"CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95", 1026, DISPATCH_PROPERTYGET};

constexpr const PlayerCall* kPlayerCalls[] = {&kFlash, &kQuickTime, &kRealPlayer, &kMediaPlayer};

// Adds the address a running control reports through `call`; false when
// it reports none (the call fails or gives no string).
bool AddReportedUrl(IDispatch& control, const PlayerCall& call, CURLExtractor& extractor)
{
    DISPPARAMS none;
    VARIANT result;
    if (FAILED(control.Invoke(call.dispId, GUID_NULL, 0, call.kind, &none, &result, nullptr, nullptr))) return false;
    if (!result.IsString()) return false;
    extractor.AddUrl(Narrow(result.bstrVal));
    return true;
}

// The address the element's player reports, when it runs the player of
// `call`; skips everything else silently.
void AddPlayerUrl(IDispatch* element, const PlayerCall& call, CURLExtractor& extractor)
{
    auto object = QueryInterfaceAs<IHTMLObjectElement>(element);
    if (!object) return;
    ComPtr<IDispatch> control;
    object->get_object(control.put());
    std::wstring classId;
    object->get_classid(&classId);
    // The whole string has to match, prefix included: "clsid:d27cdb6e-..." passes for kFlash after
    // upper-casing, while a bare GUID does not.
    if (Narrow(AsciiUpper(classId)) != call.classId) return;
    if (control) AddReportedUrl(*control, call, extractor);
}

} // namespace

void CURLExtractor::Process(ComPtr<IHTMLDocument2>)
{
    urls.clear();
}

void CURLExtractor::AddUrl(const std::string& url)
{
    urls.insert(url);
}

void CURLExtractor::AddUrls(const UrlSet& more)
{
    urls.insert(more.begin(), more.end());
}

void CFromAllUrlExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    // Clearing comes before the null check, so a null document leaves an empty set, not the last
    // run's addresses.
    CURLExtractor::Process(document);
    if (!document) return;
    ComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(all.put())) || !all) return;
    ComPtr<IDispatch> taggedObject;
    if (FAILED(all->tags(VARIANT(Widen(tagName)), taggedObject.put()))) return;
    auto tagged = QueryInterfaceAs<IHTMLElementCollection>(taggedObject);
    if (!tagged) return;
    std::int32_t length = 0;
    tagged->get_length(&length);
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> element;
        // An item that cannot be fetched is skipped, and the remaining elements are still visited.
        if (FAILED(tagged->item(VARIANT(i), VARIANT(std::int32_t {0}), element.put())) || !element) continue;
        ProcessElement(element.get());
    }
}

void CFlushURLExtractor::ProcessElement(IDispatch* element) { AddPlayerUrl(element, kFlash, *this); }
void CQuickTimeURLExtractor::ProcessElement(IDispatch* element) { AddPlayerUrl(element, kQuickTime, *this); }
void CRealPlayerURLExtractor::ProcessElement(IDispatch* element) { AddPlayerUrl(element, kRealPlayer, *this); }
void CMediaPlayerURLExtractor::ProcessElement(IDispatch* element) { AddPlayerUrl(element, kMediaPlayer, *this); }

void CEmbedURLExtractor::ProcessElement(IDispatch* element)
{
    auto embed = QueryInterfaceAs<IHTMLEmbedElement>(element);
    if (!embed) return;
    ComPtr<IDispatch> control;
    embed->get_object(control.put());
    if (!control) return;
    // The first call answered with a string ends the search, so an embed adds at most one address.
    // Flash and RealPlayer share identifier 102 and the property-get kind, so a control answering
    // that call is already read at the first entry.
    for (const PlayerCall* call : kPlayerCalls)
        if (AddReportedUrl(*control, *call, *this)) return;
}

void CURLExtractorGroup::Process(ComPtr<IHTMLDocument2> document)
{
    CURLExtractor::Process(document);
    group.Process(document);
    // Members of other kinds have run too, but the cast yields null for them and they add nothing.
    for (CInfoExtractor* member : group.Members())
        if (auto* extractor = dynamic_cast<CURLExtractor*>(member)) AddUrls(extractor->Urls());
}

void CLinkedFrameURLExtractor::ProcessDocument(ComPtr<IHTMLDocument2> document)
{
    if (!inner || !document) return;
    std::wstring address;
    document->get_URL(&address);
    const std::string base = Narrow(address);
    inner->Process(document);

    UrlSet full;
    for (const std::string& found : inner->Urls()) {
        if (!shell::PathIsRelative(found)) {
            // A local path: its own key, itself its only form.
            forms.try_emplace(found, UrlSet {found});
            full.insert(found);
            continue;
        }
        // No length bound on the result: a long movie address is still a
        // movie of the page.
        std::string combined;
        // An address that cannot be combined stays in the set as found, but gets no entry in the
        // forms map.
        if (!InternetCombineUrl(base, found, combined)) {
            full.insert(found);
            continue;
        }
        // For a page in folder /p/, "m.swf" and "/p/m.swf" combine to one full address: one set
        // entry, with both forms under its key.
        forms[combined].insert(found);
        full.insert(combined);
    }
    AddUrls(full);
}

void CLinkedFrameURLExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    // Only the address set is emptied here; the forms map keeps growing across runs.
    CURLExtractor::Process(document);
    ForEachFrameDocument(document.get(), [this](const ComPtr<IHTMLDocument2>& frame) { ProcessDocument(frame); });
}

} // namespace ZoUrlExtractors
