// pagestower info URL: loads the page as a browser and prints the page-info
// document the module's analysers write for it, so a user can see what a
// save finds.
#include "host/commands.h"

#include "host/command_usage.h"
#include "host/exit_status.h"
#include "host/own_module.h"
#include "host/page_engine.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/url_functions.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Prints the problem first if there is one; an empty problem, as when no URL was given, leaves
// only the usage line. The 2 it returns becomes the command's exit status.
int Usage(const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "pagestower info: %s\n", problem.c_str());
    PrintUsageLine(stderr, UsageOf("info"));
    return 2;
}

// Empties the list after printing, because RunInfoCommand calls it on the same list before and
// after the load: without that, the first notes would be printed twice.
void Tell(std::vector<std::string>& notes)
{
    for (const std::string& note : notes) std::fprintf(stderr, "pagestower: %s\n", note.c_str());
    notes.clear();
}

} // namespace

int RunInfoCommand(const CommandArgs& args)
{
    std::string url, problem;
    PageEngineArgs engine;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (TakePageEngineArg(args, i, engine, problem)) {
            // A problem set along with a true result means the argument belongs to the page engine
            // but cannot be used.
            if (!problem.empty()) return Usage(problem);
        } else if (!args[i].empty() && args[i][0] != '-' && url.empty()) {
            // Only the first argument that is neither empty nor starts with '-' gets here. A
            // second address, an empty argument or an option the page engine does not take ends in
            // the usage error below.
            url = args[i];
        } else {
            return Usage("unexpected argument '" + args[i] + "'");
        }
    }
    if (url.empty()) return Usage("");
    // Messages name the page without the user's credentials.
    const std::string shownUrl = RemoveUserInfo(url);
    html::LoadOptions options;
    std::vector<std::string> notes;
    if (!MakeLoadOptions(engine, 0, options, notes, problem)) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return 1;
    }
    Tell(notes);
    ComPtr<IHTMLDocument2> document;
    try {
        document = html::LoadDocument(url, options);
    } catch (const html::PageLoadError& error) {
        std::fprintf(stderr, "pagestower: %s\n", error.what());
        return StatusOfLoadFailure(error, args[0]);
    }
    Tell(notes);
    // A load can end without an exception and still give no document, so this is checked apart
    // from the failures caught above.
    if (!document) {
        std::fprintf(stderr, "pagestower: %s: no document to analyse\n", shownUrl.c_str());
        return 1;
    }
    ComPtr<IPagestowHost> module = CreateOwnObject(problem);
    if (!module) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return 1;
    }
    std::wstring xml;
    const HRESULT hr = module->GetPageInfo(document.get(), &xml);
    // Lack of memory leaves as an exception, so that RunCommand in main.cpp reports it as such and
    // not as a failed analysis.
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) {
        std::fprintf(stderr, "pagestower: analysing %s failed: %s\n", shownUrl.c_str(), ComErrorMessage(hr).c_str());
        return 1;
    }
    std::fputs(Narrow(xml).c_str(), stdout);
    return 0;
}
