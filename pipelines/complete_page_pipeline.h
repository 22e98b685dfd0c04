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
//     frame reserver makes an empty file per frame, the page file is
//     created empty.
//  6. "Finalizing...": the page and every frame are written, links
//     rewritten. The progress window closes.
// Cancel takes effect at the next of these reports. Nothing written is
// removed on any way out, also not on cancel or failure.
#pragma once

#include "pipelines/save_progress.h"
#include "platform/com/unknown.h"
#include "platform/html/document_interfaces.h"

#include <string>

// How a run ended. The request flow of the browser module learns nothing of
// it; the command line turns it into its exit status.
enum class SaveOutcome {
    PageWritten,       // the page file holds the saved page
    NoDocument,        // no document was given; nothing was done
    Cancelled,         // the user cancelled; what was saved so far stays
    FolderNotCreated,  // the companion folder could not be created (the user was told)
    NoPageInfo,        // the page-info document could not be built; nothing was saved
    PageNotWritten,    // resources were saved, but the page file could not be written
};

// Saves `document` complete to `pagePath` (which carries its extension) and
// its companion folder, reporting to a progress window of its own. An
// existing page file is replaced: asking first is the caller's part.
// Exceptions of the stages (out of memory, invalid arguments, COM errors)
// reach the caller, with the progress window closed.
SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath);

// The same, reporting to what `startProgress` makes.
SaveOutcome SaveCompletePage(ComPtr<IHTMLDocument2> document, const std::string& pagePath,
                             const SaveProgressStarter& startProgress);

// The companion folder of a page file: /web/news.htm gives /web/news_files,
// /web/my.page.htm gives /web/my.page_files.
std::string CompanionFolder(const std::string& pagePath);
