/*
 * Walks the embedded objects of a document once and offers each to the members, so a single pass
 * fills all the player groups. RecordPlayer does the work for the player analysers, which differ
 * in the control interface, the address getter and whether a failing read is raised. The members'
 * groups are moved under this one after the walk.
 */
#include "analysis/objects_extractor.h"

#include "platform/com/com_error.h"
#include "platform/html/ole_container.h"
#include "platform/html/player_interfaces.h"

namespace ZoXMLInfoExtractors {
namespace {

// The shared steps of the player analysers: when `object` answers the
// control interface, an item is appended and given the address `read` gets;
// with `checked`, a failing read raises _com_error and the item stays
// without "src".
template <class Control, class Read>
void RecordPlayer(CUnknownProcessor& analyser, IUnknown* object, bool checked, Read read)
{
    auto control = QueryInterfaceAs<Control>(object);
    if (!control) return;
    // The item joins the group before the address is read, so it is there even when the read
    // fails.
    auto item = analyser.NewElement(L"item", true);
    std::wstring address;
    HRESULT hr = read(control.get(), &address);
    if (checked) CheckComResult(hr, Control::iid);
    if (item) item->setAttribute(L"src", VARIANT(address));
}

} // namespace

void CObjectsExtractor::Process(ComPtr<IHTMLDocument2> document)
{
    CHTMLProcessor::Process(document);
    // An error raised during an earlier walk skips TakeElement and leaves items in the members;
    // without this reset they would turn up in this document's output.
    for (CUnknownProcessor* member : members) member->ResetDocument();
    auto container = QueryInterfaceAs<IOleContainer>(document);
    if (!container) return;
    ComPtr<IEnumUnknown> objects;
    if (FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, objects.put())) || !objects) return;
    for (;;) {
        ComPtr<IUnknown> object;
        ULONG fetched = 0;
        if (FAILED(objects->Next(1, object.put(), &fetched)) || fetched == 0) break;
        for (CUnknownProcessor* member : members) member->ProcessObject(object);
    }
    // Done only after the walk: TakeElement empties the member, so taking it earlier would split
    // its items over several group elements.
    for (CUnknownProcessor* member : members) TakeElement(*member);
}

void CFlashesExtractor::ProcessObject(ComPtr<IUnknown> object)
{
    RecordPlayer<IShockwaveFlash>(*this, object.get(), true,
                                  [](IShockwaveFlash* c, std::wstring* a) { return c->get_Movie(a); });
}

void CQuickTimeExtractor::ProcessObject(ComPtr<IUnknown> object)
{
    RecordPlayer<IQuickTimeControl>(*this, object.get(), true,
                                    [](IQuickTimeControl* c, std::wstring* a) { return c->get_URL(a); });
}

void CRealPlayerExtractor::ProcessObject(ComPtr<IUnknown> object)
{
    // Passing false lets the walk go on after a failing read; src then gets whatever the getter
    // left in the address, which starts out empty.
    RecordPlayer<IRealPlayerControl>(
        *this, object.get(), false, [](IRealPlayerControl* c, std::wstring* a) { return c->get_Source(a); });
}

void CMediaPlayerExtractor::ProcessObject(ComPtr<IUnknown> object)
{
    RecordPlayer<IMediaPlayer>(*this, object.get(), true,
                               [](IMediaPlayer* c, std::wstring* a) { return c->get_FileName(a); });
}

} // namespace ZoXMLInfoExtractors
