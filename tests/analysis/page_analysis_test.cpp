// The frame analyser with the pipeline's members over real pages: the
// fixture sites served on 127.0.0.1 and loaded by the browser layer.
#include "frames/page_analysers.h"
#include "tests/analysis/page_info_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include "platform/com/com_error.h"
#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/html/html_document.h"
#include "platform/html/player_interfaces.h"
#include "platform/html/web_browser.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ZoXMLInfoExtractors;
using testing_support::ComparePageInfo;
using testing_support::ReadFileBytes;
using testing_support::TestServer;

std::string SitesDir() { return testing_support::SourceDir() + "/tests/fixtures/sites"; }
std::string DataDir() { return testing_support::SourceDir() + "/tests/analysis/data"; }

using html::LoadDocument;

std::string Analyse(IHTMLDocument2* document, std::int32_t mask = 3)
{
    CPageAnalysers analysers(mask);
    analysers.Process(document);
    return Narrow(analysers.frame.GetXml());
}

// The number of nodes an XPath expression selects in an XML text.
int Count(const std::string& xml, const std::wstring& xpath)
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(Widen(xml), &ok);
    ComPtr<IXMLDOMNodeList> list;
    document->selectNodes(xpath, list.put());
    std::int32_t length = -1;
    if (list) list->get_length(&length);
    return length;
}

std::string Attribute(const std::string& xml, const std::wstring& xpath)
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(Widen(xml), &ok);
    ComPtr<IXMLDOMNode> node;
    document->selectSingleNode(xpath, node.put());
    std::wstring text = L"<none>";
    if (node) node->get_text(&text);
    return Narrow(text);
}

class PageAnalysisTest : public ::testing::Test {
protected:
    PageAnalysisTest() { server_.ServeFolder("/", SitesDir()); }
    TestServer server_;
};

// Expected-output files: <site>.expected.xml holds the page-info document in
// canonical form (groups by name, ports masked). With
// PAGESTOWER_UPDATE_EXPECTED=1 the files are written anew instead.
TEST_F(PageAnalysisTest, OutputHasThePageInfoFormat)
{
    for (const char* site : {"frames", "images", "players", "styles", "scripts", "resources"}) {
        SCOPED_TRACE(site);
        const std::string actual = Analyse(LoadDocument(server_.Url(std::string("/") + site + "/index.html")).get());
        const std::string file = DataDir() + "/" + site + ".expected.xml";
        if (std::getenv("PAGESTOWER_UPDATE_EXPECTED")) {
            testing_support::WriteFileBytes(file, testing_support::CanonicalPageInfo(actual));
            continue;
        }
        EXPECT_EQ(ComparePageInfo(ReadFileBytes(file), actual), "");
    }
}

TEST_F(PageAnalysisTest, FrameMaskDecidesWhichFramesAreRecorded)
{
    // frames/index.html: a frame set of left and right; right holds an
    // inline frame.
    auto document = LoadDocument(server_.Url("/frames/index.html"));
    struct Row {
        std::int32_t mask;
        int frames;       // "frame" elements in all
        int inlineFrames; // of which carry "iframe"
    };
    const Row rows[] = {
        {0, 1, 0},  // no descent
        {1, 3, 0},  // frame-set frames only; the inline frame is visited but dropped
        {2, 1, 0},  // inline frames only: the one inside "right" is lost with it
        {3, 4, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        const std::string xml = Analyse(document.get(), row.mask);
        EXPECT_EQ(Count(xml, L"//frame"), row.frames);
        EXPECT_EQ(Count(xml, L"//frame[@iframe = '']"), row.inlineFrames);
        // Every recorded frame has its groups before its frames.
        EXPECT_EQ(Count(xml, L"//frame/*[self::images or self::objects][preceding-sibling::frame]"), 0);
    }
}

TEST_F(PageAnalysisTest, AddressesAndNesting)
{
    const std::string xml = Analyse(LoadDocument(server_.Url("/frames/index.html")).get());
    // The root's src is the page's full address; a frame's is as written.
    EXPECT_EQ(Attribute(xml, L"/frame/@src"), server_.Url("/frames/index.html"));
    EXPECT_EQ(Attribute(xml, L"/frame/frame[1]/@src"), "left.html");
    EXPECT_EQ(Attribute(xml, L"/frame/frame[2]/@src"), "right.html");
    EXPECT_EQ(Attribute(xml, L"/frame/frame[2]/frame/@src"), "inner.html");
    EXPECT_EQ(Count(xml, L"/frame/frame[2]/frame[@iframe='']/images/item"), 1);
    // Analysing twice gives the same text.
    auto document = LoadDocument(server_.Url("/frames/index.html"));
    CPageAnalysers analysers;
    analysers.Process(document);
    const std::wstring first = analysers.frame.GetXml();
    analysers.Process(document);
    EXPECT_EQ(analysers.frame.GetXml(), first);
}

TEST_F(PageAnalysisTest, CrossOriginFrameIsLeftOutAndItsSiblingsKept)
{
    TestServer other;
    other.ServeFolder("/", SitesDir());
    std::string page = ReadFileBytes(SitesDir() + "/cross_origin/index.html");
    const std::string marker = "{{OTHER_ORIGIN}}";
    page.replace(page.find(marker), marker.size(), other.Url(""));
    server_.Serve("/cross_origin/page.html", page);
    const std::string xml = Analyse(LoadDocument(server_.Url("/cross_origin/page.html")).get());
    EXPECT_EQ(Count(xml, L"/frame/frame"), 2);
    EXPECT_EQ(Attribute(xml, L"/frame/frame[1]/@src"), "same.html");
    EXPECT_EQ(Attribute(xml, L"/frame/frame[2]/@src"), "sibling.html");
}

TEST_F(PageAnalysisTest, ImagesAndPlayers)
{
    const std::string images = Analyse(LoadDocument(server_.Url("/images/index.html")).get());
    // Loaded images with a source; the same picture twice gives two items.
    EXPECT_EQ(Count(images, L"/frame/images/item"), 4);
    EXPECT_EQ(Count(images, L"/frame/images/item[@src='" + Widen(server_.Url("/images/dot.gif")) + L"']"), 2);
    // An image without a reported size has no "size", but width and height.
    EXPECT_EQ(Count(images, L"/frame/images/item[not(@size)]"), 0);

    const std::string players = Analyse(LoadDocument(server_.Url("/players/index.html")).get());
    for (const wchar_t* group : {L"flashes", L"qts", L"rps", L"mps"}) {
        SCOPED_TRACE(Narrow(group));
        EXPECT_EQ(Count(players, std::wstring(L"/frame/objects/") + group + L"/item"), 2);
    }
    // Movie addresses as written in the page; the unknown objects give nothing.
    EXPECT_EQ(Attribute(players, L"/frame/objects/flashes/item[1]/@src"), "movie.swf");
    EXPECT_EQ(Count(players, L"//item[@src='thing.bin']"), 0);
    // A page without objects still has the four empty sub-groups.
    EXPECT_EQ(Count(images, L"/frame/objects/*"), 4);
    EXPECT_EQ(Count(images, L"/frame/objects/*/*"), 0);
}

TEST(DomExtractor, RecordsElementsAndSpecifiedAttributesOnly)
{
    auto document = HtmlDocument::Parse(
        L"<html lang=en><head><title>T</title></head><body class=b>"
        L"text<!-- note --><p a\"b=1 id=p>x<x?y><i>lost</i></x?y><br></p></body></html>",
        "http://h/page.html");
    CDomExtractor dom;
    dom.Process(ComPtr<IHTMLDocument2>(document.get()));
    const std::string xml = Narrow(dom.GetXml());
    const std::string body = xml.substr(xml.find("<HTMLDOM>"));
    EXPECT_EQ(body.substr(0, body.find("</HTMLDOM>") + 10),
              "<HTMLDOM><HTML lang=\"en\"><HEAD><TITLE/></HEAD><BODY class=\"b\">"
              "<P id=\"p\"><fail_attr name=\"a&quot;b\" value=\"1\"/><BR/></P></BODY></HTML></HTMLDOM>");
}

TEST(DomExtractor, DeepNestingStopsAtTheBound)
{
    std::wstring html = L"<html><body>";
    for (int i = 0; i < CDomExtractor::kMaxDepth + 50; ++i) html += L"<div>";
    auto document = HtmlDocument::Parse(html, "http://h/deep.html");
    CDomExtractor dom;
    dom.Process(ComPtr<IHTMLDocument2>(document.get()));
    // HTML, then BODY and DIVs: nothing below the bound.
    EXPECT_EQ(Count(Narrow(dom.GetXml()), L"//DIV"), CDomExtractor::kMaxDepth - 1);
}

// A player control whose address read fails, standing in for a control the
// browser could not ask (no real control fails this way on demand).
template <class Control>
class FailingControl;

template <>
class FailingControl<IShockwaveFlash> final : public DispatchObject<IShockwaveFlash> {
public:
    HRESULT get_Movie(std::wstring*) override { return E_FAIL; }

private:
    ~FailingControl() override = default;
};

template <>
class FailingControl<IRealPlayerControl> final : public DispatchObject<IRealPlayerControl> {
public:
    HRESULT get_Source(std::wstring*) override { return E_FAIL; }

private:
    ~FailingControl() override = default;
};

TEST(PlayerExtractors, FailingReadsRaiseOrLeaveAnEmptySource)
{
    CFlashesExtractor flashes;
    auto flash = MakeCom<FailingControl<IShockwaveFlash>>();
    try {
        flashes.ProcessObject(QueryInterfaceAs<IUnknown>(flash));
        FAIL() << "no COM error";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_EQ(error.Interface(), IShockwaveFlash::iid);
    }
    EXPECT_EQ(Count(Narrow(flashes.GetXml()), L"/flashes/item[not(@src)]"), 1);

    CRealPlayerExtractor realPlayer;
    auto real = MakeCom<FailingControl<IRealPlayerControl>>();
    realPlayer.ProcessObject(QueryInterfaceAs<IUnknown>(real));
    EXPECT_EQ(Count(Narrow(realPlayer.GetXml()), L"/rps/item[@src='']"), 1);
}

} // namespace
