// pagestower register and pagestower unregister: the module's
// self-registration, as an installer runs it. Registered, its class can be
// created by its ProgID ("ZoPagestow.Pagestow"), which the context-menu
// way (pagestower menu) needs. The keys go to HKEY_CLASSES_ROOT, the file
// HKEY_CLASSES_ROOT.reg in $XDG_CONFIG_HOME/pagestower.
#include "host/commands.h"

#include "host/own_module.h"
#include "platform/com/com_error.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace {

using RegistrationFunction = HRESULT (*)();

int RunRegistration(const CommandArgs& args, const char* command, const char* entryPoint, const char* done)
{
    const bool quiet = args.size() == 1 && (args[0] == "--quiet" || args[0] == "-q");
    if (!args.empty() && !quiet) {
        std::fprintf(stderr, "usage: pagestower %s [--quiet]\n", command);
        return 2;
    }
    std::string problem;
    HMODULE module = LoadOwnModule(problem);
    auto run = module ? reinterpret_cast<RegistrationFunction>(GetProcAddress(module, entryPoint)) : nullptr;
    if (!run) {
        std::fprintf(stderr, "pagestower: %s\n", module ? ("the module offers no " + std::string(entryPoint)).c_str()
                                                        : problem.c_str());
        return 1;
    }
    const HRESULT hr = run();
    if (FAILED(hr)) {
        const std::string detail = RegLastErrorDetail();
        std::fprintf(stderr, "pagestower: %s failed: %s%s%s\n", command, ComErrorMessage(hr).c_str(),
                     detail.empty() ? "" : ": ", detail.c_str());
        return 1;
    }
    if (!quiet) std::printf("%s %s\n", done, OwnModulePath().c_str());
    return 0;
}

} // namespace

int RunRegisterCommand(const CommandArgs& args)
{
    return RunRegistration(args, "register", "DllRegisterServer", "registered");
}

int RunUnregisterCommand(const CommandArgs& args)
{
    return RunRegistration(args, "unregister", "DllUnregisterServer", "unregistered");
}
