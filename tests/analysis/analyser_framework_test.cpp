// The analyser framework over a small in-test document that offers only what
// the framework calls: its element collection and tag lookups.
#include "analysis/extractor_group.h"
#include "analysis/info_extractor_group.h"
#include "analysis/tagged_extractor.h"

#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/html/element_interfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ZoXMLInfoExtractors;

// Knows only its tag, kept in the letter case the test wrote. The private destructor keeps it off
// the stack: it is made with MakeCom and lives by its references.
class FakeElement final : public DispatchObject<IHTMLElement> {
public:
    explicit FakeElement(std::wstring tag) : tag_(std::move(tag)) {}
    HRESULT get_innerHTML(std::wstring* html) override { *html = L"<b>" + tag_ + L"</b>"; return S_OK; }
    HRESULT get_tagName(std::wstring* name) override { *name = tag_; return S_OK; }

private:
    ~FakeElement() override = default;

    std::wstring tag_;
};

class FakeCollection final : public DispatchObject<IHTMLElementCollection> {
public:
    explicit FakeCollection(std::vector<ComPtr<FakeElement>> elements) : elements_(std::move(elements)) {}
    HRESULT get_length(std::int32_t* length) override
    {
        *length = static_cast<std::int32_t>(elements_.size());
        return S_OK;
    }
    // Compares tags with ASCII case ignored, so "HTML" finds both "HTML" and "html", in the
    // collection's order. `name` must hold a string, as its type is not checked. With no match the
    // result is an empty collection and S_OK, not null.
    HRESULT tags(VARIANT name, IDispatch** out) override
    {
        std::vector<ComPtr<FakeElement>> matching;
        for (auto& e : elements_) {
            std::wstring tag;
            e->get_tagName(&tag);
            if (AsciiUpper(tag) == AsciiUpper(name.bstrVal)) matching.push_back(e);
        }
        auto collection = MakeCom<FakeCollection>(std::move(matching));
        // Carries the flag into the lookup's result, where the failing index then counts: for
        // three P elements and "p", index 1 of the result fails and 0 and 2 remain. Without this
        // the flag set on the document's whole collection would be lost here.
        collection->failSecond = failSecond;
        *out = collection.detach();
        return S_OK;
    }
    // Takes only a 32-bit integer index in range; the second argument is ignored. `out` is nulled
    // first, so a failure leaves no stale pointer; on success it carries a reference of its own,
    // which the caller must release.
    HRESULT item(VARIANT name, VARIANT, IDispatch** out) override
    {
        *out = nullptr;
        if (name.vt != VT_I4 || name.lVal < 0 || name.lVal >= static_cast<std::int32_t>(elements_.size()))
            return E_INVALIDARG;
        // The second element "cannot be fetched", to show a failed fetch is skipped.
        if (failSecond && name.lVal == 1) return E_FAIL;
        *out = static_cast<IHTMLElement*>(elements_[name.lVal].get());
        (*out)->AddRef();
        return S_OK;
    }
    bool failSecond = false;

private:
    ~FakeCollection() override = default;

    std::vector<ComPtr<FakeElement>> elements_;
};

class FakeDocument final : public DispatchObject<IHTMLDocument2> {
public:
    explicit FakeDocument(std::vector<std::wstring> tags)
    {
        std::vector<ComPtr<FakeElement>> elements;
        for (auto& t : tags) elements.push_back(MakeCom<FakeElement>(t));
        all_ = MakeCom<FakeCollection>(std::move(elements));
    }
    HRESULT get_URL(std::wstring* url) override { *url = L"http://fake/"; return S_OK; }
    HRESULT get_title(std::wstring* title) override { *title = L""; return S_OK; }
    // Hands out the same collection on each call, so a test can set failSecond on it first and the
    // extractor meets the flag later.
    HRESULT get_all(IHTMLElementCollection** all) override { return CopyOut<IHTMLElementCollection>(all_, all); }
    HRESULT get_images(IHTMLElementCollection**) override { return E_NOTIMPL; }
    HRESULT get_scripts(IHTMLElementCollection**) override { return E_NOTIMPL; }
    HRESULT get_styleSheets(IHTMLStyleSheetsCollection**) override { return E_NOTIMPL; }
    HRESULT get_frames(IHTMLFramesCollection2**) override { return E_NOTIMPL; }

private:
    ~FakeDocument() override = default;

    ComPtr<FakeCollection> all_;
};

// Records, as items, the tag of each element it is given.
class TagRecorder : public CTaggedExtractor {
public:
    TagRecorder(const std::wstring& group, const std::wstring& tag) : CTaggedExtractor(group, tag) {}
    // Writes the tag as the element reports it, so the items show by order and letter case which
    // elements were visited.
    void ProcessElement(ComPtr<IDispatch> element) override
    {
        std::wstring name;
        QueryInterfaceAs<IHTMLElement>(element)->get_tagName(&name);
        NewElement(L"item", true)->setAttribute(L"tag", VARIANT(name));
        ++runs;
    }
    int runs = 0;
};

// An analyser that counts its runs and records them in its group.
class Counter : public CHTMLProcessor {
public:
    explicit Counter(const std::wstring& name) : CHTMLProcessor(name) {}
    // Adds its element after the base class has run. Nothing here removes an earlier one, yet the
    // group test expects a single run element per member after a second run too.
    void Process(ComPtr<IHTMLDocument2> document) override
    {
        CHTMLProcessor::Process(document);
        ++runs;
        NewElement(L"run", true);
    }
    int runs = 0;
};

// The provider's XML as one line to compare. The text must hold an XML declaration: what stands up
// to and including the first "?>" is cut, then every newline.
std::string Body(CXmlProvider& provider)
{
    std::string xml = Narrow(provider.GetXml());
    xml.erase(0, xml.find("?>") + 2);
    std::erase(xml, '\n');
    return xml;
}

ComPtr<IHTMLDocument2> Document(std::vector<std::wstring> tags)
{
    return MakeCom<FakeDocument>(std::move(tags));
}

TEST(ExtractorGroup, GathersOneCopyPerMemberInIdentityOrder)
{
    Counter members[3] = {Counter(L"a"), Counter(L"b"), Counter(L"c")};
    CExtractorGroup group(L"frame");
    // Added out of order, twice, with null and the group itself.
    group.AddExtractor(&members[2]);
    group.AddExtractor(&members[0]);
    group.AddExtractor(&members[2]);
    group.AddExtractor(nullptr);
    // As its own member the group would run itself again from within Process, without end.
    group.AddExtractor(&group);
    group.AddExtractor(&members[1]);
    auto document = Document({});
    group.Process(document);
    // Array elements lie at increasing addresses: identity order is a, b, c.
    EXPECT_EQ(Body(group), "<frame><a><run/></a><b><run/></b><c><run/></c></frame>");
    // Two AddExtractor calls named this member, yet it may run only once; the count would show a
    // repeated run even if the gathered XML did not.
    EXPECT_EQ(members[2].runs, 1);
    // A second run gives the same element, not an accumulation.
    group.Process(document);
    EXPECT_EQ(Body(group), "<frame><a><run/></a><b><run/></b><c><run/></c></frame>");
}

TEST(ExtractorGroup, EmptyGroupGivesAnEmptyElement)
{
    CExtractorGroup group(L"frame");
    // The document does hold an element, so the empty result shows that the group writes only what
    // its members give.
    group.Process(Document({L"HTML"}));
    EXPECT_EQ(Body(group), "<frame/>");
}

TEST(InfoExtractorGroup, RunsEachMemberOnce)
{
    // Declared before the group, which is given their addresses, so they are destroyed after it.
    Counter a(L"a"), b(L"b");
    ZoInfoExtractors::CInfoExtractorGroup group;
    group.AddExtractor(&a);
    group.AddExtractor(&a);
    group.AddExtractor(&b);
    group.AddExtractor(&group);
    group.AddExtractor(nullptr);
    group.Process(Document({}));
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(b.runs, 1);
    // Five calls leave two members: the repeated one, the group itself and null are dropped.
    EXPECT_EQ(group.Members().size(), 2u);
}

TEST(TaggedExtractor, VisitsTheElementsOfItsTag)
{
    struct Row {
        std::vector<std::wstring> tags;
        const wchar_t* tag;
        bool failSecond;
        const char* expected;
    };
    const Row rows[] = {
        {{L"HTML", L"BODY", L"html"}, L"HTML", false,
         "<g><item tag=\"HTML\"/><item tag=\"html\"/></g>"},
        {{L"BODY", L"P"}, L"HTML", false, "<g/>"},                      // no match
        {{L"P", L"P", L"P"}, L"p", true, "<g><item tag=\"P\"/><item tag=\"P\"/></g>"},  // failed fetch skipped
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.tag));
        auto document = MakeCom<FakeDocument>(row.tags);
        if (row.failSecond) {
            ComPtr<IHTMLElementCollection> all;
            document->get_all(all.put());
            static_cast<FakeCollection*>(all.get())->failSecond = true;
        }
        TagRecorder recorder(L"g", row.tag);
        recorder.Process(ComPtr<IHTMLDocument2>(document.get()));
        EXPECT_EQ(Body(recorder), row.expected);
    }
}

} // namespace
