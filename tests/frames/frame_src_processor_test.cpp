/*
 * Checks the SAX filter that makes the src attributes of a page-info document absolute while
 * keeping the earlier form in relsrc and relrootsrc. Most cases send XML text through Run and
 * compare GetResult with the expected text, so attribute order and untouched content count too.
 * The frames open at any point supply the base address, which is why nesting, frames without a src
 * and text that breaks off are tested. The last tests call the static ResolveSrc directly, with a
 * base and an attribute list of their own.
 */
#include "frames/frame_src_processor.h"

#include "platform/base/text.h"
#include "platform/xml/mx_attributes.h"
#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ZoXMLInfoExtractors::CSAXFrameSrcProcessor;

// What GetResult puts before the document whenever there is one; the tests compare it exactly,
// line break included.
constexpr const wchar_t* kDeclaration = L"<?xml version=\"1.0\" standalone=\"no\"?>\n";

// Runs one text through a new processor and strips the declaration and the final line break, so
// that the table below holds only elements. Both are removed only if present, so an empty result
// passes through as it is.
std::wstring Filter(const std::wstring& body)
{
    CSAXFrameSrcProcessor processor;
    processor.Run(body);
    std::wstring result = processor.GetResult();
    if (result.starts_with(kDeclaration)) result.erase(0, std::wcslen(kDeclaration));
    if (result.ends_with(L"\n")) result.pop_back();
    return result;
}

TEST(CSAXFrameSrcProcessor, ResolvesEverySrcAgainstItsFrame)
{
    struct Row {
        const char* what;
        const wchar_t* input;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {"relative item",
         L"<frame src=\"http://h/dir/page.htm\"><images><item src=\"img/a.gif\"/></images></frame>",
         L"<frame src=\"http://h/dir/page.htm\"><images><item relsrc=\"img/a.gif\" "
         L"src=\"http://h/dir/img/a.gif\"/></images></frame>"},
        {"nested frame resolved against its parent, its items against it",
         L"<frame src=\"http://h/dir/page.htm\"><frame src=\"sub/f.htm\"><images><item src=\"b.gif\"/>"
         L"</images></frame><css><item src=\"c.css\"/></css></frame>",
         L"<frame src=\"http://h/dir/page.htm\"><frame relsrc=\"sub/f.htm\" src=\"http://h/dir/sub/f.htm\">"
         L"<images><item relsrc=\"b.gif\" src=\"http://h/dir/sub/b.gif\"/></images></frame>"
         L"<css><item relsrc=\"c.css\" src=\"http://h/dir/c.css\"/></css></frame>"},
        {"absolute item on the same server, below the frame's folder",
         L"<frame src=\"http://h/dir/page.htm\"><item src=\"http://h/dir/img/a.gif?x=1#f\"/></frame>",
         L"<frame src=\"http://h/dir/page.htm\"><item relrootsrc=\"dir/img/a.gif?x=1#f\" "
         L"relsrc=\"img/a.gif?x=1#f\" src=\"http://h/dir/img/a.gif?x=1#f\"/></frame>"},
        {"folder address: the common part counts one character short",
         L"<frame src=\"http://h/a/b/\"><item src=\"http://h/a/b/c.gif\"/></frame>",
         L"<frame src=\"http://h/a/b/\"><item relrootsrc=\"a/b/c.gif\" relsrc=\"b/c.gif\" "
         L"src=\"http://h/a/b/c.gif\"/></frame>"},
        {"frame at the server's root",
         L"<frame src=\"http://h/\"><item src=\"http://h/img/a.gif\"/></frame>",
         L"<frame src=\"http://h/\"><item relrootsrc=\"img/a.gif\" relsrc=\"img/a.gif\" "
         L"src=\"http://h/img/a.gif\"/></frame>"},
        {"absolute item on the same server outside the frame's folder",
         L"<frame src=\"http://h/a/b/page.htm\"><item src=\"http://h/a/c/x.gif\"/></frame>",
         L"<frame src=\"http://h/a/b/page.htm\"><item relrootsrc=\"a/c/x.gif\" relsrc=\"c/x.gif\" "
         L"src=\"http://h/a/c/x.gif\"/></frame>"},
        {"other server, other scheme: only canonicalised",
         L"<frame src=\"http://h/p.htm\"><item src=\"http://other/./x.gif\"/><item "
         L"src=\"https://h/y.gif\"/></frame>",
         L"<frame src=\"http://h/p.htm\"><item src=\"http://other/x.gif\"/><item "
         L"src=\"https://h/y.gif\"/></frame>"},
        {"file addresses: relsrc decoded, no relrootsrc",
         L"<frame src=\"file:///home/u/site/page.htm\"><item src=\"file:///home/u/site/img/a%20b.gif\"/>"
         L"<item src=\"img/c.gif\"/></frame>",
         L"<frame src=\"file:///home/u/site/page.htm\"><item relsrc=\"img/a b.gif\" "
         L"src=\"file:///home/u/site/img/a b.gif\"/><item relsrc=\"img/c.gif\" "
         L"src=\"file:///home/u/site/img/c.gif\"/></frame>"},
        {"percent-encoded spaces come out plain",
         L"<frame src=\"http://h/dir/p.htm\"><item src=\"my%20pic.gif\"/></frame>",
         L"<frame src=\"http://h/dir/p.htm\"><item relsrc=\"my%20pic.gif\" src=\"http://h/dir/my pic.gif\"/>"
         L"</frame>"},
        {"empty src: left empty; a frame with one resolves its children further out",
         L"<frame src=\"http://h/dir/p.htm\"><item src=\"\"/><frame src=\"\"><item src=\"a.gif\"/></frame>"
         L"</frame>",
         L"<frame src=\"http://h/dir/p.htm\"><item src=\"\"/><frame src=\"\"><item relsrc=\"a.gif\" "
         L"src=\"http://h/dir/a.gif\"/></frame></frame>"},
        {"frame without src",
         L"<frame src=\"http://h/dir/p.htm\"><frame iframe=\"\"><item src=\"a.gif\"/></frame>"
         L"<item src=\"b.gif\"/></frame>",
         L"<frame src=\"http://h/dir/p.htm\"><frame iframe=\"\"><item relsrc=\"a.gif\" "
         L"src=\"http://h/dir/a.gif\"/></frame><item relsrc=\"b.gif\" src=\"http://h/dir/b.gif\"/></frame>"},
        {"elements outside any frame, and the page's own src, pass unchanged",
         L"<root><item src=\"img/a.gif\"/><frame src=\"http://h/a/../p.htm\"><item src=\"x.gif\"/></frame>"
         L"<item src=\"./b.gif\"/></root>",
         L"<root><item src=\"img/a.gif\"/><frame src=\"http://h/a/../p.htm\"><item relsrc=\"x.gif\" "
         L"src=\"http://h/x.gif\"/></frame><item src=\"./b.gif\"/></root>"},
        {"attribute order",
         L"<frame src=\"http://h/d/p.htm\"><item a=\"1\" src=\"http://h/d/x.gif\" b=\"2\"/>"
         L"<item c=\"3\" src=\"y.gif\" d=\"4\"/></frame>",
         L"<frame src=\"http://h/d/p.htm\"><item a=\"1\" relrootsrc=\"d/x.gif\" relsrc=\"x.gif\" "
         L"src=\"http://h/d/x.gif\" b=\"2\"/><item c=\"3\" relsrc=\"y.gif\" src=\"http://h/d/y.gif\" "
         L"d=\"4\"/></frame>"},
        {"only attributes named src are resolved; text and comments pass",
         L"<frame src=\"http://h/p.htm\"><!-- note --><dochtml><item href=\"a.htm\">&lt;IMG "
         L"src=&quot;a.gif&quot;&gt;</item></dochtml></frame>",
         L"<frame src=\"http://h/p.htm\"><!-- note --><dochtml><item href=\"a.htm\">&lt;IMG "
         L"src=&quot;a.gif&quot;&gt;</item></dochtml></frame>"},
        {"non-ASCII addresses",
         L"<frame src=\"http://h/\u00e9t\u00e9/p.htm\"><item src=\"caf\u00e9.gif\"/></frame>",
         L"<frame src=\"http://h/\u00e9t\u00e9/p.htm\"><item relsrc=\"caf\u00e9.gif\" "
         L"src=\"http://h/\u00e9t\u00e9/caf\u00e9.gif\"/></frame>"},
    };
    for (const auto& row : rows) {
        // Adds the row's description to a failure's message, as all rows fail on the same line.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Filter(row.input), row.expected);
    }
}

TEST(CSAXFrameSrcProcessor, ResultLoadsAsTheNewPageInfoDocument)
{
    CSAXFrameSrcProcessor processor;
    // The input brings its own XML declaration. The result must still load, and a second
    // declaration copied into it would make it malformed.
    processor.Run(L"<?xml version='1.0'?><frame src=\"http://h/p.htm\"><images><item src=\"a.gif\"/>"
                  L"</images></frame>");
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    ASSERT_TRUE(document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->loadXML(processor.GetResult(), &loaded);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    ComPtr<IXMLDOMNode> item;
    // The query finds the item by its original relative text in relsrc; the src read from it
    // afterwards must be the absolute address.
    document->selectSingleNode(L"/frame/images/item[@relsrc='a.gif']", item.put());
    auto element = QueryInterfaceAs<IXMLDOMElement>(item);
    ASSERT_TRUE(element);
    VARIANT src;
    element->getAttribute(L"src", &src);
    EXPECT_EQ(src.bstrVal, L"http://h/a.gif");
}

TEST(CSAXFrameSrcProcessor, KeepsWhatWasWrittenBeforeAParseErrorAndStartsAfreshEachRun)
{
    CSAXFrameSrcProcessor processor;
    processor.Run(L"<frame src=\"http://h/p.htm\"><frame src=\"f.htm\"><item src=\"a.gif\"/><broken></frame>");
    const std::wstring damaged = processor.GetResult();
    EXPECT_NE(damaged.find(L"<item relsrc=\"a.gif\" src=\"http://h/a.gif\"/>"), std::wstring::npos);

    // The frames the broken text left open do not serve as bases later.
    processor.Run(L"<frame src=\"http://h/q/p.htm\"><item src=\"b.gif\"/></frame>");
    // The outermost frame's src must come out bare. Had a frame of the first run stayed open, this
    // one would count as nested on the same server and gain relrootsrc and relsrc. The exact
    // comparison also shows that nothing of the damaged output is left.
    EXPECT_EQ(processor.GetResult(), std::wstring(kDeclaration) +
                                         L"<frame src=\"http://h/q/p.htm\"><item relsrc=\"b.gif\" "
                                         L"src=\"http://h/q/b.gif\"/></frame>\n");

    // An empty text clears the previous result and yields nothing at all, not even the
    // declaration.
    processor.Run(L"");
    EXPECT_EQ(processor.GetResult(), L"");
}

TEST(CSAXFrameSrcProcessor, AnswersOnlyItsOwnInterfacesAndIsNotCounted)
{
    CSAXFrameSrcProcessor processor;
    void* out = nullptr;
    EXPECT_EQ(processor.QueryInterface(ISAXContentHandler::iid, &out), S_OK);
    // The pointer must be the one for the requested interface, since in a class with several bases
    // their addresses can differ.
    EXPECT_EQ(out, static_cast<ISAXContentHandler*>(&processor));
    EXPECT_EQ(processor.QueryInterface(IUnknown::iid, &out), S_OK);
    // The call before left out non-null, so the null check below proves that a refused request
    // clears the pointer, as COM requires.
    EXPECT_EQ(processor.QueryInterface(ISAXLexicalHandler::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Both calls answer 1 and change nothing: the processor lives on the stack here, so its
    // lifetime belongs to its owner and a Release must not delete it.
    EXPECT_EQ(processor.AddRef(), 1u);
    EXPECT_EQ(processor.Release(), 1u);
}

TEST(CSAXFrameSrcProcessor, LeavesAnAddressTheFunctionsRefuse)
{
    // Combining fails for a base that is no address; the value then stays
    // as it was and no relsrc is recorded.
    auto list = xml::NewSaxAttributeList();
    // ResolveSrc answers in two ways: it returns the new src, and it adds relsrc and relrootsrc to
    // the list it is given. Both have to be checked for a refused address.
    EXPECT_EQ(CSAXFrameSrcProcessor::ResolveSrc(L"a.gif", std::wstring(L"not an address"), list.get()),
              L"a.gif");
    auto attributes = QueryInterfaceAs<ISAXAttributes>(list);
    // Starting from -1 makes a getLength that sets nothing visible, which a start value of 0 would
    // hide.
    int length = -1;
    attributes->getLength(&length);
    EXPECT_EQ(length, 0);
    // Without a base a relative value is only canonicalised, which it
    // cannot be.
    EXPECT_EQ(CSAXFrameSrcProcessor::ResolveSrc(L"../a.gif", std::nullopt, list.get()), L"../a.gif");
}

TEST(CSAXFrameSrcProcessor, OneAddressUnderManyFragmentsResolvesAlike)
{
    // The second and later fragments of an address reuse its resolution;
    // the results are those of the whole resolution.
    const std::optional<std::wstring> base = std::wstring(L"http://h/dir/index.htm");
    struct Row {
        const wchar_t* value;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {L"lib/a%20b.htm#one", L"http://h/dir/lib/a b.htm#one"},
        {L"lib/a%20b.htm#two", L"http://h/dir/lib/a b.htm#two"},
        {L"lib/a%20b.htm#t%41", L"http://h/dir/lib/a b.htm#tA"},
        {L"lib/a%20b.htm#x#y", L"http://h/dir/lib/a b.htm#x%23y"},
        {L"../lib/a%20b.htm#two", L"http://h/lib/a b.htm#two"},
        {L"http://h/dir/p.htm#s", L"http://h/dir/p.htm#s"},
    };
    // In the second round every address has been resolved before, with others in between, and the
    // answers must be the same as in the first.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(Narrow(row.value));
            // A new list for each value keeps the attributes of earlier rows out of the count
            // below.
            auto list = xml::NewSaxAttributeList();
            EXPECT_EQ(CSAXFrameSrcProcessor::ResolveSrc(row.value, base, list.get()), row.expected);
            auto attributes = QueryInterfaceAs<ISAXAttributes>(list);
            // The one attribute added: "relsrc" (an absolute value on the
            // frame's server also gets "relrootsrc", first).
            int length = 0;
            attributes->getLength(&length);
            std::wstring relsrc;
            // relsrc is added last, so length - 1 finds it in both cases: index 0 for a relative
            // value, index 1 after relrootsrc for the absolute one.
            attributes->getValue(length - 1, &relsrc);
            EXPECT_EQ(relsrc, std::wstring(row.value).starts_with(L"http:") ? L"p.htm#s" : row.value);
        }
    }
}

} // namespace
