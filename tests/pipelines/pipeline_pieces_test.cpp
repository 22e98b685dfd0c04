#include "pipelines/create_folder_path.h"
#include "pipelines/page_info_stylesheet.h"
#include "pipelines/unscramble_text.h"

#include "platform/base/text.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;

TEST(UnscrambleText, DecodesUnscramblesAndStopsAtZero)
{
    struct Row {
        const char* comment;
        const char* stored;
        unsigned char key;
        bool ok;
        const char* expected;  // the text afterwards; "keep" when untouched
    };
    const Row rows[] = {
        {"one byte", "UA==", 0x00, true, "A"},
        {"padding may be left out", "UA", 0x00, true, "A"},
        {"line breaks and blanks are skipped", "TgKDA4Z\r\nHgYc D\nxg==", 0x5A, true, "Pagestower"},
        {"a longer text", "zN0f2E0f3p3Ymh/Zmprey16aXx+ZGFiMCo9IzwoITA==", 0xC3, true,
         "<xsl:stylesheet version='1.0'/>"},
        {"a zero byte ends the text", "QYERwQA=", 0x11, true, "AB"},
        {"nothing stored", "", 0x00, true, ""},
        {"a lone character left over", "U", 0x00, false, "keep"},
        {"data after the padding", "UA==UA==", 0x00, false, "keep"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // The start value shows what a call does to its output: a failed one must leave "keep"
        // alone, while empty input succeeds and must replace it with an empty text.
        std::string text = "keep";
        EXPECT_EQ(UnscrambleText(row.stored, row.key, text), row.ok);
        EXPECT_EQ(text, row.expected);
    }
}

TEST(PageInfoStylesheet, StoredTextIsTheStylesheetFile)
{
    std::string file = ReadFileBytes(fs::path(SourceDir()) / "pipelines/page_info_stylesheet.xsl");
    // Stops here when the file could not be read, so that two empty texts can never pass as equal.
    ASSERT_FALSE(file.empty());
    std::string text;
    ASSERT_TRUE(UnscrambleText(kStoredPageInfoStylesheet, kPageInfoStylesheetKey, text));
    EXPECT_EQ(text, file) << "run pipelines/store_stylesheet.py after changing the stylesheet";
}

// Parses text into a document. The checks are EXPECT and not ASSERT because ASSERT returns without
// a value, which a function with a result does not allow.
ComPtr<IXMLDOMDocument2> Load(const std::string& text)
{
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    EXPECT_TRUE(document);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(Widen(text), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return document;
}

// What an expression selects, joined with "|": elements by name, attributes
// as name=value, text nodes by their text.
std::string Values(IXMLDOMNode* context, const std::string& xpath)
{
    ComPtr<IXMLDOMNodeList> list;
    // A faulty expression becomes a text that no row expects, so it shows up as a mismatch and not
    // as an empty selection.
    if (FAILED(context->selectNodes(Widen(xpath), list.put()))) return "(bad expression)";
    std::string joined;
    ComPtr<IXMLDOMNode> node;
    // The end of the list is reported as S_FALSE, which is also a success code; testing with
    // SUCCEEDED would never end the loop.
    while (list->nextNode(node.put()) == S_OK) {
        std::wstring text, name;
        DOMNodeType type;
        node->get_nodeType(&type);
        node->get_nodeName(&name);
        node->get_text(&text);
        // An attribute src with the value a.htm becomes "src=a.htm", an element gives only its
        // name, and other nodes keep their text.
        if (type == NODE_ELEMENT) text = name;
        if (type == NODE_ATTRIBUTE) text = name + L"=" + text;
        if (!joined.empty()) joined += "|";
        joined += Narrow(text);
    }
    return joined;
}

TEST(PageInfoStylesheet, AddsAnchorsAndFormsPerFrameAndDropsTheTreeCopy)
{
    std::string sheetText;
    ASSERT_TRUE(UnscrambleText(kStoredPageInfoStylesheet, kPageInfoStylesheetKey, sheetText));
    auto sheet = Load(sheetText);
    auto input = Load(ReadFileBytes(fs::path(SourceDir()) / "tests/pipelines/data/page_info.xml"));
    ComPtr<IXMLDOMElement> root;
    input->get_documentElement(root.put());
    ASSERT_TRUE(root);

    std::wstring transformed;
    ASSERT_EQ(root->transformNode(sheet.get(), &transformed), S_OK);
    auto output = Load(Narrow(transformed));

    struct Row {
        const char* xpath;
        const char* expected;
    };
    const Row rows[] = {
        // The page's frame and its groups, in the analysers' order, the new
        // groups before the nested frames; no element-tree copy anywhere.
        {"/frame/@*", "src=http://127.0.0.1/site/index.htm"},
        {"/frame/*", "images|css|scripts|dochtml|objects|anchors|forms|frame"},
        {"//HTMLDOM", ""},
        // Anchors in any letter case with an href, as written; no item for
        // an anchor without one or with an empty one.
        {"/frame/anchors/item/@*", "src=a.htm|src=http://other.example/abs.htm"},
        {"/frame/forms/item/@*", "src=search.php"},
        // Each frame has its own, also when it holds nothing.
        {"/frame/frame/anchors/item/@src", "src=../up.htm"},
        {"/frame/frame/forms/item/@src", "src=/post"},
        // The first attribute named href decides, empty or not.
        {"/frame/frame/frame/anchors/item/@src", "src=#top"},
        {"/frame/frame/frame/forms|/frame/frame/frame/forms/*", "forms"},
        // What else the analysers wrote stays as it was.
        {"/frame/frame/@*", "src=left.htm"},
        // The first BASE element with an href in any letter case gives the
        // frame its base, as written.
        {"/frame/frame/frame/@*", "src=deep/inner.htm|iframe=|base=first/"},
        // An image keeps its address alone: nothing later reads the rest.
        {"/frame/images/item/@*", "src=img/logo.gif"},
        {"/frame/css/item/@*|/frame/css/item/text()", "src=|body { color: red }"},
        {"/frame/scripts/item/@*", "src=js/app.js"},
        {"/frame/dochtml/item/text()", "<BODY><A href=\"a.htm\">a</A></BODY>"},
        {"/frame/objects/*", "flashes|qts|rps|mps"},
        {"/frame/objects/flashes/item/@*", "src=movie.swf"},
        {"/frame/frame/frame/dochtml/item/text()", "<BODY>inner</BODY>"},
    };
    ComPtr<IXMLDOMElement> result;
    output->get_documentElement(result.put());
    ASSERT_TRUE(result);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xpath);
        EXPECT_EQ(Values(result.get(), row.xpath), row.expected);
    }
}

TEST(CreateFolderPath, CreatesEveryFolderAlongANewPath)
{
    TempDir dir;
    // Neither web nor deeper exists yet, so one call has to make three levels.
    std::string path = dir / "web/deeper/news_files";
    EXPECT_TRUE(CreateFolderPath(path));
    EXPECT_TRUE(fs::is_directory(dir / "web"));
    EXPECT_TRUE(fs::is_directory(path));
    // Again: everything exists already.
    EXPECT_TRUE(CreateFolderPath(path));
    // A slash at the end must not be taken for one more folder with an empty name.
    EXPECT_TRUE(CreateFolderPath(path + "/"));
}

TEST(CreateFolderPath, AFileOfThatNameCountsAsExisting)
{
    TempDir dir;
    testing_support::WriteFileBytes(dir.Path() / "news_files", "x");
    EXPECT_TRUE(CreateFolderPath(dir / "news_files"));
    // Success here means only that the name is taken: the file keeps its content, and no folder
    // has been made.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "news_files"), "x");
}

TEST(CreateFolderPath, FailsWhereNoFolderCanBeMade)
{
    TempDir dir;
    testing_support::WriteFileBytes(dir.Path() / "file", "x");
    // A regular file in the middle of the path cannot hold a folder.
    EXPECT_FALSE(CreateFolderPath(dir / "file/news_files"));
    EXPECT_FALSE(CreateFolderPath(""));

    // Permission bits do not stop the superuser, so the rest would fail for that account; the
    // checks above have already run by then.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    fs::create_directory(dir.Path() / "locked");
    // Mode 0555 allows listing and entering the folder but not creating anything in it.
    chmod((dir / "locked").c_str(), 0555);
    EXPECT_FALSE(CreateFolderPath(dir / "locked/a/news_files"));
    // The first missing level already fails, so nothing half made is left behind.
    EXPECT_FALSE(fs::exists(dir.Path() / "locked/a"));
    // Write permission comes back so that anything inside the folder could be removed during
    // cleanup.
    chmod((dir / "locked").c_str(), 0755);
}

} // namespace
