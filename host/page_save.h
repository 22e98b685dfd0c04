// One page's save, the way the browser's entry points start one: the page
// is loaded into the browser layer, the module's save request runs with the
// command line's answers for its dialog, and its outcome is told, as lines
// on the terminal, an exit status (exit_status.h) and a report line
// (page_report.h).
//
// save (the toolbar button): the browser command object is made from the
// program's own module as the button's command target, gets the browser's
// site, is asked whether the button is enabled and is sent the command; no
// registration is needed. menu (the context-menu script): the object is
// made by its ProgID, "ZoPagestow.Pagestow", which needs the module
// registered (pagestower register), and Save2 is called late-bound with the
// page's document. The module's save request tells the browser nothing; the
// object's outcome (IPagestowHost) tells this save.
#pragma once

#include "browser/pagestow_host.h"
#include "host/handed_page.h"
#include "host/page_report.h"
#include "host/save_feedback.h"
#include "host/save_options.h"
#include "platform/html/web_browser.h"
#include "platform/ui/console.h"

#include <chrono>
#include <memory>
#include <string>

class PageSave {
public:
    // The save of `address` as `args` tells it (args.urls is not looked at).
    // With `handed`, the page is the one the user's browser handed over, not
    // loaded from its address. With -P it answers the dialog for its own
    // sake; the caller keeps the dialog's remembered choices
    // (remembered_choices.h).
    PageSave(const SaveArgs& args, std::string address, HandedPage* handed = nullptr);

    // Saves and returns the exit status; a failure's reason has been
    // printed (one line) and is in the report.
    int Run();
    const PageReport& Report() const { return report_; }

private:
    using Clock = std::chrono::steady_clock;

    // Prints the one line a failure gives and keeps it for the report.
    int Fail(int status, const std::string& reason);
    // A failure whose message has been shown already.
    int Failed(int status, const std::string& reason);

    int Save();
    void Load(WebBrowser& browser, const html::LoadOptions& options);
    bool ReadyToSave(int& status);
    bool AlreadySaved();
    int SaveShownPage(const ComPtr<WebBrowser>& browser, const ComPtr<IHTMLDocument2>& document);
    int Report(const SaveRequestOutcome& outcome);
    // Why the dialog gave no file although nobody cancelled it;
    // `archiveUnavailable` says why the archive type was not offered, when
    // it was not.
    int ReportNoFile(const FileDialogEnd& end, const std::string& archiveUnavailable);
    int ReportComplete(const SaveRequestOutcome& outcome);
    int ReportArchive(const SaveRequestOutcome& outcome);
    // An archive or a copy: one file written at `path`.
    int SavedOneFile(const std::string& path);
    int NoDocument();
    // "save cancelled" + `after`, or why the time bound ended the save,
    // with its status.
    int Stopped(const std::string& after);

    const SaveArgs& args_;
    std::string address_;  // as given, credentials and all
    HandedPage* handed_;
    Clock::time_point started_;
    PageReport report_;
    std::shared_ptr<RunTimeBound> timeBound_;
    std::string claimed_;  // the name taken in -P's folder
};
