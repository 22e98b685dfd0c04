/*
 * Turns the user's engine and script choices into the options for one page load. TakePageEngineArg
 * fills a PageEngineArgs from the arguments; MakeLoadOptions then settles the engine by falling
 * from one source to the next and checks that the result can run. Both return a bool and put the
 * user's message in `problem`, but an option taken with a bad value still returns true, so
 * `problem` has to be looked at as well.
 */
#include "host/page_engine.h"

#include "platform/html/live_page_loader.h"
#include "platform/registry/registry.h"

#include <cstdlib>

namespace {

// The module's settings key (module/settings.cpp), where the user keeps
// every setting of the program; the browser's choice of engine is one.
constexpr char kSettingsKey[] = "Software\\Tarvolen\\Plugins\\Internet Explorer\\Pagestower";
constexpr char kEngineSetting[] = "Engine";
constexpr char kEngineVariable[] = "PAGESTOWER_ENGINE";

std::optional<html::Engine> EngineNamed(const std::string& name)
{
    if (name == "chromium") return html::Engine::Chromium;
    if (name == "builtin") return html::Engine::Builtin;
    return std::nullopt;
}

std::string EngineSetting()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // The query is offered 63 of the 64 zeroed bytes, so the text ends in a zero even when the
    // stored value lacks one.
    char data[64] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof data - 1;
    const bool read = RegQueryValueEx(key, kEngineSetting, &type, reinterpret_cast<BYTE*>(data), &size) ==
                          ERROR_SUCCESS && type == REG_SZ;
    RegCloseKey(key);
    return read ? std::string(data) : std::string();
}

} // namespace

bool TakePageEngineArg(const std::vector<std::string>& args, std::size_t& i, PageEngineArgs& parsed,
                       std::string& problem)
{
    const std::string& arg = args[i];
    if (arg == "--scripts" || arg == "--no-scripts") {
        parsed.scripts = arg == "--scripts";
        return true;
    }
    if (arg != "--engine" || i + 1 >= args.size()) return false;
    parsed.engine = EngineNamed(args[++i]);
    if (!parsed.engine) problem = "unknown engine '" + args[i] + "' (chromium or builtin)";
    return true;
}

bool MakeLoadOptions(const PageEngineArgs& args, long timeoutSeconds, html::LoadOptions& options,
                     std::vector<std::string>& notes, std::string& problem)
{
    std::optional<html::Engine> engine = args.engine;
    std::string from = "--engine";
    // An empty variable counts as unset. A misspelt one stops the run, while a misspelt setting
    // below yields no engine and falls through to the default.
    if (const char* variable = std::getenv(kEngineVariable); !engine && variable && *variable) {
        engine = EngineNamed(variable);
        from = kEngineVariable;
        if (!engine) {
            problem = std::string("unknown engine '") + variable + "' in " + kEngineVariable + " (chromium or builtin)";
            return false;
        }
    }
    if (!engine) {
        engine = EngineNamed(EngineSetting());
        from = std::string("the setting ") + kEngineSetting;
    }
    const bool chromiumThere = !html::ChromiumProgram().empty();
    // An empty `engine` compares unequal to Chromium, so only an explicit choice fails here; the
    // default falls back to the built-in engine further down.
    if (engine == html::Engine::Chromium && !chromiumThere) {
        problem = "Chromium is not installed (" + from +
                  " asks for it): install the chromium package, set PAGESTOWER_CHROMIUM to its path, "
                  "or give --engine builtin";
        return false;
    }
    if (!engine) {
        engine = chromiumThere ? html::Engine::Chromium : html::Engine::Builtin;
        if (!chromiumThere) notes.push_back("Chromium is not installed; the built-in engine loads the page, and runs none of its scripts");
    }
    options.engine = *engine;
    options.scripts = args.scripts.value_or(options.engine == html::Engine::Builtin);
    // Half the run for the page to settle, the rest for the save.
    if (timeoutSeconds > 0) options.settleLimit = std::chrono::milliseconds(timeoutSeconds * 500);
    // The callback keeps a reference to `notes`, so the caller's vector must live for as long as
    // the options, or a copy of them, may call it.
    options.notice = [&notes](const std::string& line) { notes.push_back(line); };
    return true;
}
