// pagestower: plays the browser for the module. It loads a page into the
// browser layer and offers the module's entry points as subcommands.
#include "module/version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
        "Usage: pagestower [--help] [--version]\n"
        "\n"
        "Saves a web page to disk: as a complete page (the HTML file and a\n"
        "<name>_files folder with its images, style sheets, scripts, movies\n"
        "and frame documents, links rewritten) or as a single-file web archive.\n"
        "\n"
        "Options:\n"
        "  --help       show this text\n"
        "  --version    show the version\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("pagestower %s\n", PagestowerVersion());
        return 0;
    }
    std::fprintf(stderr, "pagestower: unknown command '%s' (try --help)\n", command.c_str());
    return 2;
}
