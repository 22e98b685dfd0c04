// pagestower about: the module's About box; printed where there is no
// terminal to show it on.
#include "host/commands.h"

#include "host/own_module.h"

#include <cstdio>

int RunAboutCommand(const CommandArgs& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: pagestower about\n");
        return 2;
    }
    std::string problem;
    ComPtr<IPagestowHost> module = CreateOwnObject(problem);
    if (!module) {
        std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
        return 1;
    }
    module->ShowAbout();
    return 0;
}
