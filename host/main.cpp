// pagestower: plays the browser for the module. It loads a page into the
// browser layer and offers the module's entry points as subcommands; it
// registers and unregisters the module.
#include "host/commands.h"
#include "pagestower/version.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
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
                             "                     asking where and how in the save dialog (the way\n"
                             "                     of the browser's toolbar button)\n"
                             "                     [--type htm|mht] [--[no-]date-stamp] [--[no-]time-stamp]\n"
                             "                     [--overwrite] [--quiet] [--timeout SECONDS]\n"
                             "                     [--transfer-timeout SECONDS] [--max-text-size MB]"},
    {"menu", RunMenuCommand, "menu URL [-o FILE] the same, the way of the browser's context menu\n"
                             "                     (the module must be registered), with save's options"},
    {"register", RunRegisterCommand, "register           register the module, so that its class is found by\n"
                                     "                     its ProgID"},
    {"unregister", RunUnregisterCommand, "unregister         remove the module's registration"},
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

// The environment a run needs before anything else.
void PrepareProcess()
{
    // The user's locale, for the conversions of text that follow it; dates
    // and numbers keep the C forms (the file-name stamps use English month
    // names, saved files use "." in numbers).
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_TIME, "C");
    std::setlocale(LC_NUMERIC, "C");
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // like any other write error, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

int RunCommand(const Command& command, const CommandArgs& args)
{
    int status = 1;
    try {
        status = command.run(args);
    } catch (const std::exception& error) {
        if (!IsOutOfMemory(error)) throw;
        // Every file a run writes is put in place only when complete, so
        // nothing half-written is left behind.
        std::fprintf(stderr, "pagestower: out of memory; stopped\n");
    }
    // The module is unloaded when it says it can be.
    CoUninitialize();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    PrepareProcess();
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
        std::printf("pagestower %s\n", PAGESTOWER_VERSION);
        return 0;
    }
    for (const auto& command : kCommands)
        if (name == command.name) return RunCommand(command, CommandArgs(argv + 2, argv + argc));
    std::fprintf(stderr, "pagestower: unknown command '%s' (try --help)\n", name.c_str());
    return 2;
}
