// The live engine on real headless Chromium: the documents it makes of a
// page after its scripts, what it keeps of what the browser received, how
// it treats a page's server and dialogs, and how every way of failing ends
// in one line with no browser left behind.
#include "platform/html/live_page_loader.h"

#include "platform/base/text.h"
#include "platform/html/dom_tree.h"
#include "platform/html/frame_interfaces.h"
#include "platform/html/resource_state.h"
#include "platform/html/serializer.h"
#include "platform/net/credentials.h"
#include "platform/net/download_cache.h"
#include "platform/net/transfer_cancel.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::ScopedEnv;
using testing_support::ProcessesNaming;
using testing_support::TempDir;
using testing_support::TestServer;

// What Chromium says of a page: the whole text of its document.
std::string TextOf(const HtmlDocument& document) { return Narrow(html::SerializeChildren(document.Tree().Document())); }

// The documents of the page's frames, in document order.
std::vector<ComPtr<HtmlDocument>> Frames(const HtmlDocument& page)
{
    // Records of images, sheets and other resources carry no frame document and are passed over,
    // so an index into the result counts frames and not resources.
    std::vector<ComPtr<HtmlDocument>> frames;
    for (const html::ResourceState& record : page.LoadRecords())
        if (record.frameDocument) frames.push_back(record.frameDocument);
    return frames;
}

// An executable shell script standing in for Chromium.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir / name;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement. Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

// Each test gets its own server, temporary folder and options. The order of the fields matters:
// the folder comes before the variable that names it, and the server comes last, so that it is
// built after and destroyed before the flags its handlers use.
class LiveLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, while TearDown is still called.
        if (html::ChromiumProgram().empty()) GTEST_SKIP() << "no Chromium: install the chromium package";
        // The cache is shared by the whole process. What an earlier test left there could answer a
        // request and spoil the hit counts.
        net::DownloadCache::Instance().Clear();
        options_.engine = html::Engine::Chromium;
    }
    // Handlers that are still trickling see the flag within about 10 ms and give up their bodies
    // before the server is destroyed.
    void TearDown() override { released_ = true; }

    ComPtr<HtmlDocument> Load(const std::string& path) { return html::LoadPage(server_.Url(path), options_); }

    // A body that comes a byte every 100 ms until the test ends.
    void Trickle(httplib::Response& response, const char* type)
    {
        // The announced length is 100000 bytes. At ten bytes a second that takes close to three
        // hours, so a test never sees the body complete.
        response.set_content_provider(100000, type, [this](size_t, size_t, httplib::DataSink& sink) {
            // The 100 ms are slept in ten short pieces so that the end of the test is noticed
            // after one piece, not after the whole wait.
            for (int i = 0; i < 10 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Returning false breaks off the response, which is how the handler ends once the flag
            // is set.
            return !released_ && sink.write(" ", 1);
        });
    }

    // Set by the test's thread and read by the server's handler threads, hence atomic.
    std::atomic<bool> released_ {false};
    // Counts the requests under /private/ that carried the right login. Refused ones return before
    // the count.
    std::atomic<int> withCredentials_ {0};
    html::LoadOptions options_;
    TempDir temp_;
    // Chromium's profile goes here, where the test can look for it.
    ScopedEnv tmpdir_ {"TMPDIR", temp_.Path().string()};
    TestServer server_ {[this](httplib::Server& s) {
        s.Get("/slow.html", [this](const httplib::Request&, httplib::Response& r) { Trickle(r, "text/html"); });
        s.Get("/endless", [this](const httplib::Request&, httplib::Response& r) { Trickle(r, "text/plain"); });
        s.Get("/file.zip", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Disposition", "attachment; filename=file.zip");
            r.set_content("PK not really", "application/zip");
        });
        // The pattern covers the page and the frame inside it, so both have to pass the same
        // check.
        s.Get("/private/.*", [this](const httplib::Request& request, httplib::Response& r) {
            // "user:secret" in basic authentication.
            if (request.get_header_value("Authorization") != "Basic dXNlcjpzZWNyZXQ=") {
                r.status = 401;
                // Without this challenge a 401 is just an error page, and a browser has no reason
                // to answer with credentials.
                r.set_header("WWW-Authenticate", "Basic realm=\"harbour\"");
                r.set_content("no", "text/plain");
                return;
            }
            ++withCredentials_;
            // The frame is the same server under another host name, which makes it another origin.
            // The port is read when a request comes in, because it is not known yet while the
            // handlers are being set up.
            r.set_content("<!DOCTYPE html><p>let in</p><iframe src=\"http://localhost:" +
                              std::to_string(server_.Port()) + "/private/frame.html\"></iframe>",
                          "text/html");
        });
    }};
};

TEST_F(LiveLoader, EveryFrameIsADocumentAfterItsScriptsAndEveryBodyIsFetchedOnce)
{
    // The host name localhost makes the one server count as a second site. Hits are counted by
    // path, so they cover requests made under either name.
    const std::string other = "http://localhost:" + std::to_string(server_.Port());
    // The first frame has no src and is filled by its parent's script, the second is loaded from
    // the page's own origin, and the third from the other one. Together they cover a frame without
    // a server response, a plain one and a foreign one.
    server_.Serve("/page.html",
                  "<!DOCTYPE html><html><head><link rel=stylesheet href=sheet.css></head><body><img src=dot.png>"
                  "<iframe id=built></iframe><iframe src=same.html></iframe><iframe src=" + other + "/foreign.html>"
                  "</iframe><script>const d = document.getElementById('built').contentDocument; d.open();"
                  "d.write('<p>built by the parent<img src=built.png>'); d.close();</script></body></html>");
    // The text written by the script appears as an element in the frame, so finding it there shows
    // that the document was taken after the script ran.
    server_.Serve("/same.html", "<p>same<script>document.write('<b>and written</b>')</script>");
    server_.Serve("/foreign.html", "<p id=f>foreign</p><script>document.getElementById('f').textContent += "
                                   "' and scripted'</script><img src=foreign.png>");
    server_.Serve("/sheet.css", "p { color: red }", "text/css");
    // Each body is the 8 bytes of the PNG signature and 64 zero bytes, 72 in all, the size checked
    // further down. It does not have to be a whole picture, since what matters is that the bytes
    // received are kept.
    for (const char* image : {"/dot.png", "/built.png", "/foreign.png"})
        server_.Serve(image, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), "image/png");

    ComPtr<HtmlDocument> page = Load("/page.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Url(), server_.Url("/page.html"));
    const auto frames = Frames(*page);
    // The checks below index the list, so a wrong count has to stop the test here.
    ASSERT_EQ(frames.size(), 3u);
    // The frame its parent wrote has no address of its own to load from:
    // it is kept beside its parent's.
    EXPECT_EQ(frames[0]->Url(), server_.Url("/page-frame-1.htm"));
    EXPECT_NE(TextOf(*frames[0]).find("built by the parent"), std::string::npos);
    EXPECT_NE(TextOf(*frames[1]).find("<b>and written</b>"), std::string::npos);
    // A frame of another site is read too, and can be reached.
    EXPECT_EQ(frames[2]->Url(), other + "/foreign.html");
    EXPECT_NE(TextOf(*frames[2]).find("foreign and scripted"), std::string::npos) << TextOf(*frames[2]);
    for (const html::ResourceState& record : page->LoadRecords()) {
        if (record.frameDocument) {
            EXPECT_TRUE(record.frameReachable) << record.url;
        }
    }
    // The page's element names its frame's document where it is kept.
    EXPECT_NE(TextOf(*page).find("<iframe id=\"built\" src=\"" + server_.Url("/page-frame-1.htm") + "\">"),
              std::string::npos);

    // What Chromium received was kept: nothing was asked for twice, and the
    // documents are there as serialised.
    for (const char* file : {"/dot.png", "/built.png", "/foreign.png", "/sheet.css"}) {
        EXPECT_EQ(server_.Hits(file), 1) << file;
    }
    // The cache is asked for the address as the frame used it, with localhost, although the same
    // server sent the file.
    auto png = net::DownloadCache::Instance().Lookup(other + "/foreign.png");
    ASSERT_TRUE(png && png->complete);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->contentType, "image/png");
    EXPECT_EQ(png->body->Size(), 72u);
    // The server has no such page. The entry can be in the cache because the loader put the
    // serialised frame there under the address it made up.
    auto built = net::DownloadCache::Instance().Lookup(server_.Url("/page-frame-1.htm"));
    ASSERT_TRUE(built);
    EXPECT_NE(built->body->ReadAll().find("built by the parent"), std::string::npos);
}

TEST_F(LiveLoader, TheDocumentHoldsWhatScriptsMadeOfTheDom)
{
    // A real font is needed: for bytes that are no font the promise of load() is rejected, and the
    // face would not be added to the document.
    server_.Serve("/fonts/blocks.ttf", testing_support::ReadFileBytes(testing_support::SourceDir() +
                                                                        "/tests/fixtures/sites/resources/fonts/blocks.ttf"),
                  "font/ttf");
    // The script changes state that plain markup does not show. Setting value, checked or selected
    // leaves the attributes alone, insertRule leaves the text of the style element alone, and
    // shadow roots, adopted sheets, canvas pixels and font faces are not in the tree at all.
    // Defining the custom elements after they were parsed upgrades them at once, so their roots
    // exist when the page is read. A loader that merely serialised the tree would miss these.
    server_.Serve(
        "/made.html",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><style id=s>p{}</style></head><body>"
        "<x-open></x-open><x-closed></x-closed><noscript><p>no scripts here</p></noscript>"
        "<input id=t value=old><input id=pw type=password><input type=checkbox id=c checked>"
        "<select><option>a<option id=o>b</select><textarea id=a>old</textarea>"
        "<canvas id=cv width=8 height=4></canvas>"
        "<script>"
        "for (const [name, mode] of [['x-open', 'open'], ['x-closed', 'closed']])"
        "  customElements.define(name, class extends HTMLElement { connectedCallback() {"
        "    this.attachShadow({mode}).innerHTML = '<i>' + mode + ' root</i>'; } });"
        "document.getElementById('t').value = 'new'; document.getElementById('pw').value = 'secret';"
        "document.getElementById('c').checked = false; document.getElementById('o').selected = true;"
        "document.getElementById('a').value = 'typed';"
        "document.getElementById('cv').getContext('2d').fillRect(0, 0, 4, 4);"
        "document.getElementById('s').sheet.insertRule('b { color: blue }', 1);"
        "const sheet = new CSSStyleSheet(); sheet.replaceSync('body { margin: 3px }');"
        "document.adoptedStyleSheets = [sheet];"
        "new FontFace('Blocks', 'url(fonts/blocks.ttf)').load().then(face => document.fonts.add(face));"
        "</script></body></html>");
    ComPtr<HtmlDocument> page = Load("/made.html");
    ASSERT_TRUE(page);
    const std::string text = TextOf(*page);
    // Each row is the exact text expected, with quotes and attribute order as the serialiser
    // writes them. For the inserted rule, the source p{} and the new rule at index 1 come out as
    // the browser's own wording of both, one to a line.
    const struct {
        const char* what;
        std::string written;
    } kept[] = {
        {"an open shadow root", "<x-open><template shadowrootmode=\"open\"><i>open root</i></template></x-open>"},
        {"a closed one", "<x-closed><template shadowrootmode=\"closed\"><i>closed root</i></template></x-closed>"},
        {"a value a script set", "<input id=\"t\" value=\"new\">"},
        {"but no password", "<input id=\"pw\" type=\"password\">"},
        {"a box a script unchecked", "<input type=\"checkbox\" id=\"c\">"},
        {"an option it selected", "<option id=\"o\" selected=\"\">b</option>"},
        {"text typed in", "<textarea id=\"a\">typed</textarea>"},
        {"a canvas as its picture", "<img id=\"cv\" width=\"8\" height=\"4\" src=\"data:image/png;base64,"},
        {"a rule inserted through the object model", "<style id=\"s\">p { }\nb { color: blue; }</style>"},
        {"an adopted sheet", "<style>body { margin: 3px; }</style></body>"},
        {"a font a script loaded", "@font-face{font-family:\"Blocks\";src:url(\"" + server_.Url("/fonts/blocks.ttf") + "\")"},
    };
    for (const auto& [what, written] : kept) EXPECT_NE(text.find(written), std::string::npos) << what << "\n" << text;
    // The paragraph stands in the page's source, so its absence shows that the element was dropped
    // and not that it was never there.
    EXPECT_EQ(text.find("no scripts here"), std::string::npos) << "<noscript> is what a page without scripts shows";
    // The doctype keeps its public identifier: it decides the rendering mode.
    ASSERT_TRUE(page->Tree().Doctype());
    EXPECT_EQ(page->Tree().Doctype()->publicId, L"-//W3C//DTD HTML 4.01 Transitional//EN");
    // The font the rule names is saved with the page.
    bool fontListed = false;
    // Both conditions have to hold for one record: a font that is listed but was not loaded does
    // not count.
    for (const html::ResourceState& record : page->LoadRecords())
        fontListed = fontListed || (record.url == server_.Url("/fonts/blocks.ttf") && record.loaded);
    EXPECT_TRUE(fontListed);
}

TEST_F(LiveLoader, ScriptsStayOnlyWhenAsked)
{
    // Scripts sit in three places: an event attribute, an HTML script element, and a script inside
    // SVG, which belongs to another namespace and is missed by a removal that looks for HTML
    // elements alone.
    server_.Serve("/scripted.html", "<body onload=\"void 0\"><p id=p>x</p><script>document.getElementById('p')"
                                    ".textContent = 'built';</script><svg><script>void 0</script></svg>");
    // The paragraph reads "built" in both rounds, so the option decides what is written out and
    // not whether scripts run.
    for (bool scripts : {false, true}) {
        options_.scripts = scripts;
        ComPtr<HtmlDocument> page = Load("/scripted.html");
        ASSERT_TRUE(page);
        const std::string text = TextOf(*page);
        EXPECT_NE(text.find("<p id=\"p\">built</p>"), std::string::npos);
        // Compares presence with the option itself, so one line covers both rounds: no script left
        // when it is false, at least one when it is true.
        EXPECT_EQ(text.find("<script") != std::string::npos, scripts) << text;
        EXPECT_EQ(text.find("onload") != std::string::npos, scripts) << text;
    }
}

TEST_F(LiveLoader, DialogsAreDismissedAndPopupsNotFollowed)
{
    // alert() and confirm() hold up the script until they are answered. A dismissed confirm()
    // returns false, which is what the paragraph records.
    server_.Serve("/asks.html", "<p id=p></p><script>alert('hello');"
                                "document.getElementById('p').textContent = confirm('sure?') ? 'accepted' : 'dismissed';"
                                "window.open('popup.html');</script>");
    server_.Serve("/popup.html", "<p>a popup</p>");
    const auto start = Clock::now();
    ComPtr<HtmlDocument> page = Load("/asks.html");
    ASSERT_TRUE(page);
    EXPECT_NE(TextOf(*page).find("<p id=\"p\">dismissed</p>"), std::string::npos);
    EXPECT_EQ(TextOf(*page).find("a popup"), std::string::npos);
    // A dialog left unanswered would keep the script waiting, so the time limit also shows that
    // somebody answered.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(LiveLoader, ADownloadIsLoadedAsTheBuiltInEngineLoadsIt)
{
    // The attachment header makes a browser save the file instead of showing a document. The
    // loader still has to return one, holding the body as text.
    ComPtr<HtmlDocument> page = Load("/file.zip");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Url(), server_.Url("/file.zip"));
    EXPECT_NE(TextOf(*page).find("PK not really"), std::string::npos);
}

TEST_F(LiveLoader, TheAddressesCredentialsAnswerItsOwnOriginOnly)
{
    std::string address = server_.Url("/private/page.html");
    address.insert(address.find("//") + 2, "user:secret@");
    ComPtr<HtmlDocument> page = html::LoadPage(address, options_);
    ASSERT_TRUE(page);
    // The login must not remain in the document's address, from where it would get into the saved
    // page.
    EXPECT_EQ(page->Url(), server_.Url("/private/page.html"));
    EXPECT_NE(TextOf(*page).find("let in"), std::string::npos);
    // The frame on localhost asked too, and was refused.
    EXPECT_EQ(withCredentials_.load(), 1);
    const auto frames = Frames(*page);
    // The refused frame still has a document, made of the server's 401 answer, so there is
    // something to look into.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(TextOf(*frames[0]).find("let in"), std::string::npos);
    // Keeps this login from being there for the tests that run after this one in the same process.
    net::ForgetCredentials();
}

TEST_F(LiveLoader, APageThatNeverGoesQuietIsTakenAsItStands)
{
    // The fetch reads a body that goes on until the test ends, so the page has a request open for
    // as long as the loader waits.
    server_.Serve("/busy.html", "<p>busy</p><script>fetch('endless').then(r => r.text());</script>");
    std::vector<std::string> notices;
    options_.notice = [&notices](const std::string& line) { notices.push_back(line); };
    // Two seconds of waiting leave four of the six allowed below for starting the browser, reading
    // the page and closing down.
    options_.settleLimit = std::chrono::seconds(2);
    const auto start = Clock::now();
    ComPtr<HtmlDocument> page = Load("/busy.html");
    ASSERT_TRUE(page);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    EXPECT_NE(TextOf(*page).find("<p>busy</p>"), std::string::npos);
    // One line, not one for each open request or each time the loader looks.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("saved as it stands"), std::string::npos) << notices[0];
}

TEST_F(LiveLoader, ACancelEndsTheBrowserWithinHalfASecond)
{
    std::atomic<bool> cancelled {false};
    std::atomic<Clock::rep> cancelledAt {0};
    // Waiting for the first hit makes sure the browser is up and loading when the cancel comes.
    // The second condition lets the thread end if the load returns without asking for the page.
    std::thread canceller([&] {
        while (server_.Hits("/slow.html") == 0 && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The time is stored before the flag is raised, so a loader that sees the flag at once
        // still finds a valid start to measure from.
        cancelledAt = Clock::now().time_since_epoch().count();
        cancelled = true;
    });
    {
        // The scope ends with this block, before the flag that its function reads goes away.
        net::TransferCancelScope scope([&] { return cancelled.load(); });
        EXPECT_THROW(Load("/slow.html"), html::LoadCancelled);
    }
    const auto took = Clock::now().time_since_epoch().count() - cancelledAt.load();
    // Set before the join. If the page was never asked for, the thread would otherwise wait for a
    // hit that does not come.
    released_ = true;
    canceller.join();
    // The difference is in ticks of the steady clock, which are nanoseconds in the common standard
    // libraries.
    EXPECT_LT(std::chrono::nanoseconds(took), std::chrono::milliseconds(500));
    // The browser's profile lies under this test's own folder, which tells its processes from
    // those of other browsers on the machine.
    EXPECT_EQ(ProcessesNaming(temp_.Path().string()), 0);
    for (const auto& left : fs::directory_iterator(temp_.Path())) ADD_FAILURE() << left.path() << " stays";
}

// Every way a browser can fail is one line, and leaves no browser behind.
TEST_F(LiveLoader, ABrowserThatFailsGivesOneLine)
{
    // The scripts have a folder of their own, since the one in the fixture is the mark by which
    // leftover browsers are found.
    TempDir scripts;
    const std::string chromium = html::ChromiumProgram();
    // The failing script leaves an exit status and a line on stderr, and both must be in the
    // message. The hanging one uses exec so that sleep takes the place of the shell and ending the
    // one process is enough. The crashing one runs the real browser in the background and kills it
    // after 1.5 seconds, while /slow.html is still arriving. The last one passes everything on
    // with a 16 MB limit on the script heap.
    const struct {
        const char* what;
        std::string program;
        const char* path;
        const char* says;
    } cases[] = {
        {"missing", "/nonexistent/chromium", "/page.html", "Chromium was not found"},
        {"failing to start", Script(scripts, "fails", "echo 'cannot open display' >&2; exit 3"), "/page.html",
         "did not start: the browser ended (exit status 3): cannot open display"},
        {"hanging", Script(scripts, "hangs", "exec sleep 60"), "/page.html", "started but does not answer"},
        {"crashing while loading", Script(scripts, "crashes", "\"" + chromium + "\" \"$@\" & sleep 1.5; kill -9 $!"),
         "/slow.html", "the browser ended"},
        // A page that takes more memory than its renderer may have.
        {"its renderer crashing", Script(scripts, "renderer", "exec \"" + chromium + "\" --js-flags=--max-old-space-size=16 \"$@\""),
         "/hungry.html", "renderer crashed"},
    };
    server_.Serve("/page.html", "<p>a page");
    // The outer array keeps a hold on each new one of a million entries, so garbage collection can
    // free nothing and the small heap is soon full.
    server_.Serve("/hungry.html", "<p>hungry</p><script>const a = []; for (;;) a.push(new Array(1e6).fill(1));</script>");
    // Longer than the 1.5 seconds after which the crashing script kills its browser, so that the
    // crash comes before the page is taken as it stands.
    options_.settleLimit = std::chrono::seconds(3);
    for (const auto& [what, program, path, says] : cases) {
        SCOPED_TRACE(what);
        // Lives for one round, so the next case starts from the earlier environment.
        ScopedEnv named {"PAGESTOWER_CHROMIUM", program};
        const auto start = Clock::now();
        try {
            Load(path);
            ADD_FAILURE() << "loaded";
        } catch (const html::PageLoadError& failure) {
            const std::string line = failure.what();
            EXPECT_NE(line.find(says), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        // Looked at directly after the exception with no waiting, so the loader must have ended
        // its browser before it threw.
        EXPECT_EQ(ProcessesNaming(temp_.Path().string()), 0);
    }
}

TEST_F(LiveLoader, APageThatCannotBeHadIsReportedAsTheBuiltInEngineReportsIt)
{
    try {
        Load("/missing.html");
        ADD_FAILURE() << "loaded";
    } catch (const html::PageLoadError& failure) {
        EXPECT_EQ(failure.GetCause(), html::PageLoadError::Cause::Status);
        EXPECT_EQ(failure.Status(), 404);
        // The whole line is compared, since callers should not be able to tell from it which
        // engine failed.
        EXPECT_STREQ(failure.what(), ("cannot load " + server_.Url("/missing.html") + ": the server answered HTTP 404").c_str());
    }
    std::string refused;
    {
        // Starting a server and letting it go gives a port on which nobody listens any more.
        TestServer gone;
        refused = gone.Url("/page.html");
    }
    try {
        html::LoadPage(refused, options_);
        ADD_FAILURE() << "loaded";
    } catch (const html::PageLoadError& failure) {
        EXPECT_EQ(failure.GetCause(), html::PageLoadError::Cause::Transfer);
        EXPECT_NE(std::string(failure.what()).find("the connection was refused"), std::string::npos) << failure.what();
    }
}

} // namespace
