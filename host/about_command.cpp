// pagestower about: the module's About box, a window on the desktop; on the
// terminal without one (or with --console), printed where there is no
// terminal to show it on.
#include "host/commands.h"

#include "host/command_usage.h"
#include "host/own_module.h"
#include "platform/ui/desktop.h"

#include <cstdio>

int RunAboutCommand(const CommandArgs& args)
{
    const bool console = args.size() == 1 && args[0] == "--console";
    if (!args.empty() && !console) {
        PrintUsageLine(stderr, UsageOf("about"));
        return 2;
    }
    if (!console) UseDesktopWindows();
    std::string problem;
    ComPtr<IPagestowHost> module = CreateOwnObject(problem);
    if (!module) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return 1;
    }
    module->ShowAbout();
    return 0;
}
