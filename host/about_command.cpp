// pagestower about: the module's About box; printed where there is no
// terminal to show it on.
#include "host/commands.h"

#include "ui/about_box.h"

#include <cstdio>

int RunAboutCommand(const CommandArgs& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: pagestower about\n");
        return 2;
    }
    ShowAboutBox();
    return 0;
}
