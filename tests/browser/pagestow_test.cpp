// The browser command object as the browser meets it, through the loaded
// module: its command state, its two ways into a save request, the file
// type it remembers, the page kinds a request tells apart, and the
// request's mends and failures end to end.
#include "tests/browser/browser_object_fixture.h"

#include "platform/net/transfer_options.h"
#include "tests/support/archive_reader.h"

namespace {

using namespace browser_testing;

TEST_F(BrowserObject, TheButtonIsEnabledWhileTheObjectHasABrowserAndSavesItsDocument)
{
    auto object = NewObject();
    auto target = QueryInterfaceAs<IOleCommandTarget>(object);
    EXPECT_EQ(ButtonState(object), OLECMDF_SUPPORTED);
    OLECMD command;
    EXPECT_EQ(target->QueryStatus(nullptr, 1, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(target->QueryStatus(nullptr, 0, &command, nullptr), E_UNEXPECTED);
    ComPtr<IUnknown> site;
    EXPECT_EQ(QueryInterfaceAs<IObjectWithSite>(object)->GetSite(IUnknown::iid, site.put_void()), E_NOTIMPL);
    // No browser, no document.
    EXPECT_EQ(target->Exec(nullptr, 0, 0, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(OutcomeOf(object).kind, Kind::NoDocument);

    GiveSite(object, server.Url("/page.htm"));
    EXPECT_EQ(ButtonState(object), OLECMDF_ENABLED);  // 2 alone
    const SaveRequestOutcome saved = Press(object, Answers("pressed"));
    EXPECT_EQ(saved.kind, Kind::CompletePage);
    EXPECT_EQ(saved.complete, SaveOutcome::PageWritten);
    EXPECT_EQ(saved.path, dir / "pressed.htm");
    EXPECT_EQ(saved.folder, dir / "pressed_files");
    EXPECT_TRUE(fs::is_regular_file(dir / "pressed.htm"));

    QueryInterfaceAs<IObjectWithSite>(object)->SetSite(nullptr);
    EXPECT_EQ(ButtonState(object), OLECMDF_SUPPORTED);
    // A site that offers no services gives no browser either.
    QueryInterfaceAs<IObjectWithSite>(object)->SetSite(WebBrowser::Create().get());
    EXPECT_EQ(ButtonState(object), OLECMDF_SUPPORTED);
}

TEST_F(BrowserObject, Save2TakesAnHtmlDocumentOnlyAndTheMenuOffersTheCompleteTypeOnly)
{
    auto object = NewObject();
    // Not a document: nothing happens, and the script hears S_OK.
    EXPECT_EQ(Save2(object, WebBrowser::Create().get(), Answers("nothing")).kind, Kind::NoDocument);
    EXPECT_EQ(Save2(object, nullptr, Answers("nothing")).kind, Kind::NoDocument);
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    // The script calls it late-bound. An object without a site never tried
    // the archive objects, so only the complete type is offered.
    auto document = QueryInterfaceAs<IDispatch>(html::LoadDocument(server.Url("/page.htm")));
    SetConsoleFileDialogAnswers(Answers("menu", "mht"));
    DISPPARAMS params;
    params.args.emplace_back(document.get());
    ASSERT_EQ(QueryInterfaceAs<IDispatch>(object)->Invoke(DISPID_SAVE2, GUID_NULL, 0, DISPATCH_METHOD, &params,
                                                            nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(OutcomeOf(object).kind, Kind::NoFileChosen);
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::TypeNotOffered);
    EXPECT_EQ(Save2(object, document.get(), Answers("menu")).complete, SaveOutcome::PageWritten);
    EXPECT_TRUE(fs::is_regular_file(dir / "menu.htm"));
}

TEST_F(BrowserObject, TheFileTypeIsRememberedAcrossObjectsAndHttpsPagesAreArchivedToo)
{
    EXPECT_EQ(FilterIndexSetting(), std::nullopt);
    {
        auto first = NewObject();
        GiveSite(first, server.Url("/page.htm"));
        // Nothing remembered: the first type is preselected.
        EXPECT_EQ(Press(first, Answers("one")).path, dir / "one.htm");
        const SaveRequestOutcome archive = Press(first, Answers("two", "mht"));
        EXPECT_EQ(archive.kind, Kind::WebArchive);
        EXPECT_EQ(archive.archive, ArchiveOutcome::ArchiveWritten);
        EXPECT_EQ(ReadFileBytes(dir / "two.mht").rfind("From: <Saved by Tarvolen Pagestower>", 0), 0u);
    }
    EXPECT_EQ(FilterIndexSetting(), 2u);  // written when the object went

    auto next = NewObject();
    GiveSite(next, server.Url("/page.htm"));
    EXPECT_EQ(Press(next, Answers("three")).path, dir / "three.mht");  // preselected

    // An https page is archived as an http page is: from what the browser
    // loaded, over a connection checked against the certificate trusted.
    testing_support::TestCertificate certificate;
    testing_support::TestServer secure({}, &certificate);
    secure.Serve("/s/page.htm", "<title>Secure</title><img src=i.gif>");
    secure.Serve("/s/i.gif", "GIF89a", "image/gif");
    const net::TransferOptions saved = net::CurrentTransferOptions();
    net::CurrentTransferOptions().caFile = certificate.CertificateFile();
    GiveSite(next, secure.Url("/s/page.htm"));
    const SaveRequestOutcome archived = Press(next, Answers("four"));
    net::CurrentTransferOptions() = saved;
    EXPECT_EQ(archived.archive, ArchiveOutcome::ArchiveWritten);
    EXPECT_EQ(archived.path, dir / "four.mht");
    const testing_support::Archive archive = testing_support::ReadArchive(dir / "four.mht");
    ASSERT_EQ(archive.parts.size(), 2u);
    EXPECT_EQ(archive.parts[0].location, secure.Url("/s/page.htm"));
    EXPECT_EQ(archive.Find(secure.Url("/s/i.gif"))->bytes, "GIF89a");
    EXPECT_EQ(Press(next, Answers("five", "htm")).path, dir / "five.htm");
    next.reset();
    EXPECT_EQ(FilterIndexSetting(), 1u);
}

TEST_F(BrowserObject, LocalPagesAreSavedCompleteAndOtherLocalFilesCopiedUnchanged)
{
    auto object = NewObject();
    const std::string fixture =
        fs::absolute(testing_support::SourceDir() + "/tests/fixtures/sites/frames/index.html").lexically_normal();
    GiveSite(object, html::FileUrlOfPath(fixture));
    const SaveRequestOutcome page = Press(object, Answers("local"));
    EXPECT_EQ(page.kind, Kind::CompletePage);
    EXPECT_EQ(page.complete, SaveOutcome::PageWritten);
    EXPECT_EQ(page.path, dir / "local.html");  // the file's own extension
    EXPECT_TRUE(fs::is_regular_file(dir / "local_files/left.htm"));

    // A name the shell must not split: a star, and a question mark the
    // address carries escaped.
    const fs::path source = dir.Path() / "src" / "a*b?.txt";
    fs::create_directories(source.parent_path());
    const std::string bytes = testing_support::PatternBytes(70000);
    WriteFileBytes(source, bytes);
    GiveSite(object, html::FileUrlOfPath(source.string()));
    const SaveRequestOutcome copy = Press(object, Answers("copy", std::nullopt, true));
    EXPECT_EQ(copy.kind, Kind::Copied);
    EXPECT_TRUE(std::regex_match(copy.path, std::regex(".*/copy" + std::string(kDate) + "\\.txt"))) << copy.path;
    EXPECT_EQ(ReadFileBytes(copy.path), bytes);

    // The file went after the page was shown.
    fs::remove(source);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Press(object, Answers("gone")).kind, Kind::SourceMissing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Pagestower: Source file does not exist\n");
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
}

TEST_F(BrowserObject, AnAddressOfNoKnownKindIsALocationUnknown)
{
    auto object = NewObject();
    GiveSite(object, "about:blank");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Press(object, Answers("blank")).kind, Kind::LocationUnknown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Pagestower: File location unknown\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    // A stray percent sign in a web address is no reason to refuse the page.
    auto odd = Document(L"<p>x</p>", "http://example.test/100%zz.htm");
    EXPECT_EQ(Save2(object, odd.get(), Answers("odd")).complete, SaveOutcome::PageWritten);
}

TEST_F(BrowserObject, TheStampGoesBeforeTheExtensionAndTheFinalPathIsWhatIsAskedAbout)
{
    auto object = NewObject();
    GiveSite(object, server.Url("/page.htm"));
    // Typed with its extension: the stamp goes before it.
    const SaveRequestOutcome typed = Press(object, Answers("typed.htm", std::nullopt, true));
    EXPECT_TRUE(std::regex_match(typed.path, std::regex(".*/typed" + std::string(kDate) + "\\.htm"))) << typed.path;
    EXPECT_TRUE(fs::is_regular_file(typed.path));

    // A file of the name as typed is not the one written, so not asked about;
    // one at the final path is, and stays unless replacing is answered.
    WriteFileBytes(dir / "mine", "the user's own");
    EXPECT_EQ(Press(object, Answers("mine")).path, dir / "mine.htm");
    EXPECT_EQ(ReadFileBytes(dir / "mine"), "the user's own");
    WriteFileBytes(dir / "mine.htm", "the user's own page");
    EXPECT_EQ(Press(object, Answers("mine")).kind, Kind::NoFileChosen);
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::ReplaceRefused);
    EXPECT_EQ(LastFileDialogEnd().detail, dir / "mine.htm");
    EXPECT_EQ(ReadFileBytes(dir / "mine.htm"), "the user's own page");
    auto replace = Answers("mine");
    replace.replaceExisting = true;
    EXPECT_EQ(Press(object, replace).complete, SaveOutcome::PageWritten);
    EXPECT_NE(ReadFileBytes(dir / "mine.htm"), "the user's own page");
}

// A document whose address cannot be read: a failure nobody foresaw, or
// memory running out.
class BrokenDocument final : public DispatchObject<IHTMLDocument2> {
public:
    explicit BrokenDocument(bool outOfMemory) : outOfMemory_(outOfMemory) {}
    HRESULT get_URL(std::wstring*) override
    {
        if (outOfMemory_) throw std::bad_alloc();
        throw std::runtime_error("the document broke");
    }
    HRESULT get_title(std::wstring* title) override { return title ? (title->clear(), S_OK) : E_POINTER; }
    HRESULT get_all(IHTMLElementCollection**) override { return E_NOTIMPL; }
    HRESULT get_images(IHTMLElementCollection**) override { return E_NOTIMPL; }
    HRESULT get_scripts(IHTMLElementCollection**) override { return E_NOTIMPL; }
    HRESULT get_styleSheets(IHTMLStyleSheetsCollection**) override { return E_NOTIMPL; }
    HRESULT get_frames(IHTMLFramesCollection2**) override { return E_NOTIMPL; }

private:
    ~BrokenDocument() override = default;
    friend ComPtr<BrokenDocument> MakeCom<BrokenDocument>(bool&&);
    const bool outOfMemory_;
};

TEST_F(BrowserObject, AFailureBelowTheRequestIsOneMessageAndTheCursorComesBack)
{
    auto object = NewObject();
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    testing::internal::CaptureStderr();
    const SaveRequestOutcome failed = Save2(object, MakeCom<BrokenDocument>(false).get(), Answers("broken"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Pagestower error: Sorry, unexpected failure\n");
    EXPECT_EQ(failed.kind, Kind::Failed);
    EXPECT_EQ(failed.failure, "the document broke");
    EXPECT_FALSE(failed.outOfMemory);
    EXPECT_EQ(GetCursor(), arrow);

    // Memory running out shows no message: the outcome says it, and the
    // program ends with its one line.
    testing::internal::CaptureStderr();
    const SaveRequestOutcome exhausted = Save2(object, MakeCom<BrokenDocument>(true).get(), Answers("broken"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(exhausted.kind, Kind::Failed);
    EXPECT_TRUE(exhausted.outOfMemory);
    EXPECT_EQ(GetCursor(), arrow);

    // An archive that cannot be written is a failure foreseen: no message,
    // and the file system's reason in the outcome.
    GiveSite(object, server.Url("/page.htm"));
    testing::internal::CaptureStderr();
    const SaveRequestOutcome unwritten = Press(object, Answers("no folder/page.mht"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unwritten.kind, Kind::WebArchive);
    EXPECT_EQ(unwritten.archive, ArchiveOutcome::NotWritten);
    EXPECT_EQ(unwritten.path, dir / "no folder/page.mht");
    EXPECT_EQ(unwritten.failure, "No such file or directory");
    EXPECT_EQ(GetCursor(), arrow);

    // No name and no terminal: the dialog cannot run, nothing is shown.
    EXPECT_EQ(Press(object, ConsoleFileDialogAnswers()).kind, Kind::NoFileChosen);
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::NoName);
    EXPECT_EQ(GetCursor(), arrow);
}

} // namespace
