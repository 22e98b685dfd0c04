// pagestower: plays the browser for the module. It loads a page into the
// browser layer and offers the module's entry points as subcommands; it
// registers and unregisters the module; it serves the browser extension.
#include "host/command_usage.h"
#include "host/commands.h"
#include "host/extension_identity.h"
#include "pagestower/version.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

// GnuTLS, which the LDAP and RTMP libraries linked by libcurl bring along,
// sets itself up as it loads: 0.9 M instructions, a fourteenth of the
// program's start. Transfers here speak only http and https, through
// OpenSSL, and those two libraries set GnuTLS up themselves when used.
// This is GnuTLS's own way of declining the set-up at load (its
// GNUTLS_SKIP_GLOBAL_INIT), written out so that building needs none of
// its headers.
extern "C" int _gnutls_global_init_skip(void);
extern "C" int _gnutls_global_init_skip(void) { return 1; }

namespace {

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
};

// Their usage texts are in host/command_usage.cpp.
const Command kCommands[] = {
    {"info", RunInfoCommand},
    {"save", RunSaveCommand},
    {"menu", RunMenuCommand},
    {"register", RunRegisterCommand},
    {"unregister", RunUnregisterCommand},
    {"native-host", RunNativeHostCommand},
    {"about", RunAboutCommand},
    {"help", RunHelpCommand},
};

const Command* FindCommand(std::string_view name)
{
    for (const auto& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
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

// Ends the process once a command is done, without the libraries' teardown:
// freeing their caches, tables and pools one by one costs about 2 ms a save,
// and the kernel takes them back whole. Output is flushed and the
// quick-exit hooks run (the terminal is restored). The sanitizer build ends
// normally, so that its leak check runs.
[[noreturn]] void EndProcess(int status)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    std::exit(status);
#else
    std::quick_exit(status);
#endif
}

int RunCommand(const Command& command, const CommandArgs& args)
{
    const CommandUsage* usage = FindCommandUsage(command.name);
    if (usage && AsksForHelp(*usage, args)) {
        PrintCommandHelp(stdout, *usage);
        return 0;
    }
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
    // Started by a browser through the link of that name, with the
    // caller's identity as the only arguments.
    if (std::strcmp(basename(argv[0]), kNativeHostProgram) == 0)
        EndProcess(RunCommand(*FindCommand("native-host"), CommandArgs(argv + 1, argv + argc)));
    if (argc < 2) {
        PrintProgramUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        PrintProgramUsage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("pagestower %s\n", PAGESTOWER_VERSION);
        return 0;
    }
    if (const Command* command = FindCommand(name)) EndProcess(RunCommand(*command, CommandArgs(argv + 2, argv + argc)));
    std::fprintf(stderr, "pagestower: unknown command '%s' (try pagestower help)\n", name.c_str());
    return 2;
}
