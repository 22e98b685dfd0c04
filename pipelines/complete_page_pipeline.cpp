#include "pipelines/complete_page_pipeline.h"

#include "analysis/xml_provider.h"
#include "frames/frame_content_save_processor.h"
#include "frames/frame_src_processor.h"
#include "frames/page_analysers.h"
#include "pipelines/create_folder_path.h"
#include "pipelines/page_info_stylesheet.h"
#include "pipelines/unscramble_text.h"
#include "platform/base/text.h"
#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"
#include "platform/ui/message_box.h"
#include "platform/xml/xml_dom.h"
#include "platform/net/transfer_cancel.h"
#include "platform/net/url_cracker.h"
#include "saving/fetch.h"
#include "saving/file_naming.h"
#include "saving/item_file_reserver.h"
#include "saving/item_with_src_save_processor.h"
#include "saving/item_with_src_save_processor_with_mime_detection.h"
#include "saving/node_processor.h"
#include "saving/saved_sheet_rewriter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace ZoXMLInfoExtractors;

namespace {

const wchar_t kPlainSaverItems[] =
    L"(//css/item|//cssimports/item|//scripts/item|//resources/item[@initiator = 'preload'])[@src != '']";
const wchar_t kTypedSaverItems[] =
    L"(//images/item|//objects/*/item|//resources/item[not(@initiator = 'preload')])[@src != '']";
const wchar_t kSavedSheets[] = L"(//css/item|//cssimports/item)[@savedPath != '']";

// The stored stylesheet's text, the same for every page: read once. Empty
// when it cannot be read.
const std::wstring& PageInfoStylesheetText()
{
    static const std::wstring text = [] {
        std::string sheet;
        return UnscrambleText(kStoredPageInfoStylesheet, kPageInfoStylesheetKey, sheet) ? Widen(sheet) : std::wstring();
    }();
    return text;
}

// The analysers' tree through the stored stylesheet, as a document of its
// own; null when the stylesheet cannot be read or applied.
ComPtr<IXMLDOMDocument2> TransformPageInfo(IXMLDOMElement* frameElement)
{
    const std::wstring& sheetText = PageInfoStylesheetText();
    if (!frameElement || sheetText.empty()) return nullptr;
    auto sheet = CreateXmlDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    sheet->loadXML(sheetText, &loaded);
    if (loaded != VARIANT_TRUE) return nullptr;
    auto transformed = CreateXmlDocument();
    if (FAILED(frameElement->transformNodeToObject(sheet.get(), VARIANT(static_cast<IUnknown*>(transformed.get())))))
        return nullptr;
    return transformed;
}

// Runs the analysers over the page and every frame, and gives the page-info
// document with every address resolved: null when it cannot be had whole (a
// partial one would lose the frames after the point where it broke off).
// The typed resources named by the analysers have their types detected
// meanwhile. Each stage's tree goes once the next is made from it: what a
// large page costs is its largest tree, not the sum of them and their texts.
ComPtr<IXMLDOMDocument2> AnalysePage(ComPtr<IHTMLDocument2> document,
                                     CItemWithSrcSaveProcessorWithMimeDetection& typed, ProgressCloser& progress,
                                     bool& cancelled)
{
    ComPtr<IXMLDOMDocument2> transformed;
    {
        CPageAnalysers analysers;
        analysers.Process(std::move(document));
        typed.DetectAhead(analysers.frame.GetElement());

        if (!progress.Step(30, "Analyzing links...")) {
            cancelled = true;
            return nullptr;
        }
        transformed = TransformPageInfo(analysers.frame.GetElement().get());
    }
    if (!transformed) return nullptr;
    auto resolved = CreateXmlDocument();
    CSAXFrameSrcProcessor resolver;
    if (FAILED(resolver.Run(transformed.get(), resolved.get()))) return nullptr;
    return resolved;
}

// Removes, when the run ends whichever way, the reserved frame files that
// were never written: an empty file is no copy of anything.
class ReservationCleanup {
public:
    ReservationCleanup() = default;
    ReservationCleanup(const ReservationCleanup&) = delete;
    ReservationCleanup& operator=(const ReservationCleanup&) = delete;
    ~ReservationCleanup()
    {
        for (const std::string& path : files)
            if (shell::IsEmptyRegularFile(path)) shell::DeleteFile(path);
        if (!folder.empty()) shell::RemoveDirectory(folder);
    }
    std::vector<std::string> files;
    // The companion folder, when this run made it: it goes again when no
    // file went in (a page without resources leaves no empty folder).
    std::string folder;
};

// Takes "savedPath" off every item saved as one of `paths`: their file is
// gone, and links to them are to lead to the web.
void ForgetSavedPaths(IXMLDOMElement* root, const std::set<std::wstring>& paths)
{
    ComPtr<IXMLDOMNodeList> items;
    root->selectNodes(L"//*[@savedPath != '']", items.put());
    ComPtr<IXMLDOMNode> node;
    while (items && items->nextNode(node.put()) == S_OK && node) {
        const ComPtr<IXMLDOMElement> item = NodeAttributes::AsElement(node.get());
        std::wstring path;
        if (NodeAttributes::Read(item.get(), L"savedPath", path) && paths.count(path) != 0)
            item->removeAttribute(L"savedPath");
    }
}

// Adds the failures of a stage, each address once: a resource the browser
// could not load is met again by its saver, which fails it for the same
// reason.
void AddFailures(SaveReport& report, const std::map<std::wstring, std::string>& failures)
{
    for (const auto& [address, reason] : failures) {
        std::string narrow = Narrow(address);
        const bool known = std::any_of(report.failures.begin(), report.failures.end(),
                                       [&narrow](const SaveReport::Failure& failure) { return failure.address == narrow; });
        if (!known) report.failures.push_back({std::move(narrow), reason});
    }
}

// What the browser could not load (each document's "failed" group), in
// document order.
void AddLoadFailures(SaveReport& report, IXMLDOMElement* root)
{
    ComPtr<IXMLDOMNodeList> items;
    root->selectNodes(L"//failed/item[@src != '']", items.put());
    ComPtr<IXMLDOMNode> node;
    while (items && items->nextNode(node.put()) == S_OK && node) {
        const ComPtr<IXMLDOMElement> item = NodeAttributes::AsElement(node.get());
        std::wstring src, reason;
        NodeAttributes::Read(item.get(), L"src", src);
        NodeAttributes::Read(item.get(), L"reason", reason);
        AddFailures(report, {{src, Narrow(reason)}});
    }
}

} // namespace

std::string CompanionFolder(const std::string& pagePath)
{
    std::string drive, folder, name;
    shell::_splitpath(pagePath, &drive, &folder, &name, nullptr);
    return drive + folder + name + "_files";
}

SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath, SaveReport* report)
{
    return SaveCompletePage(std::move(document), pagePath, StartProgressWindow, report);
}

SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath,
                             const SaveProgressStarter& startProgress, SaveReport* report)
{
    SaveReport unused;
    SaveReport& out = report ? *report : unused;
    out = SaveReport();
    if (!document) return SaveOutcome::NoDocument;
    // Resources with file: addresses are read from disk only for a page that
    // is itself a local file.
    std::wstring pageAddress;
    document->get_URL(&pageAddress);
    net::CUrl pageUrl;
    CLocalPageScope localPage(pageUrl.CrackUrl(Narrow(pageAddress)) &&
                              pageUrl.GetScheme() == net::UrlScheme::kFile);
    ProgressCloser progress(startProgress());
    // Transfers and copies of this run end as soon as the user cancels.
    net::TransferCancelScope cancelScope([&progress] { return progress.CancelRequested(); });

    if (!progress.Step(10, "Analyzing...")) return SaveOutcome::Cancelled;
    const std::string folder = CompanionFolder(pagePath);
    ReservationCleanup cleanup;
    if (!shell::PathFileExists(folder)) cleanup.folder = folder;
    std::string why;
    if (!CreateFolderPath(folder, &why)) {
        const std::string text = "Sorry, cannot create folder, please, specify existing folder (" + folder + ": " +
                                 why + ")";
        MessageBoxA(nullptr, text.c_str(), "Error", MB_ICONERROR);
        return SaveOutcome::FolderNotCreated;
    }

    if (!progress.Step(20, "Detecting movies...")) return SaveOutcome::Cancelled;
    // Made before the analysis, so that it detects the types of the
    // resources while their addresses are being resolved.
    CItemWithSrcSaveProcessorWithMimeDetection typed(kTypedSaverItems, folder);
    bool cancelled = false;
    const ComPtr<IXMLDOMDocument2> resolved = AnalysePage(std::move(document), typed, progress, cancelled);
    if (cancelled) return SaveOutcome::Cancelled;

    if (!progress.Step(40, "Saving files...")) return SaveOutcome::Cancelled;
    ComPtr<IXMLDOMElement> root;
    if (resolved) resolved->get_documentElement(root.put());
    // Without a root element there is nothing the savers could walk.
    if (!root) return SaveOutcome::NoPageInfo;

    // Sheets, the sheets they import, scripts and what the page preloads
    // (sheets and scripts mostly: one copy with those) keep their addresses'
    // names; images, movies and every other file are named by their type.
    // A sheet's file is written once, by the rewriter: until then it is an
    // empty reservation, removed if the run ends before it is written.
    CItemWithSrcSaveProcessor sheetsAndScripts(kPlainSaverItems, folder);
    sheetsAndScripts.WriteLater({L"css", L"cssimports"});
    sheetsAndScripts.NameWith(".css", {L"css", L"cssimports"});
    sheetsAndScripts.Process(root);
    for (const auto& [path, url] : sheetsAndScripts.Reserved()) cleanup.files.push_back(path);
    // The saved sheets then lead to the local copies of what they name, and
    // so do the frames, each with a file reserved. All this is done while
    // the last of those copies are still being written: should one of them
    // fail after all, the sheets are written again from their reservations
    // and the frames' links rewritten again, leading to the web.
    typed.Start(root);
    std::optional<CSavedSheetRewriter> rewritten;
    auto rewriteSheets = [&] {
        rewritten.emplace(kSavedSheets);
        rewritten->SetReserved(sheetsAndScripts.Reserved());
        rewritten->Process(root);
    };
    rewriteSheets();

    CItemFileReserver frames(L"//*/frame[@src != \"\"]", folder);
    frames.AlsoTaken([&typed](const std::string& path) { return typed.NameGiven(path); });
    frames.Process(root);
    cleanup.files.insert(cleanup.files.end(), frames.ReservedFiles().begin(), frames.ReservedFiles().end());
    // The page file is not touched before it is written whole: the writer
    // puts it in place complete or not at all.
    root->setAttribute(L"reservedPath", VARIANT(Widen(pagePath)));
    CFrameContentSaveProcessor writer;
    writer.Prepare(root);

    bool linksChanged = false;
    if (!typed.Finish()) {
        for (const auto& [path, url] : sheetsAndScripts.Reserved()) CreateEmptyFile(path);
        rewriteSheets();
        linksChanged = true;
    }
    const CSavedSheetRewriter& sheets = *rewritten;
    out.savedFiles = sheetsAndScripts.SavedPaths().SavedCount() + typed.SavedPaths().SavedCount();
    AddLoadFailures(out, root.get());
    AddFailures(out, sheetsAndScripts.SavedPaths().Failures());
    AddFailures(out, typed.SavedPaths().Failures());
    // A sheet whose bytes could not be written at all is not saved: links
    // to it lead to the web.
    std::set<std::wstring> unwritten;
    for (const CSavedSheetRewriter::Unwritten& file : sheets.UnwrittenFiles()) {
        out.failures.push_back({file.url, file.reason});
        if (out.savedFiles > 0) --out.savedFiles;
        unwritten.insert(Widen(file.path));
    }
    if (!unwritten.empty()) {
        ForgetSavedPaths(root.get(), unwritten);
        linksChanged = true;
    }
    // A sheet whose links could not be written keeps the bytes served, its
    // links leading to the web: not saved as it should be.
    for (const std::wstring& path : sheets.GetFailedPaths()) {
        if (unwritten.count(path) != 0) continue;
        out.failures.push_back({Narrow(path), "cannot write its links to the local copies"});
        if (out.savedFiles > 0) --out.savedFiles;
    }

    AddFailures(out, frames.Failures());

    if (!progress.Step(80, "Finalizing...")) return SaveOutcome::Cancelled;
    if (linksChanged) writer.Prepare(root);
    writer.Write();
    out.savedFiles += writer.WrittenPaths().size();
    for (const std::wstring& path : writer.GetFailedPaths())
        out.failures.push_back({Narrow(path), writer.FailureReasons().at(path)});
    for (const std::wstring& path : writer.UnchangedPaths()) out.unchanged.push_back(Narrow(path));

    const auto& written = writer.WrittenPaths();
    if (std::find(written.begin(), written.end(), Widen(pagePath)) == written.end())
        return net::TransferCancelled() ? SaveOutcome::Cancelled : SaveOutcome::PageNotWritten;
    if (!writer.GetFailedPaths().empty() || !frames.Failures().empty()) return SaveOutcome::FrameNotWritten;
    return SaveOutcome::PageWritten;
}
