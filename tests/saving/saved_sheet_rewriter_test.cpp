/*
 * Checks how saved style sheets are written back: first the static SheetBytes conversion from text
 * to bytes in a table of cases, then whole runs over a folder. The fixture holds a temporary
 * folder and an XML document whose frame element describes the saved page. A test writes a sheet's
 * bytes to the folder, describes the sheet with Item, calls Run and compares the file afterwards.
 * Item text and file bytes are set up separately, so a test has to keep them in step.
 */
#include "saving/saved_sheet_rewriter.h"

#include "platform/base/text.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// An item without savedPath is left out too, since in XPath a comparison with a missing attribute
// is false. Items under images or resources do not match: in these tests they serve as link
// targets only.
const wchar_t kSheets[] = L"(//css/item|//cssimports/item)[@savedPath != '']";

TEST(SavedSheetRewriter, WritesASheetBackInItsOwnEncoding)
{
    struct Row {
        const char* what;
        const wchar_t* text;
        const char* encoding;
        bool hadMark;
        bool declare;
        std::string bytes;
    };
    // The UTF-16 rows pass a length of 4 because the bytes hold NULs, at which a plain literal
    // would end. The UTF-8 mark stands in a literal of its own before "caf": c, a and f are hex
    // digits and would otherwise be taken into the \xBF escape. In the last row the space after
    // 65e5 ends the CSS escape.
    const Row rows[] = {
        {"UTF-8 as it was", L"p{}", "UTF-8", false, false, "p{}"},
        {"UTF-8 keeps its mark", L"p{}", "UTF-8", true, false, "\xEF\xBB\xBFp{}"},
        {"UTF-8 declared by its mark", L"caf\u00E9", "UTF-8", false, true, "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"UTF-16 is never without its mark", L"p", "UTF-16LE", false, false, std::string("\xFF\xFEp\0", 4)},
        {"UTF-16BE", L"p", "UTF-16BE", true, false, std::string("\xFE\xFF\0p", 4)},
        {"another encoding declared by a rule", L"caf\u00E9", "windows-1252", false, true,
         "@charset \"windows-1252\";caf\xE9"},
        {"a rule naming another encoding is corrected", L"@charset \"utf-8\";\u00E9", "ISO-8859-2", false, true,
         "@charset \"ISO-8859-2\";\xE9"},
        {"what the encoding cannot hold becomes a CSS escape", L"\"\u65E5.png\"", "windows-1252", false, false,
         "\"\\65e5 .png\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(CSavedSheetRewriter::SheetBytes(row.text, row.encoding, row.hadMark, row.declare), row.bytes);
    }
    EXPECT_EQ(CSavedSheetRewriter::SheetBytes(L"p", "replacement", false, false), "");
}

class SavedSheetRewriterTest : public ::testing::Test {
protected:
    // An item element of `group` in the frame, with the attributes given
    // ("name", "value" pairs) and `text`.
    void Item(const wchar_t* group, std::initializer_list<std::pair<const wchar_t*, std::wstring>> attributes,
              const std::wstring& text = L"")
    {
        // Items of one group share one element: it is created under the frame on first use and
        // found again by name afterwards.
        ComPtr<IXMLDOMNode> groupNode;
        frame_->selectSingleNode(group, groupNode.put());
        if (!groupNode) {
            ComPtr<IXMLDOMElement> created;
            document_->createElement(group, created.put());
            frame_->appendChild(created.get(), nullptr);
            groupNode = ComPtr<IXMLDOMNode>(created.get());
        }
        ComPtr<IXMLDOMElement> item;
        document_->createElement(L"item", item.put());
        for (const auto& [name, value] : attributes) item->setAttribute(name, VARIANT(value));
        // With no text given the item stays without any, which is how a test describes a sheet
        // that could not be read.
        if (!text.empty()) item->put_text(text);
        groupNode->appendChild(item.get(), nullptr);
    }

    std::wstring Saved(const std::string& name) { return Widen(folder_ + "/" + name); }

    void Run()
    {
        CSavedSheetRewriter rewriter(kSheets);
        rewriter.Process(ComPtr<IXMLDOMNode>(frame_.get()));
        EXPECT_TRUE(rewriter.GetFailedPaths().empty());
    }

    void SetUp() override
    {
        std::filesystem::create_directories(folder_);
        document_ = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
        VARIANT_BOOL ok = VARIANT_FALSE;
        document_->loadXML(L"<frame src=\"http://h/page.html\"/>", &ok);
        document_->get_documentElement(frame_.put());
    }

    TempDir dir_;
    // Built from dir_, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    std::string folder_ = dir_ / "page_files";
    ComPtr<IXMLDOMDocument2> document_;
    ComPtr<IXMLDOMElement> frame_;
};

TEST_F(SavedSheetRewriterTest, SheetsLeadToTheLocalCopiesOrTheFullAddress)
{
    // Links are matched by full address: bg.png in /css/site.css resolves to /css/bg.png, whose
    // item names a saved copy, so ./bg.png is expected. In the same way ../img/logo.png#x resolves
    // to /img/logo.png and keeps its #x. For missing.png there is no item.
    Item(L"images", {{L"src", L"http://h/img/logo.png"}, {L"savedPath", Saved("logo.png")}});
    Item(L"resources", {{L"src", L"http://h/css/bg.png"}, {L"savedPath", Saved("bg.png")}});
    Item(L"resources", {{L"src", L"http://h/fonts/f.woff2"}, {L"savedPath", Saved("f.woff2")}});

    // A sheet that came from /css/site.css: what it saved is local, what it
    // did not save but wrote relatively is full, the rest is as written.
    const std::wstring site =
        L"@import url(parts/more.css);\n"
        L"body { background: url(bg.png) , url('../img/logo.png#x') }\n"
        L"/* url(bg.png) */ a { background: url(missing.png) url(data:image/gif;base64,R0lG) "
        L"url(http://other/x.png) url(javascript:x) }\n"
        L"p { background: url(a b.png) } q { background: url(\"bg.png\") }\n";
    WriteFileBytes(folder_ + "/site.css", Narrow(site));
    Item(L"css", {{L"src", L"http://h/css/site.css"}, {L"charset", L"UTF-8"}, {L"savedPath", Saved("site.css")}},
         site);
    // The imported sheet came, after a redirect, from /fonts/: its font is
    // found there. Two items name one saved file: it is written once.
    const std::wstring more = L"@font-face { font-family: F; src: url(f.woff2) format(\"woff2\") }";
    // The base attribute decides here: against base, f.woff2 is /fonts/f.woff2, which has an item;
    // against src it would be /css/parts/f.woff2, which has none. The @import in site.css still
    // finds this sheet by its src.
    WriteFileBytes(folder_ + "/more.css", Narrow(more));
    for (int i = 0; i < 2; ++i)
        Item(L"cssimports",
             {{L"src", L"http://h/css/parts/more.css"}, {L"base", L"http://h/fonts/more.css"},
              {L"charset", L"UTF-8"}, {L"savedPath", Saved("more.css")}},
             more);
    Run();

    // Rewritten links come out in double quotes whatever quotes they had; the ones left alone,
    // url(a b.png) with its unquoted space among them, keep their exact spelling.
    EXPECT_EQ(ReadFileBytes(folder_ + "/site.css"),
              "@import url(\"./more.css\");\n"
              "body { background: url(\"./bg.png\") , url(\"./logo.png#x\") }\n"
              "/* url(bg.png) */ a { background: url(\"http://h/css/missing.png\") url(data:image/gif;base64,R0lG) "
              "url(http://other/x.png) url(javascript:x) }\n"
              "p { background: url(a b.png) } q { background: url(\"./bg.png\") }\n");
    EXPECT_EQ(ReadFileBytes(folder_ + "/more.css"),
              "@font-face { font-family: F; src: url(\"./f.woff2\") format(\"woff2\") }");
}

TEST_F(SavedSheetRewriterTest, EncodingIsDeclaredWhereTheSavedPageCouldNotKnowIt)
{
    // windows-1252 by the server's header: the copy says so itself. The
    // same in ASCII reads alike in any encoding: its bytes stay.
    const std::string latin = "p::before { content: \"caf\xE9\" }";
    WriteFileBytes(folder_ + "/latin.css", latin);
    Item(L"css", {{L"src", L"http://h/latin.css"}, {L"charset", L"windows-1252"}, {L"savedPath", Saved("latin.css")}},
         L"p::before { content: \"caf\u00E9\" }");
    WriteFileBytes(folder_ + "/ascii.css", "p { color: red }");
    Item(L"css", {{L"src", L"http://h/ascii.css"}, {L"charset", L"KOI8-R"}, {L"savedPath", Saved("ascii.css")}},
         L"p { color: red }");
    // Declared by @charset or by its mark already: nothing to add.
    const std::string declared = "@charset \"iso-8859-2\";\np { content: \"\xB1\" }";
    // The rule spells the name in small letters and the item in capitals: a difference in case
    // alone is no reason to correct the rule.
    WriteFileBytes(folder_ + "/declared.css", declared);
    Item(L"css", {{L"src", L"http://h/declared.css"}, {L"charset", L"ISO-8859-2"}, {L"savedPath", Saved("declared.css")}},
         L"@charset \"iso-8859-2\";\np { content: \"\u0105\" }");
    const std::string marked = std::string("\xFF\xFE", 2) + std::string("p\0{\0}\0", 6);
    WriteFileBytes(folder_ + "/marked.css", marked);
    Item(L"css", {{L"src", L"http://h/marked.css"}, {L"charset", L"UTF-16LE"}, {L"savedPath", Saved("marked.css")}},
         L"p{}");
    // A sheet the browser could not read (no text) stays as it was saved.
    WriteFileBytes(folder_ + "/unread.css", "url(x.png)");
    Item(L"css", {{L"src", L"http://h/unread.css"}, {L"savedPath", Saved("unread.css")}});
    Run();

    EXPECT_EQ(ReadFileBytes(folder_ + "/latin.css"), "@charset \"windows-1252\";" + latin);
    EXPECT_EQ(ReadFileBytes(folder_ + "/ascii.css"), "p { color: red }");
    EXPECT_EQ(ReadFileBytes(folder_ + "/declared.css"), declared);
    EXPECT_EQ(ReadFileBytes(folder_ + "/marked.css"), marked);
    EXPECT_EQ(ReadFileBytes(folder_ + "/unread.css"), "url(x.png)");
    // Nothing was left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 5);
}

} // namespace
