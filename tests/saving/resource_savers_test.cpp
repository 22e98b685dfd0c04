/*
 * Runs the resource savers, the file reserver and the sheet rewriter over small page-info
 * documents and checks the outcome in three places: the path attributes written into the tree, the
 * bytes in the companion folder, and the number of requests the test server saw. The fixture
 * supplies the server, the temporary folders and the document that Load fills and Names reads.
 * Where several processors run in one test, their order counts, because they share one folder of
 * file names and later ones read attributes set by earlier ones.
 */
#include "saving/item_file_reserver.h"
#include "saving/item_with_src_save_processor.h"
#include "saving/item_with_src_save_processor_with_mime_detection.h"
#include "saving/saved_sheet_rewriter.h"

#include "analysis/xml_provider.h"
#include "platform/base/text.h"
#include "platform/net/download_cache.h"
#include "saving/fetch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// The comparison with '' drops items with an empty src and also those with none, since in XPath a
// missing attribute satisfies no comparison.
const wchar_t kPlainItems[] = L"(//css/item|//scripts/item)[@src != '']";
const wchar_t kMimeItems[] = L"(//images/item|//objects/*/item)[@src != '']";
// Only frames inside another frame match, so the page's own top frame is never reserved.
const wchar_t kFrames[] = L"//frame//frame[@src != '']";

// The length is passed because the data holds zero bytes; without it the string would end at the
// first one.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                       35);

class ResourceSaversTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The download cache is shared by the whole process. Entries left from another test would
        // satisfy requests without touching the server and upset the hit counts.
        net::DownloadCache::Instance().Clear();
        std::filesystem::create_directory(folder_);
    }

    // Loads the page-info document with "U/" at the start of an attribute value
    // standing for the server's address. Only a value's start is replaced: a
    // temporary folder's random name may hold "U/" too (".../pagestower-test-ab12QU/").
    ComPtr<IXMLDOMElement> Load(std::string text)
    {
        const std::string address = server_.Url("/");
        // The search includes the opening quote, and `at + 1` keeps it while the two characters U/
        // are replaced. The step then passes the quote and the inserted address, so the search
        // never looks inside its own replacement. A bare "U" without a slash is not touched.
        for (std::size_t at = 0; (at = text.find("\"U/", at)) != std::string::npos; at += address.size() + 1)
            text.replace(at + 1, 2, address);
        // Each Load replaces the fixture's document. A test that needs two trees must hold on to
        // the first one itself.
        document_ = ZoXMLInfoExtractors::CreateXmlDocument();
        VARIANT_BOOL ok = VARIANT_FALSE;
        document_->loadXML(Widen(text), &ok);
        EXPECT_EQ(ok, VARIANT_TRUE);
        ComPtr<IXMLDOMElement> root;
        document_->get_documentElement(root.put());
        return root;
    }

    // id -> the file name of its "attribute" ("-" when it has none).
    std::map<std::string, std::string> Names(const wchar_t* attribute)
    {
        std::map<std::string, std::string> names;
        ComPtr<IXMLDOMNodeList> list;
        // Only elements with an id are reported, so a test chooses what it checks by giving out
        // ids.
        document_->selectNodes(L"//*[@id]", list.put());
        ComPtr<IXMLDOMNode> node;
        while (list->nextNode(node.put()) == S_OK) {
            const auto element = NodeAttributes::AsElement(node.get());
            std::wstring id, path;
            NodeAttributes::Read(element.get(), L"id", id);
            if (!NodeAttributes::Read(element.get(), attribute, path)) {
                names[Narrow(id)] = "-";
                continue;
            }
            // The map keeps just the file name, so the folder is checked here; a file saved
            // elsewhere under the right name would otherwise pass.
            EXPECT_EQ(std::filesystem::path(Narrow(path)).parent_path(), std::filesystem::path(folder_));
            names[Narrow(id)] = std::filesystem::path(Narrow(path)).filename().string();
        }
        return names;
    }

    // Declaration order is initialisation order: xdg_ reads the path of config_, and folder_ is
    // built from dir_, so neither may move above the member it uses.
    TempDir config_;
    ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.Path().string()};
    TempDir dir_;
    std::string folder_ = dir_ / "page_files";
    TestServer server_;
    ComPtr<IXMLDOMDocument2> document_;
};

// One document covers the ordinary cases side by side: repeated addresses, types found from
// content, failed requests, clashing names, and items with nothing to fetch.
TEST_F(ResourceSaversTest, SaversOverAPageInfoDocument)
{
    server_.Serve("/img/a.gif", kGif, "image/gif");
    server_.Serve("/show.php", kGif, "text/html"); // the bytes decide, not the header
    server_.Serve("/notes.dat", "plain words, no known format\n", "application/x-whatever");
    server_.Serve("/pic.gif", kGif, "image/gif");
    server_.Serve("/Case.gif", kGif, "image/gif");
    server_.Serve("/case.gif", kGif, "image/gif");
    server_.Serve("/style.css", "body { color: red }\n", "text/css");
    server_.Serve("/app.js", "var x = 1;\n", "text/javascript");
    server_.Serve("/error.gif", "<html>server error</html>", "text/html", 500);
    // As with the GIF, the explicit length keeps the zero bytes in the string.
    server_.Serve("/movie.swf", std::string("FWS\x0a\x10\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x18\x01\x00", 21),
                  "application/x-shockwave-flash");
    const ComPtr<IXMLDOMElement> root = Load(R"(
        <page><frame src="U/index.html">
          <images>
            <item id="a1" src="U/img/a.gif"/>
            <item id="a2" src="U/img/a.gif"/>
            <item id="php" src="U/show.php?id=3"/>
            <item id="unknown" src="U/notes.dat"/>
            <item id="missing" src="U/nothing-here.gif"/>
            <item id="error" src="U/error.gif"/>
            <item id="pic-image" src="U/pic.gif"/>
            <item id="upper" src="U/Case.gif"/>
            <item id="lower" src="U/case.gif"/>
            <item id="empty" src=""/>
            <item id="nosrc"/>
          </images>
          <objects><flash><item id="movie" src="U/movie.swf"/></flash></objects>
          <css>
            <item id="pic-css" src="U/pic.gif"/>
            <item id="css" src="U/style.css"/>
            <item id="local-css" src="file:///etc/passwd"/>
          </css>
          <scripts><item id="js" src="U/app.js"/></scripts>
        </frame></page>)");

    // The plain saver goes first and takes pic.gif for the style sheet item; the second saver then
    // finds the name in use and writes the image as pic1.gif. Swapping the two runs would swap the
    // names.
    CItemWithSrcSaveProcessor plain(kPlainItems, folder_);
    plain.Process(root);
    CItemWithSrcSaveProcessorWithMimeDetection detecting(kMimeItems, folder_);
    detecting.Process(root);

    const std::map<std::string, std::string> expected = {
        {"a1", "a.gif"}, {"a2", "a.gif"},          // one file for two items
        {"php", "show.gif"},                        // a GIF served as show.php
        {"unknown", "notes.dat"},                   // unknown content keeps the address's name
        {"missing", "-"}, {"error", "-"},           // 404 and 500: not saved
        {"pic-css", "pic.gif"}, {"pic-image", "pic1.gif"}, // two savers, two files
        {"upper", "Case.gif"}, {"lower", "case.gif"}, // addresses differing in case stay apart
        {"empty", "-"}, {"nosrc", "-"},
        {"movie", "movie.swf"},
        {"css", "style.css"}, {"js", "app.js"},
        {"local-css", "-"},                         // file: under a page from the web
    };
    EXPECT_EQ(Names(L"savedPath"), expected);
    // Items a1 and a2 share an address, so one request and one file serve both.
    EXPECT_EQ(server_.Hits("/img/a.gif"), 1);
    EXPECT_EQ(ReadFileBytes(folder_ + "/show.gif"), kGif);
    EXPECT_EQ(ReadFileBytes(folder_ + "/style.css"), "body { color: red }\n");
    // The file: address was refused outright, so no copy may exist, even one that no attribute
    // mentions.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/passwd"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/nothing-here.gif"));
}

TEST_F(ResourceSaversTest, LocalStyleSheetUnderALocalPageIsCopiedUnderAUniqueName)
{
    WriteFileBytes(dir_ / "site.css", "h1 { }\n");
    // An unrelated file takes the natural name first, which forces the copy to become site1.css
    // and shows that existing files are not overwritten.
    WriteFileBytes(folder_ + "/site.css", "already here");
    const ComPtr<IXMLDOMElement> root =
        Load("<page><frame src=\"file://" + (dir_ / "index.html") + "\"><css>"
             "<item id=\"css\" src=\"file://" + (dir_ / "site.css") + "\"/></css></frame></page>");
    // Puts the local-page setting in force for the rest of the test; the file: style sheet is
    // saved here, unlike the one under a web page.
    CLocalPageScope local(true);
    CItemWithSrcSaveProcessor plain(kPlainItems, folder_);
    plain.Process(root);
    EXPECT_EQ(Names(L"savedPath"), (std::map<std::string, std::string>{{"css", "site1.css"}}));
    EXPECT_EQ(ReadFileBytes(folder_ + "/site1.css"), "h1 { }\n");
    EXPECT_EQ(ReadFileBytes(folder_ + "/site.css"), "already here");
}

TEST_F(ResourceSaversTest, NumberedNamesFollowDocumentOrder)
{
    // Resources are read and written by several threads at once; their
    // names still go as if each were saved in turn, around a file already
    // there and an address that fails.
    server_.Serve("/show.php", kGif, "text/html");
    // Takes the unnumbered name, so item 0 becomes show1.gif and item 39 becomes show40.gif.
    WriteFileBytes(folder_ + "/show.gif", "already here");
    std::string items;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string id = "i" + std::to_string(i);
        items += "<item id=\"" + id + "\" src=\"U/show.php?id=" + std::to_string(i) + "\"/>";
        expected[id] = "show" + std::to_string(i + 1) + ".gif";
        // Two special items go in mid-list. "again" repeats the address of item 3 and must get
        // that item's file, show4.gif. "gone" fails and must use up no number, so item 21 is still
        // show22.gif.
        if (i == 20) {
            items += "<item id=\"again\" src=\"U/show.php?id=3\"/><item id=\"gone\" src=\"U/gone/show.php\"/>";
            expected["again"] = "show4.gif";
            expected["gone"] = "-";
        }
    }
    const ComPtr<IXMLDOMElement> root = Load("<page><frame src=\"U/index.html\"><images>" + items + "</images></frame></page>");
    CItemWithSrcSaveProcessorWithMimeDetection detecting(kMimeItems, folder_);
    detecting.Process(root);
    EXPECT_EQ(Names(L"savedPath"), expected);
    EXPECT_EQ(ReadFileBytes(folder_ + "/show.gif"), "already here");
    EXPECT_EQ(ReadFileBytes(folder_ + "/show40.gif"), kGif);
    // "again" adds nothing to the count: 42 items, 40 distinct files, one failure.
    EXPECT_EQ(detecting.SavedPaths().SavedCount(), 40u);
    EXPECT_EQ(detecting.SavedPaths().Failures().size(), 1u);
    // Each address with its own query is fetched once; neither the numbering nor the repeated item
    // causes another request.
    EXPECT_EQ(server_.Hits("/show.php"), 40);
}

TEST_F(ResourceSaversTest, TypesDetectedAheadNameFilesAsStartWouldAndFetchNothing)
{
    // The earlier tree names the resources as the document wrote them; the
    // later one as the saving stage reads them. Only a.php is in the cache,
    // as the browser layer left it.
    server_.Serve("/img/a.php", kGif, "text/html");
    server_.Serve("/b.php", kGif, "text/html");
    server_.Serve("/earlier-only.gif", kGif, "image/gif");
    CByteBuffer loaded;
    // Puts a.php into the cache with one counted request. ASSERT is used because the later hit
    // counts mean nothing if this fails.
    ASSERT_TRUE(DownloadToMemory(server_.Url("/img/a.php"), loaded));
    // The path /img/../img/a.php has to be reduced to /img/a.php before it can match the cache
    // entry or the later tree.
    const ComPtr<IXMLDOMElement> earlier = Load(R"(
        <page><frame src="U/index.html"><images>
          <item src="U/img/../img/a.php"/><item src="U/b.php"/><item src="U/earlier-only.gif"/>
        </images></frame></page>)");
    // Keeps the first tree's document referenced, because the next Load overwrites document_.
    const ComPtr<IXMLDOMDocument2> earlierDocument = document_;
    CItemWithSrcSaveProcessorWithMimeDetection detecting(kMimeItems, folder_);
    // Only what is already in the cache may be looked at. b.php and earlier-only.gif are not
    // there, so this call must send no request for them.
    detecting.DetectAhead(earlier);

    const ComPtr<IXMLDOMElement> root = Load(R"(
        <page><frame src="U/index.html"><images>
          <item id="a" src="U/img/a.php"/><item id="b" src="U/b.php"/><item id="again" src="U/img/a.php"/>
        </images></frame></page>)");
    detecting.Process(root);
    // b.php was not detected ahead and still gets its .gif name, from its content, when Process
    // fetches it.
    EXPECT_EQ(Names(L"savedPath"), (std::map<std::string, std::string>{{"a", "a.gif"}, {"b", "b.gif"}, {"again", "a.gif"}}));
    EXPECT_EQ(ReadFileBytes(folder_ + "/a.gif"), kGif);
    EXPECT_EQ(ReadFileBytes(folder_ + "/b.gif"), kGif);
    // The one hit is the download made at the start; detection and saving both used the cached
    // bytes.
    EXPECT_EQ(server_.Hits("/img/a.php"), 1);
    EXPECT_EQ(server_.Hits("/b.php"), 1);
    // Present in the earlier tree only, so it is never needed and never requested.
    EXPECT_EQ(server_.Hits("/earlier-only.gif"), 0);
    EXPECT_EQ(detecting.SavedPaths().SavedCount(), 2u);
}

TEST_F(ResourceSaversTest, LargeMediaIsNamedByItsStartAndCopiedWhole)
{
    // Past the 1 MiB the type is detected from, from the network and from disk.
    std::string movie("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00" "mp42isom", 24);
    // Fills up to 5 MiB and 7 bytes. The odd size leaves a partial last block for any power-of-two
    // buffer, and the pattern repeats every 251 bytes, so a block lost, doubled or out of place
    // changes the result. In the literal above, the break after \x18 is needed: the 'f' that
    // follows is a hex digit and would join the escape.
    for (std::size_t i = 0; movie.size() < 5 * 1024 * 1024 + 7; ++i) movie += static_cast<char>(i * 7919 % 251);
    // Neither the address nor the content type hints at the format, so the .mp4 ending can only
    // come from the bytes.
    server_.Serve("/clip", movie, "application/octet-stream");
    WriteFileBytes(dir_ / "local-clip", movie);
    const ComPtr<IXMLDOMElement> root =
        Load("<page><frame src=\"U/index.html\"><resources>"
             "<item id=\"web\" src=\"U/clip\"/><item id=\"disk\" src=\"file://" + (dir_ / "local-clip") +
             "\"/></resources></frame></page>");
    // Needed for the disk item alone, as the page itself has a web address.
    CLocalPageScope local(true);
    CItemWithSrcSaveProcessorWithMimeDetection(L"//resources/item", folder_).Process(root);
    EXPECT_EQ(Names(L"savedPath"), (std::map<std::string, std::string>{{"web", "clip.mp4"}, {"disk", "local-clip.mp4"}}));
    EXPECT_EQ(ReadFileBytes(folder_ + "/clip.mp4"), movie);
    EXPECT_EQ(ReadFileBytes(folder_ + "/local-clip.mp4"), movie);
}

TEST_F(ResourceSaversTest, FailedWriteRecordsNoSavedPath)
{
    // 64 KiB is far beyond the limit set below, so both writes are bound to fail although the
    // downloads succeed.
    const std::string big(64 * 1024, 'x');
    server_.Serve("/big.gif", kGif + big, "image/gif");
    server_.Serve("/big.js", big, "text/javascript");
    const ComPtr<IXMLDOMElement> root = Load(R"(
        <page><frame src="U/index.html">
          <images><item id="img" src="U/big.gif"/></images>
          <scripts><item id="js" src="U/big.js"/></scripts>
        </frame></page>)");

    CItemWithSrcSaveProcessor plain(kPlainItems, folder_);
    CItemWithSrcSaveProcessorWithMimeDetection detecting(kMimeItems, folder_);
    {
        // Files may grow to 1000 bytes only: every longer write fails, as on a full disk.
        testing_support::ScopedFileSizeLimit small(1000);
        // The inner block ends the size limit before the results are examined.
        plain.Process(root);
        detecting.Process(root);
    }

    EXPECT_EQ(Names(L"savedPath"), (std::map<std::string, std::string>{{"img", "-"}, {"js", "-"}}));
    // No short copy and no empty file stays; each failure says why.
    for (const char* name : {"/big.gif", "/big.js"}) EXPECT_FALSE(std::filesystem::exists(folder_ + name)) << name;
    // The size is asserted before begin() is dereferenced, which would be invalid on an empty
    // collection. The text looked for is the system's message for exceeding a file size limit.
    ASSERT_EQ(plain.SavedPaths().Failures().size(), 1u);
    EXPECT_NE(plain.SavedPaths().Failures().begin()->second.find("File too large"), std::string::npos);
    ASSERT_EQ(detecting.SavedPaths().Failures().size(), 1u);
    EXPECT_NE(detecting.SavedPaths().Failures().begin()->second.find("File too large"), std::string::npos);
}

TEST_F(ResourceSaversTest, FrameReserverGivesEachSourceOneEmptyHtmFile)
{
    // f1 and f2 share a source and so a file. f3 has another address with the same last part and
    // gets frame1.htm. Endings such as .asp and .html all become .htm, and the empty f6 is not
    // selected.
    const ComPtr<IXMLDOMElement> root = Load(R"(
        <page><frame id="page" src="U/index.html">
          <frame id="f1" src="U/frame.asp?id=7"/>
          <frame id="f2" src="U/frame.asp?id=7"/>
          <frame id="f3" src="U/other/frame.asp"/>
          <frame id="f4" src="U"/>
          <frame id="f5" src="U/doc.html"/>
          <frame id="f6" src=""/>
        </frame></page>)");
    // The last one has only scheme and host.
    ComPtr<IXMLDOMNode> last;
    document_->selectSingleNode(L"//frame[@id='f4']", last.put());
    // Load leaves the bare "U" alone, so the address is written here by hand. With no path there
    // is nothing to take a name from, hence unnamed.htm.
    NodeAttributes::Write(NodeAttributes::AsElement(last.get()).get(), L"src",
                          Widen("http://127.0.0.1:" + std::to_string(server_.Port())));

    CItemFileReserver reserver(kFrames, folder_);
    reserver.Process(root);
    const std::map<std::string, std::string> expected = {
        {"page", "-"}, {"f1", "frame.htm"}, {"f2", "frame.htm"}, {"f3", "frame1.htm"},
        {"f4", "unnamed.htm"}, {"f5", "doc.htm"}, {"f6", "-"},
    };
    EXPECT_EQ(Names(L"reservedPath"), expected);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        EXPECT_EQ(entry.file_size(), 0u);
        ++files;
    }
    // Five frames are given a path but only four files exist, because f1 and f2 share one.
    EXPECT_EQ(files, 4u);
    EXPECT_EQ(server_.Hits("/frame.asp"), 0); // reserving transfers nothing
}

// Sheets are written once, by the rewriter: the plain saver checks each and
// reserves its file empty; the rewriter fills it with the rewritten text or,
// with nothing to rewrite, the bytes served. A sheet that cannot be fetched
// gets no reservation; a reservation no longer empty is left alone and
// reported. No file stays empty.
TEST_F(ResourceSaversTest, SheetsAreReservedThenWrittenOnceByTheRewriter)
{
    server_.Serve("/a.gif", kGif, "image/gif");
    server_.Serve("/site.css", "p { background: url(a.gif) }", "text/css");
    server_.Serve("/plain.css", "p { color: red }", "text/css");
    server_.Serve("/taken.css", "q { }", "text/css");
    server_.Serve("/app.js", "var x = 1;", "text/javascript");
    const ComPtr<IXMLDOMElement> root = Load(R"(
        <page><frame src="U/index.html">
          <images><item id="img" src="U/a.gif"/></images>
          <css>
            <item id="site" src="U/site.css" charset="UTF-8">p { background: url(a.gif) }</item>
            <item id="plain" src="U/plain.css" charset="UTF-8">p { color: red }</item>
            <item id="textless" src="U/taken.css" charset="UTF-8"/>
            <item id="missing" src="U/missing.css" charset="UTF-8">x { }</item>
          </css>
          <scripts><item id="js" src="U/app.js"/></scripts>
        </frame></page>)");

    CItemWithSrcSaveProcessor plain(L"(//css/item|//scripts/item)[@src != '']", folder_);
    // Must come before Process: it makes the css group reserve empty files, while scripts are
    // still written at once.
    plain.WriteLater({L"css"});
    plain.Process(root);
    // The three sheets that could be fetched; the missing one and the script are not among them.
    EXPECT_EQ(plain.Reserved().size(), 3u);
    EXPECT_EQ(ReadFileBytes(folder_ + "/site.css"), "");
    EXPECT_EQ(ReadFileBytes(folder_ + "/app.js"), "var x = 1;"); // not a group written later
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing.css"));
    // Failures are keyed by the full address as a wide string.
    EXPECT_EQ(plain.SavedPaths().Failures().count(Widen(server_.Url("/missing.css"))), 1u);
    // Images have to be saved before the sheets are rewritten. The rewriter can point site.css to
    // ./a.gif only once that image has its savedPath.
    CItemWithSrcSaveProcessorWithMimeDetection detecting(L"//images/item", folder_);
    detecting.Process(root);
    // Something wrote into a reservation meanwhile: it is not overwritten.
    WriteFileBytes(folder_ + "/taken.css", "someone else's");

    // Selecting by savedPath leaves out the sheet that could not be fetched, since it never
    // received one.
    CSavedSheetRewriter sheets(L"//css/item[@savedPath != '']");
    // Hands over the reservations from the plain saver; this has to happen before Process fills
    // the files.
    sheets.SetReserved(plain.Reserved());
    sheets.Process(root);
    EXPECT_EQ(ReadFileBytes(folder_ + "/site.css"), "p { background: url(\"./a.gif\") }");
    EXPECT_EQ(ReadFileBytes(folder_ + "/plain.css"), "p { color: red }");
    EXPECT_EQ(ReadFileBytes(folder_ + "/taken.css"), "someone else's");
    // The file changed by someone else is listed with its path and address, apart from
    // GetFailedPaths, which stays empty.
    ASSERT_EQ(sheets.UnwrittenFiles().size(), 1u);
    EXPECT_EQ(sheets.UnwrittenFiles()[0].path, folder_ + "/taken.css");
    EXPECT_EQ(sheets.UnwrittenFiles()[0].url, server_.Url("/taken.css"));
    EXPECT_TRUE(sheets.GetFailedPaths().empty());
    // The fetch that checked the sheet is the only one; writing it later sends no second request.
    EXPECT_EQ(server_.Hits("/site.css"), 1);
}

// The reserver does not create its folder. When it is absent, the frame must get no reservedPath,
// as that would name a file that does not exist.
TEST_F(ResourceSaversTest, ReserverWithoutItsFolderReservesNothing)
{
    const ComPtr<IXMLDOMElement> root = Load(R"(<page><frame src="U/a.html"><frame id="f" src="U/b.html"/></frame></page>)");
    CItemFileReserver reserver(kFrames, folder_ + "/missing");
    reserver.Process(root);
    EXPECT_EQ(Names(L"reservedPath"), (std::map<std::string, std::string>{{"f", "-"}}));
}

} // namespace
