// pagestower: plays the browser for the module. It loads a page into the
// browser layer and offers the module's entry points as subcommands.
#include "host/commands.h"
#include "module/version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
    const char* summary;
};

// One line per subcommand.
const Command kCommands[] = {
    {"info", RunInfoCommand, "info URL           print what a save of the page will find"},
    {"save", RunSaveCommand, "save URL [-o FILE] save the page, complete or as a .mht web archive,\n"
                             "                     asking where and how in the save dialog\n"
                             "                     [--type htm|mht] [--[no-]date-stamp] [--[no-]time-stamp]\n"
                             "                     [--overwrite] [--quiet]"},
    {"about", RunAboutCommand, "about              show the product's name, version and maker"},
};

void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
        "Usage: pagestower COMMAND [ARGS]\n"
        "       pagestower --help | --version\n"
        "\n"
        "Saves a web page to disk: as a complete page (the HTML file and a\n"
        "<name>_files folder with its images, style sheets, scripts, movies\n"
        "and frame documents, links rewritten) or as a single-file web archive.\n"
        "\n"
        "Commands:\n");
    for (const auto& command : kCommands) std::fprintf(out, "  %s\n", command.summary);
    std::fprintf(out,
        "\n"
        "Options:\n"
        "  --help             show this text\n"
        "  --version          show the version\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("pagestower %s\n", PagestowerVersion());
        return 0;
    }
    for (const auto& command : kCommands)
        if (name == command.name) return command.run(CommandArgs(argv + 2, argv + argc));
    std::fprintf(stderr, "pagestower: unknown command '%s' (try --help)\n", name.c_str());
    return 2;
}
