// pagestower register and pagestower unregister: the module's
// self-registration, as an installer runs it. Registered, its class can be
// created by its ProgID ("ZoPagestow.Pagestow"), which the context-menu
// way (pagestower menu) needs. The keys go to HKEY_CLASSES_ROOT, the file
// HKEY_CLASSES_ROOT.reg in $XDG_CONFIG_HOME/pagestower.
//
// With --browser, the native host of the browser extension is registered
// with the user's Chromium or Firefox too (or both): its manifest goes to
// the browser's folder of the user's manifests, and unregister removes
// exactly that file.
#include "host/commands.h"

#include "host/command_usage.h"
#include "host/native_host_manifests.h"
#include "host/own_module.h"
#include "platform/com/com_error.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using RegistrationFunction = HRESULT (*)();

struct RegistrationArgs {
    bool quiet = false;
    std::vector<Browser> browsers;
};

std::optional<RegistrationArgs> ParseRegistrationArgs(const CommandArgs& args)
{
    RegistrationArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--quiet" || args[i] == "-q") {
            parsed.quiet = true;
        } else if (args[i] == "--browser" && i + 1 < args.size()) {
            const std::string& browser = args[++i];
            if (browser == "chromium" || browser == "all") parsed.browsers.push_back(Browser::Chromium);
            if (browser == "firefox" || browser == "all") parsed.browsers.push_back(Browser::Firefox);
            if (browser != "chromium" && browser != "firefox" && browser != "all") return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

int RunModuleRegistration(const char* command, const char* entryPoint)
{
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
    return 0;
}

// Writes the manifest whole under a temporary name, then puts it in place.
bool WriteManifest(Browser browser, const fs::path& path, std::string& problem)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << NativeHostManifest(browser, NativeHostProgram());
        out.close();
        if (!out) {
            problem = "cannot write " + path.string();
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, path, error);
    if (error) problem = "cannot write " + path.string() + ": " + error.message();
    return !error;
}

// Writes or removes the host's manifest for each browser; the exit status.
int RegisterWithBrowsers(const RegistrationArgs& args, bool add)
{
    int status = 0;
    for (Browser browser : args.browsers) {
        const fs::path path = fs::path(UserManifestFolder(browser)) / NativeHostManifestName();
        std::string problem;
        std::error_code error;
        bool changed = true;
        if (add) WriteManifest(browser, path, problem);
        else changed = fs::remove(path, error);
        if (error) problem = "cannot remove " + path.string() + ": " + error.message();
        if (!problem.empty()) {
            std::fprintf(stderr, "pagestower: %s\n", problem.c_str());
            status = 1;
        } else if (changed && !args.quiet) {
            std::printf("%s %s\n", add ? "registered the browser extension's host in" : "removed", path.c_str());
        }
    }
    return status;
}

int RunRegistration(const CommandArgs& args, bool add)
{
    const char* command = add ? "register" : "unregister";
    const auto parsed = ParseRegistrationArgs(args);
    if (!parsed) {
        PrintUsageLine(stderr, UsageOf(command));
        return 2;
    }
    if (RunModuleRegistration(command, add ? "DllRegisterServer" : "DllUnregisterServer") != 0) return 1;
    if (!parsed->quiet) std::printf("%s %s\n", add ? "registered" : "unregistered", OwnModulePath().c_str());
    return RegisterWithBrowsers(*parsed, add);
}

} // namespace

int RunRegisterCommand(const CommandArgs& args) { return RunRegistration(args, true); }

int RunUnregisterCommand(const CommandArgs& args) { return RunRegistration(args, false); }
