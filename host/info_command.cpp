// pagestower info URL: loads the page as a browser and prints the page-info
// document the module's analysers write for it, so a user can see what a
// save finds.
#include "host/commands.h"

#include "host/command_usage.h"
#include "host/exit_status.h"
#include "host/own_module.h"
#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/url_functions.h"

#include <cstdio>
#include <new>

int RunInfoCommand(const CommandArgs& args)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        PrintUsageLine(stderr, UsageOf("info"));
        return 2;
    }
    // Messages name the page without the user's credentials.
    const std::string shownUrl = RemoveUserInfo(args[0]);
    ComPtr<IHTMLDocument2> document;
    try {
        document = html::LoadDocument(args[0]);
    } catch (const html::PageLoadError& error) {
        std::fprintf(stderr, "pagestower: %s\n", error.what());
        return StatusOfLoadFailure(error, args[0]);
    }
    if (!document) {
        std::fprintf(stderr, "pagestower: %s: no document to analyse\n", shownUrl.c_str());
        return 1;
    }
    std::string problem;
    ComPtr<IPagestowHost> module = CreateOwnObject(problem);
    if (!module) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return 1;
    }
    std::wstring xml;
    const HRESULT hr = module->GetPageInfo(document.get(), &xml);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) {
        std::fprintf(stderr, "pagestower: analysing %s failed: %s\n", shownUrl.c_str(), ComErrorMessage(hr).c_str());
        return 1;
    }
    std::fputs(Narrow(xml).c_str(), stdout);
    return 0;
}
