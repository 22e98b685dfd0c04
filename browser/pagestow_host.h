// What the pagestower program asks of the browser command object beyond
// what a browser does: the outcome of the object's last save request, which
// the browser never learns (SaveDocument answers S_OK whatever happened),
// so that the program can report it and end with the right status; the
// page-info document of a page; the About box.
//
// IPagestowHost is not in the type library and not registered; a browser
// never asks for it. Types only: the program includes this header and calls
// the module through the interface, never its code.
#pragma once

#include "pipelines/complete_page_pipeline.h"
#include "pipelines/web_archive_pipeline.h"
#include "platform/com/unknown.h"
#include "platform/html/document_interfaces.h"

#include <string>

// How the last save request ended, as the request flow saw it.
struct SaveRequestOutcome {
    enum class Kind {
        None,             // no request has run
        NoDocument,       // no HTML document was given (E_INVALIDARG)
        LocationUnknown,  // "File location unknown" was shown
        NoFileChosen,     // the dialog ended without a file: cancelled, or its
                          // answers did not get through (LastFileDialogEnd)
        NoType,           // the dialog gave a type index the request has no save for
        CompletePage,     // the complete-page save ran: `complete`, `report`
        WebArchive,       // the web-archive save ran: `archive`
        Copied,           // the local file was copied unchanged to `path`
        CopyFailed,       // the shell's copy failed (the shell said why)
        SourceMissing,    // "Source file does not exist" was shown
        ArchiveUnavailable,  // a name ending in ".mht" where no archive can be
                             // made: a message said why, nothing was saved
        Failed,           // an exception ended it: "Sorry, unexpected failure" was shown,
                          // unless memory ran out (`outOfMemory`)
    };
    Kind kind = Kind::None;
    std::string path;            // the file saved to, once the dialog gave one
    std::string folder;          // a complete page's companion folder
    SaveOutcome complete = SaveOutcome::NoDocument;
    SaveReport report;
    ArchiveOutcome archive = ArchiveOutcome::NoDocument;
    std::string archiveUnavailable;  // why no web archive was offered; "" when one was
    std::string failure;         // Failed: the exception's text; an archive NotWritten: why
    bool outOfMemory = false;    // Failed: memory ran out
};

struct IPagestowHost : IUnknown {
    static constexpr IID iid = MakeGuid("{361DE543-11BE-4CD8-81F5-B721D4A42759}");
    using Base = IUnknown;

    // The outcome of the object's last request through Save2 or Exec.
    virtual HRESULT GetLastRequestOutcome(SaveRequestOutcome* outcome) = 0;
    // The page-info document the analysers write for `document` (XML
    // text). The HRESULT of a COM error raised meanwhile, E_OUTOFMEMORY when
    // memory ran out, E_POINTER for a null argument.
    virtual HRESULT GetPageInfo(IHTMLDocument2* document, std::wstring* xml) = 0;
    // Shows the About box (printed where there is no terminal).
    virtual HRESULT ShowAbout() = 0;

protected:
    ~IPagestowHost() = default;
};
