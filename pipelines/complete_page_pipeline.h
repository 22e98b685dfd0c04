// The complete-page save: the page's HTML to the chosen file, and every
// image, style sheet, script, movie and frame document into a companion
// folder beside it (the file's name with "_files"), links rewritten to the
// local copies.
//
// One run, on the calling thread:
//  1. Prepare the stored rewriting texts; start the progress window.
//  2. "Analyzing...": create the companion folder and every folder above it.
//  3. "Detecting movies...": the frame analyser and its members write the
//     page-info tree of the page and of every frame.
//  4. "Analyzing links...": the stored stylesheet adds each frame's anchors
//     and forms; frame source resolution makes every address full.
//  5. "Saving files...": the resource savers fetch into the folder, the
//     frame reserver makes an empty file per frame.
//  6. "Finalizing...": the page and every frame are written, links
//     rewritten. The progress window closes.
// A cancel stops the run at the next of these reports, and ends a transfer
// or a copy that is running within a tenth of a second.
//
// Nothing of the user's is destroyed on any way out: the page file and
// every frame file are written under a temporary name and put in place only
// when complete, so a cancelled or failed run leaves the earlier page file
// (or none) and no empty or cut HTML file; reserved frame files that were
// never written are removed again. The resources saved so far stay.
#pragma once

#include "pipelines/save_progress.h"
#include "platform/com/unknown.h"
#include "platform/html/document_interfaces.h"

#include <cstddef>
#include <string>
#include <vector>

// How a run ended. The request flow of the browser module learns nothing of
// it; the command line turns it into its exit status.
enum class SaveOutcome {
    PageWritten,       // the page file holds the saved page
    NoDocument,        // no document was given; nothing was done
    Cancelled,         // the user cancelled; what was saved so far stays
    FolderNotCreated,  // the companion folder could not be created (the user was told)
    NoPageInfo,        // the page-info document could not be built; nothing was saved
    PageNotWritten,    // resources were saved, but the page file could not be written
    FrameNotWritten,   // the page file was written, but a frame's file was not
};

// What a run saved and what it could not, for the closing summary.
struct SaveReport {
    struct Failure {
        std::string address;  // the resource's or frame's address (the page file for the page)
        std::string reason;   // why it was not saved
    };
    std::size_t savedFiles = 0;     // resources, frame files and the page file
    std::vector<Failure> failures;  // in the order of the stages
    // Documents saved as they came, their text being too long to analyse.
    std::vector<std::string> unchanged;
};

// Saves `document` complete to `pagePath` (which carries its extension) and
// its companion folder, reporting to a progress window of its own. An
// existing page file is replaced: asking first is the caller's part.
// Exceptions of the stages (out of memory, invalid arguments, COM errors)
// reach the caller, with the progress window closed. `report` (may be null)
// gets what was saved and what failed.
SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath,
                             SaveReport* report = nullptr);

// The same, reporting to what `startProgress` makes.
SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath,
                             const SaveProgressStarter& startProgress, SaveReport* report = nullptr);

// The companion folder of a page file: /web/news.htm gives /web/news_files,
// /web/my.page.htm gives /web/my.page_files.
std::string CompanionFolder(const std::string& pagePath);
