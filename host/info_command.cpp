// pagestower info URL: loads the page as a browser and prints the page-info
// document the frame analyser writes, so a user can see what a save finds.
#include "host/commands.h"

#include "frames/page_analysers.h"
#include "platform/com/com_error.h"
#include "platform/com/text.h"
#include "platform/html/page_loader.h"
#include "platform/html/web_browser.h"
#include "platform/net/url_functions.h"

#include <cstdio>

int RunInfoCommand(const CommandArgs& args)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(stderr, "usage: pagestower info URL\n");
        return 2;
    }
    // Messages name the page without the user's credentials.
    const std::string shownUrl = RemoveUserInfo(args[0]);
    try {
        auto browser = WebBrowser::Create();
        browser->Navigate(args[0]);
        ComPtr<IDispatch> shown;
        browser->get_Document(shown.put());
        auto document = QueryInterfaceAs<IHTMLDocument2>(shown);
        if (!document) {
            std::fprintf(stderr, "pagestower: %s: no document to analyse\n", shownUrl.c_str());
            return 1;
        }
        ZoXMLInfoExtractors::CPageAnalysers analysers;
        analysers.Process(document);
        std::fputs(Narrow(analysers.frame.GetXml()).c_str(), stdout);
        return 0;
    } catch (const html::PageLoadError& error) {
        std::fprintf(stderr, "pagestower: %s\n", error.what());
    } catch (const _com_error& error) {
        std::fprintf(stderr, "pagestower: analysing %s failed: %s\n", shownUrl.c_str(),
                     error.ErrorMessage().c_str());
    }
    return 1;
}
