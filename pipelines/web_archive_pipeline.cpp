#include "pipelines/web_archive_pipeline.h"

#include "frames/frame_documents.h"
#include "module/settings.h"
#include "pipelines/replace_movie_references.h"
#include "platform/cdo/cdo_errors.h"
#include "platform/cdo/cdo_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/net/transfer_cancel.h"
#include "platform/ui/message_box.h"

#include <cerrno>
#include <cstring>

using namespace ZoUrlExtractors;

namespace {

// Frames nest at most this deep in the movie search (the browser bounds
// them too; this keeps the walk bounded whatever the document).
constexpr int kMaxFrameDepth = 16;

// Runs `operation` over the document of every frame of `document`, at
// every level.
void ForEachNestedFrameDocument(IHTMLDocument2* document,
                                const std::function<void(const ComPtr<IHTMLDocument2>&)>& operation,
                                int depth = 1)
{
    if (depth > kMaxFrameDepth) return;
    ForEachFrameDocument(document, [&](const ComPtr<IHTMLDocument2>& frame) {
        operation(frame);
        ForEachNestedFrameDocument(frame.get(), operation, depth + 1);
    });
}

// An object of the environment made by class id and started, asked for T.
// A failure raises the COM error with its code, except E_NOINTERFACE,
// which gives null: the first call on it then raises E_POINTER.
template <class T>
ComPtr<T> CreateRunning(REFCLSID clsid)
{
    ComPtr<IUnknown> object;
    CheckComResult(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, object.put_void()));
    CheckComResult(OleRun(object.get()));
    ComPtr<T> result;
    HRESULT hr = object->QueryInterface(T::iid, result.put_void());
    if (hr != E_NOINTERFACE) CheckComResult(hr, T::iid);
    return result;
}

// `object`, raising the COM error for E_POINTER when it is missing.
template <class T>
T* Present(const ComPtr<T>& object)
{
    if (!object) throw _com_error(E_POINTER, T::iid);
    return object.get();
}

void Configure(const ComPtr<IConfiguration>& configuration, const ComPtr<IMessage>& message)
{
    ComPtr<Fields> fields;
    CheckComResult(Present(configuration)->get_Fields(fields.put()), IConfiguration::iid);
    ComPtr<Field> field;
    CheckComResult(Present(fields)->get_Item(VARIANT(cdoURLGetLatestVersion), field.put()), Fields::iid);
    CheckComResult(Present(field)->put_Value(VARIANT(false)), Field::iid);
    CheckComResult(fields->Update(), Fields::iid);
    CheckComResult(Present(message)->putref_Configuration(configuration.get()), IMessage::iid);
}

struct Credentials {
    std::wstring user = Widen(ReadSettingText(kArchiveUserNameSetting));
    std::wstring password = Widen(ReadSettingText(kArchivePasswordSetting));
};

// The archive's failures of fetching are shown as they come, the run going on.
void ReportArchiveError(const std::string& text)
{
    MessageBoxA(nullptr, text.c_str(), "Pagestow error", MB_ICONERROR);
}

// Adds the movie at `address` as a part located there; its code when it
// cannot be had.
HRESULT AddMovie(IMessage& message, const std::string& address, const Credentials& credentials)
{
    const std::wstring location = Widen(address);
    ComPtr<IBodyPart> part;
    return message.AddRelatedBodyPart(location, location, cdoRefTypeLocation, credentials.user,
                                      credentials.password, part.put());
}

} // namespace

CLinkedFrameURLExtractor::FoundForms CollectMovies(ComPtr<IHTMLDocument2> document)
{
    CFlushURLExtractor flash("OBJECT");
    CQuickTimeURLExtractor quickTime("OBJECT");
    CRealPlayerURLExtractor realPlayer("OBJECT");
    CMediaPlayerURLExtractor mediaPlayer("OBJECT");
    // The players the page embeds with <embed>, whose movies the complete
    // page saves too.
    CEmbedURLExtractor embedded("EMBED");
    CURLExtractorGroup players;
    players.group.AddExtractor(&flash);
    players.group.AddExtractor(&quickTime);
    players.group.AddExtractor(&realPlayer);
    players.group.AddExtractor(&mediaPlayer);
    players.group.AddExtractor(&embedded);
    CLinkedFrameURLExtractor linked;
    linked.inner = &players;
    if (!document) return {};
    // The frames' movies too: the archive holds what the complete page
    // saves, and that includes them. Each is made full against its own
    // frame's address.
    linked.ProcessDocument(document);
    ForEachNestedFrameDocument(document.get(),
                               [&](const ComPtr<IHTMLDocument2>& frame) { linked.ProcessDocument(frame); });
    return linked.Forms();
}

ArchiveOutcome SaveWebArchive(ComPtr<IHTMLDocument2> document, const std::string& archivePath,
                              std::string* whyNotWritten)
{
    return SaveWebArchive(std::move(document), archivePath, StartProgressWindow, whyNotWritten);
}

ArchiveOutcome SaveWebArchive(ComPtr<IHTMLDocument2> document, const std::string& archivePath,
                              const SaveProgressStarter& startProgress, std::string* whyNotWritten)
{
    if (!document) return ArchiveOutcome::NoDocument;
    ProgressCloser progress(startProgress());
    // The fetches of this run end as soon as the user cancels.
    net::TransferCancelScope cancelScope([&progress] { return progress.CancelRequested(); });
    std::wstring pageAddress;
    document->get_URL(&pageAddress);

    if (!progress.Step(20, "Detecting movies...")) return ArchiveOutcome::Cancelled;
    const CLinkedFrameURLExtractor::FoundForms movies = CollectMovies(document);
    document.reset();

    if (!progress.Step(30, "Initializing...")) return ArchiveOutcome::Cancelled;
    auto message = CreateRunning<IMessage>(CLSID_Message);
    auto configuration = CreateRunning<IConfiguration>(CLSID_Configuration);
    Configure(configuration, message);

    if (!progress.Step(40, "Data processing...")) return ArchiveOutcome::Cancelled;
    const Credentials credentials;
    try {
        CheckComResult(message->put_From(Widen(kArchiveSender)), IMessage::iid);
        CheckComResult(message->put_Subject(pageAddress), IMessage::iid);
        CheckComResult(message->CreateMHTMLBody(pageAddress, cdoSuppressNone, credentials.user,
                                                credentials.password),
                       IMessage::iid);
    } catch (const _com_error& failure) {
        // Memory running out ends the run, as everywhere.
        if (IsOutOfMemory(failure)) throw;
        ReportArchiveError(failure.ErrorMessage());
        // Without the page there is nothing worth a file.
        return ArchiveOutcome::PageNotFetched;
    }

    if (!progress.Step(60, "Processing movies...")) return ArchiveOutcome::Cancelled;
    const std::size_t count = movies.size();
    std::size_t i = 0;
    for (const auto& [key, forms] : movies) {
        ++i;
        // A movie that cannot be had is named, and the others still come.
        if (HRESULT hr = AddMovie(*message, key, credentials); FAILED(hr))
            ReportArchiveError(key + ": " + ComErrorMessage(hr));
        const int percent = 65 + static_cast<int>(20 * i / count);
        if (!progress.Step(percent, "Movie: " + key)) return ArchiveOutcome::Cancelled;
    }

    if (!progress.Step(86, "Saving...")) return ArchiveOutcome::Cancelled;
    ComPtr<_Stream> stream;
    CheckComResult(message->GetStream(stream.put()), IMessage::iid);
    // The file system's own word for a failed write is the one worth
    // telling: the stream's code says only that it failed.
    errno = 0;
    const HRESULT written = Present(stream)->SaveToFile(Widen(archivePath), adSaveCreateOverWrite);
    if (written == ADO_E_WRITE_FAILED) {
        const int error = errno;
        if (whyNotWritten) *whyNotWritten = error != 0 ? std::strerror(error) : _com_error(written).ErrorMessage();
        return ArchiveOutcome::NotWritten;
    }
    CheckComResult(written, _Stream::iid);
    ReplaceMovieReferences(archivePath, movies);
    return ArchiveOutcome::ArchiveWritten;
}
