/*
 * Runs the frame saver over hand-written page-info documents and compares the files it leaves on
 * disk byte for byte. Each test builds XML whose reservedPath attributes point into a temporary
 * folder, passes it to SaveFrames, and then reads the files, the saver's lists of failed and
 * unchanged paths, or both. Frames with text are rewritten from that text, while frames without it
 * are fetched from their address, for which one test starts a local server.
 */
#include "frames/frame_content_save_processor.h"

#include "platform/base/text.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// Loads a page-info document and runs the saver over its root.
CFrameContentSaveProcessor SaveFrames(const std::wstring& xml)
{
    // The checks here are EXPECT, since ASSERT cannot be used in a function that returns a value.
    // A document that does not load is therefore reported with its XML, and the run still goes on.
    auto document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    EXPECT_TRUE(document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->loadXML(xml, &loaded);
    EXPECT_EQ(loaded, VARIANT_TRUE) << Narrow(xml);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.put());
    CFrameContentSaveProcessor saver;
    saver.Process(ComPtr<IXMLDOMNode>(root.get()));
    // The saver is handed back after its document is gone, so that the tests can ask it for failed
    // and unchanged paths.
    return saver;
}

std::wstring W(const TempDir& dir, const char* name) { return Widen(dir / name); }

// The bytes of a written file: UTF-8 after its byte order mark.
std::string Utf8File(const std::wstring& text) { return "\xEF\xBB\xBF" + Narrow(text); }

TEST(CFrameContentSaveProcessor, WritesThePageWithItsLinksRewritten)
{
    TempDir dir;
    const std::wstring xml =
        L"<frame src=\"http://h/dir/page.htm\" reservedPath=\"" + W(dir, "page.htm") + L"\">"
        L"<images><item src=\"http://h/dir/a.gif\" relsrc=\"a.gif\" savedPath=\"" +
        W(dir, "page_files/a.gif") + L"\"/></images>"
        L"<dochtml><item>&lt;BODY&gt;&lt;IMG src=\"a.gif\"&gt;&lt;A href=\"next.htm\"&gt;n&lt;/A&gt;"
        L"caf\u00e9 \U0001F600&lt;/BODY&gt;</item></dochtml>"
        L"<anchors><item src=\"http://h/dir/next.htm\" relsrc=\"next.htm\"/></anchors><forms/></frame>";
    WriteFileBytes(dir.Path() / "page.htm", "");
    auto saver = SaveFrames(xml);
    EXPECT_TRUE(saver.GetFailedPaths().empty());

    EXPECT_EQ(ReadFileBytes(dir.Path() / "page.htm"),
              Utf8File(L"<html><BODY><IMG src=\"./page_files/a.gif\"><A href=\"http://h/dir/next.htm\">n</A>"
                       L"caf\u00e9 \U0001F600</BODY></html>"));
    // Exactly one file: the page.
    int files = 0;
    // Each regular file adds one and each folder nothing. The image named in savedPath must not
    // appear, because the saver only writes links to it.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(CFrameContentSaveProcessor, KeepsTheDocumentsDoctypeAndStartTag)
{
    TempDir dir;
    // The doctype and start tag travel as escaped attribute values and must come out verbatim
    // ahead of the text. The given start tag takes the place of the plain <html>, while the
    // closing </html> is still added.
    const std::wstring xml =
        L"<frame src=\"http://h/page.htm\" reservedPath=\"" + W(dir, "page.htm") + L"\">"
        L"<dochtml><item doctype=\"&lt;!DOCTYPE html PUBLIC &quot;-//W3C//DTD HTML 4.01//EN&quot;&gt;\" "
        L"startTag=\"&lt;html lang=&quot;de&quot; dir=&quot;ltr&quot;&gt;\">&lt;body&gt;\u00fc&lt;/body&gt;</item>"
        L"</dochtml></frame>";
    SaveFrames(xml);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "page.htm"),
              Utf8File(L"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html lang=\"de\" dir=\"ltr\">"
                       L"<body>\u00fc</body></html>"));
}

TEST(CFrameContentSaveProcessor, WritesEveryFrameAndCopiesThoseWithoutText)
{
    // Frames without text (documents the browser did not read) are copied
    // from their addresses unchanged.
    TestServer server;
    // Only /e.htm is served, so the frame at /n.htm gets a 404.
    server.Serve("/e.htm", "<html>e as it was served</html>");
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "page_files");
    // The reserver leaves an empty file for each frame; a longer file at the
    // page's path must be replaced, not appended to.
    WriteFileBytes(dir.Path() / "page.htm", std::string(200, 'x'));
    WriteFileBytes(dir.Path() / "page_files/f.htm", "");
    WriteFileBytes(dir.Path() / "page_files/empty.htm", "");
    WriteFileBytes(dir.Path() / "page_files/none.htm", "");
    // Five frames take five paths: the page and f.htm have text, empty.htm has an empty item,
    // none.htm has no dochtml at all, and nosrc.htm has text but an empty src.
    const std::wstring xml =
        L"<frame src=\"http://h/page.htm\" reservedPath=\"" + W(dir, "page.htm") + L"\">"
        L"<dochtml><item>&lt;FRAMESET&gt;&lt;FRAME src=f.htm&gt;&lt;/FRAMESET&gt;</item></dochtml>"
        L"<frame src=\"http://h/f.htm\" relsrc=\"f.htm\" reservedPath=\"" + W(dir, "page_files/f.htm") + L"\">"
        L"<images><item src=\"http://h/b.gif\" relsrc=\"b.gif\" savedPath=\"" + W(dir, "page_files/b.gif") +
        L"\"/></images><dochtml><item>&lt;img src='b.gif'&gt;</item></dochtml></frame>"
        L"<frame src=\"" + Widen(server.Url("/e.htm")) + L"\" reservedPath=\"" + W(dir, "page_files/empty.htm") +
        L"\"><dochtml><item/></dochtml></frame>"
        L"<frame src=\"" + Widen(server.Url("/n.htm")) + L"\" reservedPath=\"" + W(dir, "page_files/none.htm") +
        L"\"/>"
        L"<frame src=\"\" reservedPath=\"" + W(dir, "page_files/nosrc.htm") +
        L"\"><dochtml><item>x</item></dochtml></frame>"
        L"</frame>";
    auto saver = SaveFrames(xml);
    // ASSERT is needed here, because at() on the next line would throw if the path had not been
    // recorded as failed.
    ASSERT_EQ(saver.GetFailedPaths(), std::vector<std::wstring> {W(dir, "page_files/none.htm")});
    EXPECT_EQ(saver.FailureReasons().at(W(dir, "page_files/none.htm")), "the server answered HTTP 404");
    EXPECT_EQ(saver.UnchangedPaths(), std::vector<std::wstring> {W(dir, "page_files/empty.htm")});

    EXPECT_EQ(ReadFileBytes(dir.Path() / "page.htm"),
              Utf8File(L"<html><FRAMESET><FRAME src=\"./page_files/f.htm\"></FRAMESET></html>"));
    // Links are relative to the frame's own file: b.gif lies in page_files beside f.htm, so the
    // link is "./b.gif" and not "./page_files/b.gif".
    EXPECT_EQ(ReadFileBytes(dir.Path() / "page_files/f.htm"),
              Utf8File(L"<html><img src=\"./b.gif\"></html>"));
    // The copied file holds just the served bytes, with no byte order mark or added tags, unlike
    // the frames written from text.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "page_files/empty.htm"), "<html>e as it was served</html>");
    // After the failed download the reserved file is still there and still empty.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "page_files/none.htm"), "");
    // The frame with an empty src is passed over: no file is made for it, and the exact list above
    // shows that it does not count as failed either.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "page_files/nosrc.htm"));
}

TEST(CFrameContentSaveProcessor, ReportsFilesItCouldNotWriteAndGoesOn)
{
    TempDir dir;
    // The page fails because its folder does not exist. On Linux /dev/full can be opened, but
    // writes to it fail for want of space, so that frame fails at a later step. The frame for
    // g.htm comes after it and must still be written.
    const std::wstring xml =
        L"<frame src=\"http://h/page.htm\" reservedPath=\"" + W(dir, "missing/page.htm") +
        L"\"><dochtml><item>a</item></dochtml>"
        L"<frame src=\"http://h/f.htm\" reservedPath=\"/dev/full\"><dochtml><item>b</item></dochtml></frame>"
        L"<frame src=\"http://h/g.htm\" reservedPath=\"" + W(dir, "g.htm") +
        L"\"><dochtml><item>c</item></dochtml></frame></frame>";
    auto saver = SaveFrames(xml);
    // The page goes last, after its frames; a device is never replaced by a
    // file.
    EXPECT_EQ(saver.GetFailedPaths(), (std::vector<std::wstring> {L"/dev/full", W(dir, "missing/page.htm")}));
    // The expected bytes come from the class's own FileBytes with an empty doctype and start tag,
    // so this line checks that g.htm was written whole, not what the format is.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "g.htm"), CFrameContentSaveProcessor::FileBytes(L"", L"", L"c"));
}

} // namespace
