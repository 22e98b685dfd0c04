// The web-archive save: the page as one MHT file (RFC 2557), built by the
// message objects of platform/cdo from the page's address, with the movies
// of the page's player controls added as parts of their own.
//
// One run, on the calling thread:
//  1. Start the progress window.
//  2. "Detecting movies..." (20): the movie extractors collect the address
//     of every player control's movie, in the page and in its frames, each
//     with the forms the players gave it in.
//  3. "Initializing..." (30): the message and its configuration are made
//     by class id; the configuration lets the message take what the
//     browser already loaded from its download cache.
//  4. "Data processing..." (40): the message loads the page and builds the
//     archive of the page, its frames and every resource they loaded.
//  5. "Processing movies..." (60), then "Movie: <address>" (65 to 85): each
//     movie becomes a part located at its full address.
//  6. "Saving..." (86): the message is written to the archive file, then
//     the page's quoted movie references are made full addresses.
// A failure of steps 4 and 5 is shown in a message box (caption "Pagestow
// error"); what was built so far is still saved, unless the page itself
// could not be had. Cancel takes effect at the next report; before step 6
// nothing is written, so a cancel leaves no file. The archive replaces the
// file at its path only once complete.
#pragma once

#include "frames/url_extractors.h"
#include "pipelines/save_progress.h"
#include "platform/com/unknown.h"
#include "platform/html/document_interfaces.h"

#include <string>

enum class ArchiveOutcome {
    ArchiveWritten,  // the archive file holds the saved page
    NoDocument,      // no document was given; nothing was done
    Cancelled,       // the user cancelled; nothing was written
    PageNotFetched,  // the page could not be had (the user was told); nothing was written
    NotWritten,      // the archive file could not be written (a full disk, a missing or
                     // read-only folder); the file at its path stays as it was
};

// The sender of every archive.
constexpr char kArchiveSender[] = "<Saved by Tarvolen Pagestower>";

// Saves `document` as an archive at `archivePath` (which carries its
// extension), reporting to a progress window of its own. An existing file
// is replaced: asking first is the caller's part. The fetch credentials are
// the settings kArchiveUserNameSetting and kArchivePasswordSetting.
// A file that cannot be written gives NotWritten, with why in
// `whyNotWritten` (may be null: "No space left on device"). Exceptions (a
// COM error while making the message, out of memory) reach the caller,
// with the progress window closed.
ArchiveOutcome SaveWebArchive(ComPtr<IHTMLDocument2> document, const std::string& archivePath,
                              std::string* whyNotWritten = nullptr);

// The same, reporting to what `startProgress` makes.
ArchiveOutcome SaveWebArchive(ComPtr<IHTMLDocument2> document, const std::string& archivePath,
                              const SaveProgressStarter& startProgress, std::string* whyNotWritten = nullptr);

// The movies of the page's player controls and of its frames' (every
// level): each full address with the forms it was reported in.
ZoUrlExtractors::CLinkedFrameURLExtractor::FoundForms CollectMovies(ComPtr<IHTMLDocument2> document);
