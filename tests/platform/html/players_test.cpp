// The player controls and other embedded objects of a document.
#include "document_helpers.h"

#include "platform/base/text.h"
#include "platform/html/player_interfaces.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using html_test::Page;

// Walks the document's embeddings one at a time and returns them in the order the enumerator
// gives. The tests below index into this list, so its length and order are part of what they
// check.
std::vector<ComPtr<IUnknown>> Embedded(const ComPtr<HtmlDocument>& document)
{
    auto container = QueryInterfaceAs<IOleContainer>(document);
    EXPECT_TRUE(container);
    ComPtr<IEnumUnknown> objects;
    EXPECT_EQ(container->EnumObjects(OLECONTF_EMBEDDINGS, objects.put()), S_OK);
    std::vector<ComPtr<IUnknown>> found;
    for (;;) {
        // A new pointer each round means put() starts from an empty one. `found` keeps its own
        // copy, so the objects outlive both the round and the enumerator.
        ComPtr<IUnknown> object;
        ULONG fetched = 0;
        // Next answers S_FALSE once fewer objects are left than were asked for, which is how the
        // loop ends. The count is checked as well, so nothing is stored unless one object really
        // came.
        if (objects->Next(1, object.put(), &fetched) != S_OK || fetched != 1) break;
        found.push_back(object);
    }
    return found;
}

// The address a control gives through IDispatch, which must agree with its
// interface's getter `viaInterface`.
std::string ThroughDispatch(const ComPtr<IUnknown>& object, DISPID id, WORD call,
                            const std::wstring& viaInterface)
{
    // The text returned is `viaInterface`, not the result of Invoke. A disagreement between the
    // two shows up as a failed expectation here, while the caller's comparison still sees the
    // interface's address.
    auto dispatch = QueryInterfaceAs<IDispatch>(object);
    EXPECT_TRUE(dispatch);
    // "?" matches no expected description, so the row fails instead of calling through a null
    // pointer.
    if (!dispatch) return "?";
    VARIANT result;
    EXPECT_EQ(dispatch->Invoke(id, GUID_NULL, 0, call, nullptr, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(result.bstrVal, viaInterface);
    return Narrow(viaInterface);
}

// Which controls an object is, with the address each gives ("none" when it
// answers no player interface).
std::string Describe(const ComPtr<IUnknown>& object)
{
    // The four checks are independent, not an else chain. An object answering two player
    // interfaces would give both descriptions run together, and so fail the comparison with a
    // single expected one. An empty address still leaves the kind, as in "flash ", which keeps it
    // apart from "none".
    std::string found;
    std::wstring address;
    if (auto flash = QueryInterfaceAs<IShockwaveFlash>(object); flash && flash->get_Movie(&address) == S_OK)
        found += "flash " + ThroughDispatch(object, 102, DISPATCH_PROPERTYGET, address);
    // QuickTime's address is fetched by a method call, where the other three use a property get.
    // Invoke is particular about the kind, so the constant has to match the control.
    if (auto qt = QueryInterfaceAs<IQuickTimeControl>(object); qt && qt->get_URL(&address) == S_OK)
        found += "quicktime " + ThroughDispatch(object, 304, DISPATCH_METHOD, address);
    if (auto rp = QueryInterfaceAs<IRealPlayerControl>(object); rp && rp->get_Source(&address) == S_OK)
        found += "realplayer " + ThroughDispatch(object, 102, DISPATCH_PROPERTYGET, address);
    if (auto mp = QueryInterfaceAs<IMediaPlayer>(object); mp && mp->get_FileName(&address) == S_OK)
        found += "mediaplayer " + ThroughDispatch(object, 1026, DISPATCH_PROPERTYGET, address);
    return found.empty() ? "none" : found;
}

// Every row is a page with one embedded object. The rows cover the accepted spellings of a class
// identifier (with or without "clsid:", either letter case, braces and spaces around it) and which
// parameter wins when two could give the address: Movie over src, qtsrc over src, FileName over
// url.
TEST(Players, EachKindByObjectAndByEmbed)
{
    struct Row {
        const wchar_t* markup;
        const char* expected;
    };
    const Row rows[] = {
        {L"<object classid='clsid:D27CDB6E-AE6D-11CF-96B8-444553540000'>"
         L"<param name=Movie value='m.swf'><param name=src value='other.swf'></object>", "flash m.swf"},
        {L"<object classid='d27cdb6e-ae6d-11cf-96b8-444553540000'><param name=SRC value='s.swf'></object>",
         "flash s.swf"},
        {L"<embed type='application/x-shockwave-flash' src='e.swf'>", "flash e.swf"},
        {L"<object classid='CLSID:02bf25d5-8c17-4b23-bc80-d3488abddc6b'><param name=src value='a.mov'>"
         L"<param name=qtsrc value='rtsp://host/a.mov'></object>", "quicktime rtsp://host/a.mov"},
        {L"<embed type='Video/QuickTime' src='b.mov'>", "quicktime b.mov"},
        {L"<object classid='clsid:CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA'><param name=SRC value='r.rm'></object>",
         "realplayer r.rm"},
        {L"<embed type='audio/x-pn-realaudio-plugin' src='r.rpm'>", "realplayer r.rpm"},
        {L"<object classid=' clsid:{22D6F312-B0F6-11D0-94AB-0080C74C7E95} '>"
         L"<param name=url value=u.wmv><param name=FileName value='f.wmv'></object>", "mediaplayer f.wmv"},
        {L"<embed type='application/x-mplayer2' filename='v.asf'>", "mediaplayer v.asf"},
        // A player without an address still runs and reports "".
        {L"<object classid='clsid:D27CDB6E-AE6D-11CF-96B8-444553540000'></object>", "flash "},
        // Other objects are embedded but answer no player interface.
        {L"<object classid='clsid:00000000-0000-0000-0000-000000000001'><param name=movie value=x></object>", "none"},
        {L"<object data='movie.swf' type='application/x-shockwave-flash'></object>", "none"},
        {L"<embed src='x.pdf' type='application/pdf'>", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.markup));
        auto objects = Embedded(Page(row.markup));
        // Checked for the "none" rows too: an object counts as embedded whether or not a player
        // answers for it. It must be an ASSERT, because the next line reads the first element.
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(Describe(objects[0]), row.expected);
    }
}

// The markup holds four candidates and three are expected. The <embed> nested in the <object> is
// listed after its parent as an object of its own, so "flash 2.swf" comes twice, while the one
// inside <template> is left out.
TEST(Players, EnumeratedInDocumentOrder)
{
    auto document = Page(
        L"<p>none here</p><embed type='video/quicktime' src=1.mov>"
        L"<object classid='clsid:D27CDB6E-AE6D-11CF-96B8-444553540000'><param name=movie value=2.swf>"
        L"<embed type='application/x-shockwave-flash' src=2.swf></object>"
        L"<template><embed type='video/quicktime' src=inert.mov></template>");
    auto objects = Embedded(document);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Describe(objects[0]), "quicktime 1.mov");
    EXPECT_EQ(Describe(objects[1]), "flash 2.swf");
    EXPECT_EQ(Describe(objects[2]), "flash 2.swf");

    EXPECT_TRUE(Embedded(Page(L"<p>no objects</p>")).empty());

    // Only embeddings are held: asking for links alone gives none.
    ComPtr<IEnumUnknown> links;
    // A request that matches nothing still succeeds and gives an enumerator. The emptiness shows
    // only in the S_FALSE of the first Next.
    ASSERT_EQ(document->EnumObjects(OLECONTF_LINKS, links.put()), S_OK);
    ComPtr<IUnknown> object;
    EXPECT_EQ(links->Next(1, object.put(), nullptr), S_FALSE);
}

// With a, b and c on the page, the first Next takes a and b, and the clone is made at that point.
// The original then finds only c, while the clone can still skip c once before it reaches the end.
// After Reset all three can be skipped again.
TEST(Players, EnumeratorBatchesSkipsAndClones)
{
    auto document = Page(L"<embed src=a><embed src=b><embed src=c>");
    ComPtr<IEnumUnknown> objects;
    ASSERT_EQ(document->EnumObjects(OLECONTF_EMBEDDINGS, objects.put()), S_OK);
    // Raw pointers, because Next fills a plain array. Zero filling leaves the fourth slot, which
    // no object reaches, null for the release loop.
    IUnknown* batch[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(objects->Next(2, batch, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    ComPtr<IEnumUnknown> copy;
    ASSERT_EQ(objects->Clone(copy.put()), S_OK);
    // Writing from the third slot on keeps the first two pointers, whose references are still to
    // be released.
    EXPECT_EQ(objects->Next(4, batch + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // Each pointer Next hands out carries a reference the caller owns.
    for (IUnknown* o : batch) if (o) o->Release();
    EXPECT_EQ(copy->Skip(1), S_OK);
    EXPECT_EQ(copy->Skip(1), S_FALSE);
    EXPECT_EQ(copy->Reset(), S_OK);
    EXPECT_EQ(copy->Skip(3), S_OK);
    EXPECT_EQ(objects->Next(2, batch, nullptr), E_POINTER);   // a batch needs its count
}

TEST(Players, ObjectElementGivesItsControlAndClassid)
{
    auto document = Page(
        L"<object id=a classid='clsid:d27cdb6e-ae6d-11cf-96b8-444553540000'><param name=movie value=m.swf></object>"
        L"<object id=b classid='clsid:11111111-2222-3333-4444-555555555555'></object><embed id=c src=x>");
    // The last argument is the index among elements of that tag, counted from 0. The tag is given
    // in upper case here and in lower case below, and both find the element.
    auto flash = html_test::Tagged<IHTMLObjectElement>(document, L"OBJECT", 0);
    ASSERT_TRUE(flash);
    std::wstring classid;
    EXPECT_EQ(flash->get_classid(&classid), S_OK);
    // The attribute comes back as written, prefix and lower case included, not as a normalised
    // identifier.
    EXPECT_EQ(classid, L"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000");
    ComPtr<IDispatch> control;
    EXPECT_EQ(flash->get_object(control.put()), S_OK);
    ASSERT_TRUE(control);
    VARIANT movie;
    EXPECT_EQ(control->Invoke(102, GUID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &movie, nullptr, nullptr), S_OK);
    EXPECT_EQ(movie.bstrVal, L"m.swf");
    // The wrong call kind or identifier is refused.
    EXPECT_EQ(control->Invoke(102, GUID_NULL, 0, DISPATCH_METHOD, nullptr, &movie, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(304, GUID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &movie, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The name leads to the same identifier the calls above use directly.
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(GUID_NULL, {L"movie"}, 0, &id), S_OK);
    EXPECT_EQ(id, 102);

    auto other = html_test::Tagged<IHTMLObjectElement>(document, L"object", 1);
    ASSERT_TRUE(other);
    // An object whose class is no known player still answers S_OK, with a null control. `control`
    // held the Flash control until now, so the check also shows that the old pointer does not
    // survive the call.
    EXPECT_EQ(other->get_object(control.put()), S_OK);
    EXPECT_FALSE(control);

    // <embed> is not an object element.
    EXPECT_FALSE(html_test::Tagged<IHTMLObjectElement>(document, L"embed", 0));
    // The element is found through the general interface, so the null above comes from the
    // interface asked for and not from a missing element.
    EXPECT_TRUE(html_test::Tagged<IHTMLElement>(document, L"embed", 0));
}

} // namespace
