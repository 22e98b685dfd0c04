/*
 * Builds messages from pages served by test servers, saves them as MHTML archives and reads the
 * archives back to compare their parts, headers and raw bytes. The usual path is to serve the
 * files, make a message with NewMessage, fetch the page with Build, add related parts where
 * wanted, then write with Save and parse with ReadArchive. A message has no stream until a build
 * has succeeded, so Save depends on Build. Other tests look at result codes or at the number of
 * requests a server saw. The download cache is shared by the process, so the fixture empties it
 * before each test.
 */
#include "platform/cdo/cdo_errors.h"
#include "platform/cdo/cdo_interfaces.h"

#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/page_loader.h"
#include "platform/net/download_cache.h"
#include "tests/support/archive_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::Archive;
using testing_support::CanonicalText;
using testing_support::ReadArchive;
using testing_support::PatternBytes;
using testing_support::ReadFileBytes;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFileBytes;

// Read once, before the tests run. The bytes must be a real GIF, because some tests serve them
// under a wrong type and expect image/gif to be found from the content.
const std::string kGif = ReadFileBytes(fs::path(SourceDir()) / "examples/sample/images/logo.gif");

// With latestVersion true a build asks the server again even for files the download cache holds;
// with false it takes the cached copies. Tests that count requests depend on this choice.
ComPtr<IMessage> NewMessage(bool latestVersion = true)
{
    auto message = CreateInstance<IMessage>(CLSID_Message);
    auto configuration = CreateInstance<IConfiguration>(CLSID_Configuration);
    ComPtr<Fields> fields;
    configuration->get_Fields(fields.put());
    ComPtr<Field> field;
    fields->get_Item(VARIANT(cdoURLGetLatestVersion), field.put());
    // The value is put into the field first, then Update is called on the collection, and only
    // then is the configuration handed to the message. Keep this order, so that the message gets a
    // configuration whose setting is already in place.
    field->put_Value(VARIANT(latestVersion));
    fields->Update();
    message->putref_Configuration(configuration.get());
    return message;
}

// Addresses and credentials are given as UTF-8 and widened here. Without a user and password, both
// go to the component as empty strings.
HRESULT Build(IMessage* message, const std::string& url, const std::string& user = "",
              const std::string& password = "")
{
    return message->CreateMHTMLBody(Widen(url), cdoSuppressNone, Widen(user), Widen(password));
}

// Returns the code of GetStream when the message has no body, so a caller sees that failure and no
// file is touched. Otherwise the result is that of SaveToFile. By default an existing file is
// replaced.
HRESULT Save(IMessage* message, const std::string& path, SaveOptionsEnum options = adSaveCreateOverWrite)
{
    ComPtr<_Stream> stream;
    if (HRESULT hr = message->GetStream(stream.put()); FAILED(hr)) return hr;
    return stream->SaveToFile(Widen(path), options);
}

class MessageTest : public testing::Test {
protected:
    // An entry left by an earlier test could otherwise answer in place of this test's server and
    // upset both the contents and the hit counts.
    void SetUp() override { net::DownloadCache::Instance().Clear(); }
    TestServer server;
    TempDir dir;
};

// A page of two frame levels whose resources repeat across documents, with
// a resource that fails and one of a data: address.
void ServeFramedSite(TestServer& server)
{
    // The image a.png is named twice here, once with a fragment, and again from the first frame as
    // ../img/a.png. All three lead to /s/img/a.png and must give a single part. Nothing is served
    // for missing.png, and the data: image carries its own bytes, so neither may add a part.
    server.Serve("/s/page.htm",
                 "<html><head><link rel=stylesheet href=css/site.css><script src=app.js></script></head>\r\n"
                 "<body><img src=img/a.png><img src=img/a.png#again><img src=missing.png>"
                 "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">"
                 "<iframe src=frames/f1.htm></iframe></body></html>",
                 "text/html; charset=utf-8");
    server.Serve("/s/css/site.css", "body { color: navy }\nh1 { color: red }\n", "text/css");
    server.Serve("/s/app.js", "var x = 1;\r\n", "application/javascript");
    server.Serve("/s/img/a.png", PatternBytes(5000), "image/png");
    server.Serve("/s/frames/f1.htm",
                 "<html><body>caf\xC3\xA9<img src=../img/a.png><img src=b.gif><iframe src=f2.htm></iframe></body></html>",
                 "text/html; charset=utf-8");
    server.Serve("/s/frames/b.gif", kGif, "image/gif");
    server.Serve("/s/frames/f2.htm", "<html><body><img src=c.bin></body></html>");
    // The empty type makes the archive's type depend on the bytes alone.
    server.Serve("/s/frames/c.bin", PatternBytes(300), "");
}

// Checks the whole set of parts: the page must come first, while the others are looked up by
// address, so their order among themselves is not checked.
TEST_F(MessageTest, ArchiveHoldsThePageThenEveryResourceOfEveryFrameOnce)
{
    ServeFramedSite(server);
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/s/page.htm")), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "a.mht"), S_OK);

    const Archive archive = ReadArchive(dir / "a.mht");
    ASSERT_TRUE(archive.parsed);
    EXPECT_EQ(archive.rootType, "text/html");
    ASSERT_FALSE(archive.parts.empty());
    EXPECT_EQ(archive.parts.front().location, server.Url("/s/page.htm"));

    // An empty bytes field means that the contents are not compared for that row. The text flag
    // selects both the expected transfer encoding and whether line ends are put in canonical form
    // before comparing. The script counts as not text here, so its bytes must come back exactly as
    // served.
    struct Expected {
        const char* path;
        std::string type;
        std::string bytes;
        bool text;
    };
    const Expected expected[] = {
        {"/s/page.htm", "text/html", "", true},
        {"/s/css/site.css", "text/css", "body { color: navy }\nh1 { color: red }\n", true},
        {"/s/app.js", "application/javascript", "var x = 1;\r\n", false},
        {"/s/img/a.png", "image/png", PatternBytes(5000), false},
        {"/s/frames/f1.htm", "text/html", "", true},
        {"/s/frames/b.gif", "image/gif", kGif, false},
        {"/s/frames/f2.htm", "text/html", "", true},
        // No type from the server: detected from the bytes, else generic.
        {"/s/frames/c.bin", "application/octet-stream", PatternBytes(300), false},
    };
    // The eight rows are all the archive may hold. Together with the count of one per address
    // below, this shows that the failed image and the data: image left no part and that no
    // repeated resource was stored twice.
    ASSERT_EQ(archive.parts.size(), std::size(expected));
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.path);
        const std::string location = server.Url(row.path);
        ASSERT_EQ(archive.Count(location), 1);
        const auto& part = *archive.Find(location);
        EXPECT_EQ(part.mediaType, row.type);
        EXPECT_EQ(part.encoding, row.text ? "quoted-printable" : "base64");
        if (row.bytes.empty()) continue;
        // A text part reads back in its canonical form, lines ending CRLF.
        EXPECT_EQ(part.bytes, row.text ? CanonicalText(row.bytes) : row.bytes);
    }
    EXPECT_EQ(archive.Find(server.Url("/s/frames/f1.htm"))->charset, "UTF-8");
    // The accented letter must still be the two UTF-8 bytes C3 A9 after decoding, in agreement
    // with the charset checked above.
    EXPECT_NE(archive.Find(server.Url("/s/frames/f1.htm"))->bytes.find("caf\xC3\xA9"), std::string::npos);
}

TEST_F(MessageTest, HeadersAndTheParsedBackSubjectOfAnAddressThatIsNotAscii)
{
    server.Serve("/p.htm", "<p>x</p>");
    auto message = NewMessage();
    message->put_From(L"<Saved by Tarvolen Pagestower>");
    // The subject holds both letters outside ASCII and a line break followed by what looks like a
    // header of its own. The carriage return and the line feed each read back as one space, which
    // is why two spaces stand before Bcc in the expected text.
    message->put_Subject(L"http://h\u00F6st/\u00E9t\u00E9.htm\r\nBcc: someone");
    ASSERT_EQ(Build(message.get(), server.Url("/p.htm")), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "h.mht"), S_OK);

    const Archive archive = ReadArchive(dir / "h.mht");
    EXPECT_EQ(archive.headers.at("From"), "<Saved by Tarvolen Pagestower>");
    EXPECT_EQ(archive.headers.at("MIME-Version"), "1.0");
    EXPECT_FALSE(archive.headers.at("Date").empty());
    // Encoded as RFC 2047 words, and a line break in it starts no header.
    EXPECT_EQ(archive.headers.at("Subject"), "http://h\xC3\xB6st/\xC3\xA9t\xC3\xA9.htm  Bcc: someone");
    // The parsed headers are already decoded, so the encoded form and the line ends can only be
    // seen in the raw file.
    const std::string raw = ReadFileBytes(dir / "h.mht");
    EXPECT_NE(raw.find("Subject: =?"), std::string::npos);
    EXPECT_EQ(raw.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(raw.find("\n\n"), std::string::npos) << "lines end in CRLF";
    EXPECT_NE(raw.find("\r\n\r\n"), std::string::npos);
}

TEST_F(MessageTest, LongAddressesAreFoldedAsThemselvesNeverAsEncodedWords)
{
    // Most real addresses are longer than a header line: written as
    // RFC 2047 words, a browser finds no part at them.
    const std::string folder = "/doc/libs/1_81_0/doc/html/poly_collection/reference-and-performance/";
    // Six steps up from the page's folder, which is seven levels deep, lead to /doc/, where the
    // style sheet is served. The page's path alone has 84 characters, 68 of folder and 16 of file
    // name, so its address cannot fit on a 78-character line even before the host is added.
    server.Serve(folder + "performance.html",
                 "<link rel=stylesheet href=\"../../../../../../boost-documentation-style-sheet.css\">"
                 "<img src=\"img/a-very-long-image-name-of-the-performance-chart-for-insertion.png\">");
    server.Serve("/doc/boost-documentation-style-sheet.css", "p { color: red }\n", "text/css");
    server.Serve(folder + "img/a-very-long-image-name-of-the-performance-chart-for-insertion.png", kGif,
                 "image/gif");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url(folder + "performance.html")), S_OK);
    // A movie's reference is written as an address is: what a header may
    // not hold, percent-encoded.
    ComPtr<IBodyPart> movie;
    // The first argument is the address the bytes are fetched from, the second the reference the
    // part is filed under. They differ here on purpose: the style sheet's bytes are stored again
    // at the movie's address, giving a fourth part.
    ASSERT_EQ(message->AddRelatedBodyPart(Widen(server.Url("/doc/boost-documentation-style-sheet.css")),
                                          L"http://h/a movie\u00E9.swf", cdoRefTypeLocation, L"", L"", movie.put()),
              S_OK);
    ASSERT_EQ(Save(message.get(), dir / "long.mht"), S_OK);

    const Archive archive = ReadArchive(dir / "long.mht");
    ASSERT_EQ(archive.parts.size(), 4u);
    EXPECT_EQ(archive.parts[0].location, server.Url(folder + "performance.html"));
    EXPECT_EQ(archive.parts[1].location, server.Url("/doc/boost-documentation-style-sheet.css"));
    EXPECT_EQ(archive.parts[2].location,
              server.Url(folder + "img/a-very-long-image-name-of-the-performance-chart-for-insertion.png"));
    // The space became %20, and the accented letter became the percent-encoded form of its two
    // UTF-8 bytes, C3 and A9.
    EXPECT_EQ(archive.parts[3].location, "http://h/a%20movie%C3%A9.swf");
    const std::string raw = ReadFileBytes(dir / "long.mht");
    EXPECT_EQ(raw.find("=?us-ascii?"), std::string::npos);
    std::size_t folds = 0;
    // Walks the raw file by CRLF, stepping over the two characters of each line end. A line that
    // starts with a tab is taken as the continuation of a folded header, and both kinds of line
    // must keep within 78 characters.
    for (std::size_t start = 0, end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = raw.substr(start, end - start);
        if (line.rfind("Content-Location: ", 0) == 0 || line.rfind("\t", 0) == 0) {
            EXPECT_LE(line.size(), 78u) << line;
            // The comparison adds one for a continuation line and nothing for the first line of a
            // header.
            folds += line[0] == '\t';
        }
    }
    // Guards against the length check passing without any folding having been seen.
    EXPECT_GE(folds, 3u);
}

TEST_F(MessageTest, FilesNamedByTheirTypeSayTheTypeTheirBytesShow)
{
    // As the complete page names them: images, movies and the other files
    // a page loads by their bytes; sheets, scripts and preloads as served.
    const std::string swf = std::string("FWS\x08\x20\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0", 16);
    // Each way of naming a file has its own rule: the img and the CSS background are typed by
    // their bytes, while the preload, the sheet and the script keep the type the server gave.
    server.Serve("/t/page.htm",
                 "<link rel=preload href=early.gif as=image><link rel=stylesheet href=site.css>"
                 "<script src=app.js></script><img src=show.php?id=7><img src=plain.png>"
                 "<div style=\"background: url(back.php)\"></div>");
    server.Serve("/t/show.php", kGif, "text/html");
    server.Serve("/t/back.php", kGif, "text/plain");
    server.Serve("/t/plain.png", PatternBytes(200), "image/png");  // bytes of no format: as served
    // The same GIF bytes as show.php, but reached through a preload, so the generic type is
    // expected to stay.
    server.Serve("/t/early.gif", kGif, "application/octet-stream");
    server.Serve("/t/site.css", "p { color: red }", "text/css");
    server.Serve("/t/app.js", "var x = 1;", "application/javascript");
    server.Serve("/t/movie.php", swf, "text/html");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/t/page.htm")), S_OK);
    ComPtr<IBodyPart> movie;
    const std::wstring movieUrl = Widen(server.Url("/t/movie.php"));
    ASSERT_EQ(message->AddRelatedBodyPart(movieUrl, movieUrl, cdoRefTypeLocation, L"", L"", movie.put()), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "t.mht"), S_OK);

    const Archive archive = ReadArchive(dir / "t.mht");
    const std::pair<const char*, const char*> expected[] = {
        {"/t/show.php?id=7", "image/gif"},
        {"/t/back.php", "image/gif"},
        {"/t/plain.png", "image/png"},
        {"/t/early.gif", "application/octet-stream"},
        {"/t/site.css", "text/css"},
        {"/t/app.js", "application/javascript"},
        {"/t/movie.php", "application/x-shockwave-flash"},
    };
    // One more than the table, for the page itself.
    ASSERT_EQ(archive.parts.size(), std::size(expected) + 1);
    for (const auto& [path, type] : expected) {
        SCOPED_TRACE(path);
        ASSERT_NE(archive.Find(server.Url(path)), nullptr);
        EXPECT_EQ(archive.Find(server.Url(path))->mediaType, type);
    }
    // The query is part of the address a part is found by, and correcting the type must leave the
    // bytes as they were.
    EXPECT_EQ(archive.Find(server.Url("/t/show.php?id=7"))->bytes, kGif);
}

TEST_F(MessageTest, RelativeBaseAddressIsWrittenInFullInItsDocumentsPart)
{
    // A browser opening the archive reads no relative base against the
    // page's part: written in full, it leads to the parts.
    const std::string page = "<html><head><base href=\"../assets/\"><link rel=stylesheet href=s.css></head>\r\n"
                             "<body><img src=i.gif></body></html>";
    server.Serve("/b/page.htm", page, "text/html");
    server.Serve("/assets/s.css", "p { color: red }\n", "text/css");
    server.Serve("/assets/i.gif", kGif, "image/gif");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/b/page.htm")), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "b.mht"), S_OK);

    const Archive archive = ReadArchive(dir / "b.mht");
    ASSERT_TRUE(archive.parsed);
    ASSERT_EQ(archive.parts.size(), 3u);
    // Only the base address may change. The references to s.css and i.gif stay relative, since
    // they resolve against the base once it is absolute: ../assets/ seen from /b/page.htm is
    // /assets/ on the same server.
    std::string expected = page;
    expected.replace(expected.find("../assets/"), std::string("../assets/").size(), server.Url("/assets/"));
    EXPECT_EQ(archive.parts.front().bytes, CanonicalText(expected));
    EXPECT_NE(archive.Find(server.Url("/assets/s.css")), nullptr);
    EXPECT_NE(archive.Find(server.Url("/assets/i.gif")), nullptr);
}

TEST_F(MessageTest, TakesWhatTheBrowserLoadedUnlessTheLatestVersionIsWanted)
{
    server.Serve("/c/page.htm", "<img src=i.gif>");
    server.Serve("/c/i.gif", kGif, "image/gif");
    // Loading the page first fills the shared cache with the page and its image, at the cost of
    // one request each.
    html::LoadPage(server.Url("/c/page.htm"));
    ASSERT_EQ(server.Hits("/c/i.gif"), 1);

    // The counts must stay at one, so both the page and the image came from the cache.
    ASSERT_EQ(Build(NewMessage(/*latestVersion=*/false).get(), server.Url("/c/page.htm")), S_OK);
    EXPECT_EQ(server.Hits("/c/page.htm"), 1);
    EXPECT_EQ(server.Hits("/c/i.gif"), 1);

    // Now each file is requested once more although the cache still holds it, which takes both
    // counts from one to two.
    ASSERT_EQ(Build(NewMessage(/*latestVersion=*/true).get(), server.Url("/c/page.htm")), S_OK);
    EXPECT_EQ(server.Hits("/c/page.htm"), 2);
    EXPECT_EQ(server.Hits("/c/i.gif"), 2);
}

TEST_F(MessageTest, BodyOverAMebibyteIsStreamedWhole)
{
    // The 17 extra bytes keep the size off a whole number of mebibytes, so a lost last block would
    // show. The total, 3145745, also leaves two bytes over when split into threes, so the base64
    // text has to end with padding.
    const std::string big = PatternBytes(3 * 1024 * 1024 + 17);
    server.Serve("/big.htm", "<img src=big.png>");
    server.Serve("/big.png", big, "image/png");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/big.htm")), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "big.mht"), S_OK);
    const Archive archive = ReadArchive(dir / "big.mht");
    ASSERT_NE(archive.Find(server.Url("/big.png")), nullptr);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, megabytes long, on a
    // mismatch.
    EXPECT_TRUE(archive.Find(server.Url("/big.png"))->bytes == big);
}

TEST_F(MessageTest, RelatedPartIsLocatedAtItsReferenceAndAddedOnce)
{
    server.Serve("/m/page.htm", "<p>movie</p>");
    server.Serve("/m/intro.swf", PatternBytes(100), "application/x-shockwave-flash");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/m/page.htm")), S_OK);
    const std::wstring movie = Widen(server.Url("/m/intro.swf"));
    // The second call with the same reference must also succeed and give a part at that location,
    // yet the archive must hold only two parts, the page and one movie.
    for (int i = 0; i < 2; ++i) {
        ComPtr<IBodyPart> part;
        ASSERT_EQ(message->AddRelatedBodyPart(movie, movie, cdoRefTypeLocation, L"", L"", part.put()), S_OK);
        std::wstring location;
        part->get_ContentLocation(&location);
        EXPECT_EQ(location, movie);
    }
    ASSERT_EQ(Save(message.get(), dir / "m.mht"), S_OK);
    const Archive archive = ReadArchive(dir / "m.mht");
    EXPECT_EQ(archive.parts.size(), 2u);
    EXPECT_EQ(archive.Count(Narrow(movie)), 1);
    EXPECT_EQ(archive.Find(Narrow(movie))->bytes, PatternBytes(100));
}

TEST_F(MessageTest, FailuresGiveTheirOwnCodeAndText)
{
    server.Serve("/gone.htm", "no", "text/html", 404);
    server.Serve("/locked.htm", "no", "text/html", 403);
    server.Serve("/broken.htm", "no", "text/html", 500);
    server.Serve("/ok.htm", "<p>ok</p>");
    std::string refused;
    {
        // The server lives only inside this block. Once it is destroyed its address is still well
        // formed, but nothing listens there, which gives the row for a refused connection.
        TestServer gone;
        refused = gone.Url("/x.htm");
    }
    // Each address is tried twice, as a page and as a related part, and the two codes may differ:
    // a missing file is not found as a page, while the file scheme is not supported at all for a
    // related part.
    struct Row {
        const char* comment;
        std::string url;
        HRESULT page;       // of CreateMHTMLBody
        HRESULT related;    // of AddRelatedBodyPart, after a good page
    };
    const Row rows[] = {
        {"404", server.Url("/gone.htm"), CDO_E_NOT_FOUND, CDO_E_NOT_FOUND},
        {"403", server.Url("/locked.htm"), CDO_E_ACCESS_DENIED, CDO_E_ACCESS_DENIED},
        {"500", server.Url("/broken.htm"), CDO_E_HTTP_FAILED, CDO_E_HTTP_FAILED},
        {"nobody listening", refused, CDO_E_CONNECTION_FAILED, CDO_E_CONNECTION_FAILED},
        {"another scheme", "gopher://127.0.0.1/x", CDO_E_UNSUPPORTED_SCHEME, CDO_E_UNSUPPORTED_SCHEME},
        {"missing file", "file://" + (dir / "none.htm"), CDO_E_NOT_FOUND, CDO_E_UNSUPPORTED_SCHEME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comment);
        auto message = NewMessage();
        EXPECT_EQ(Build(message.get(), row.url), row.page);
        // The description is the component's own, not a generic fallback.
        EXPECT_EQ(ComErrorMessage(row.page).find("IDispatch error"), std::string::npos);
        ComPtr<_Stream> stream;
        // A failed build must leave the message without a body rather than with an empty or
        // partial one.
        EXPECT_EQ(message->GetStream(stream.put()), CDO_E_NO_BODY);

        // The same message is used again, which shows that a failed build does not prevent a later
        // good one. A body is also needed before a related part is added.
        ASSERT_EQ(Build(message.get(), server.Url("/ok.htm")), S_OK);
        ComPtr<IBodyPart> part;
        EXPECT_EQ(message->AddRelatedBodyPart(Widen(row.url), Widen(row.url), cdoRefTypeLocation, L"", L"",
                                              part.put()),
                  row.related);
        // On failure the out pointer stays empty, so a caller that tests only the pointer is not
        // misled.
        EXPECT_FALSE(part);
    }
    EXPECT_EQ(ComErrorMessage(CDO_E_NOT_FOUND), "The server reported that the resource was not found.");
}

TEST_F(MessageTest, SaveToFileReplacesOnlyWhenAskedAndLeavesNoPartialFile)
{
    server.Serve("/ok.htm", "<p>ok</p>");
    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), server.Url("/ok.htm")), S_OK);
    const std::string path = dir / "saved.mht";
    WriteFileBytes(path, "earlier");
    // Refusing to overwrite must leave the earlier contents untouched, which the next line checks.
    EXPECT_EQ(Save(message.get(), path, adSaveCreateNotExist), ADO_E_FILE_EXISTS);
    EXPECT_EQ(ReadFileBytes(path), "earlier");
    // The parent folders do not exist and are not created by the save, so writing fails.
    EXPECT_EQ(Save(message.get(), dir / "no/such/folder.mht"), ADO_E_WRITE_FAILED);
    ASSERT_EQ(Save(message.get(), path), S_OK);
    EXPECT_TRUE(ReadArchive(path).parsed);
    // Counts the entries of the directory. Only saved.mht may be there; a temporary file left by
    // the refused, failed or successful save would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // A stream created on its own, not obtained from a message, has not been opened. Saving it
    // must fail before any file is created.
    auto bare = CreateInstance<_Stream>(CLSID_Stream);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->SaveToFile(Widen(dir / "bare.mht"), adSaveCreateOverWrite), ADO_E_STREAM_CLOSED);
    EXPECT_FALSE(fs::exists(dir / "bare.mht"));
}

TEST_F(MessageTest, CredentialsGoOnlyToThePagesOwnOrigin)
{
    // "user:secret" in Basic form.
    const std::string expected = "Basic dXNlcjpzZWNyZXQ=";
    // Atomic because the handler that raises it runs on the server's thread, not on the test's.
    std::atomic<int> otherSawCredentials {0};
    // Must be declared before the page's server, whose handler captures it to write its address
    // into the page. It answers every request with a challenge, which tempts the client to try
    // again with the credentials it holds.
    TestServer other([&](httplib::Server& http) {
        http.Get("/img.gif", [&](const httplib::Request& request, httplib::Response& response) {
            if (request.has_header("Authorization")) ++otherSawCredentials;
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"other\"");
        });
    });
    TestServer page([&](httplib::Server& http) {
        http.Get("/locked/.*", [&](const httplib::Request& request, httplib::Response& response) {
            // A request without exactly the expected header gets a 401 with a challenge, so the
            // page and its own image can be read only with the credentials.
            if (request.get_header_value("Authorization") != expected) {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"site\"");
                return;
            }
            if (request.path == "/locked/page.htm")
                response.set_content("<img src=mine.gif><img src=" + other.Url("/img.gif") + ">", "text/html");
            else
                response.set_content(kGif, "image/gif");
        });
    });
    const std::string url = page.Url("/locked/page.htm");
    // Without credentials the 401 is reported with the same code as a 403.
    EXPECT_EQ(Build(NewMessage().get(), url), CDO_E_ACCESS_DENIED);

    auto message = NewMessage();
    ASSERT_EQ(Build(message.get(), url, "user", "secret"), S_OK);
    ASSERT_EQ(Save(message.get(), dir / "locked.mht"), S_OK);
    const Archive archive = ReadArchive(dir / "locked.mht");
    ASSERT_NE(archive.Find(page.Url("/locked/mine.gif")), nullptr);
    EXPECT_EQ(archive.Find(page.Url("/locked/mine.gif"))->bytes, kGif);
    // The image of the other origin was answered with 401, so it is left out, while the build as a
    // whole still succeeded. The counter below then shows that no request to that server carried
    // an Authorization header.
    EXPECT_EQ(archive.Find(other.Url("/img.gif")), nullptr);
    EXPECT_EQ(otherSawCredentials, 0);
    EXPECT_EQ(ReadFileBytes(dir / "locked.mht").find("secret"), std::string::npos);
}

} // namespace
