/*
 * Keeps one help folder for the whole process and opens topic pages from it. OpenHelpTopic reads
 * the folder under the lock and passes it to LaunchHelp by reference to a copy, so the lock is not
 * held while a message box is up.
 */
#include "ui/help_launcher.h"

#include "module/module_path.h"
#include "platform/shell/process.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

struct HelpPath {
    std::mutex lock;
    // Empty until a path is set or first asked for.
    std::optional<std::string> path;
};

HelpPath& Shared()
{
    // A plain static: the module is unloaded while the host runs, and a
    // pointer left behind then would be a leak.
    static HelpPath shared;
    return shared;
}

} // namespace

void SetHelpFilePath(const std::string& path)
{
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    shared.path = path;
}

std::string HelpFilePath()
{
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    // The first reader stores the default; a later SetHelpFilePath still replaces it.
    if (!shared.path) shared.path = ModuleHelpFilePath();
    return *shared.path;
}

void LaunchHelp(const std::string& helpFilePath, const std::string& topic)
{
    const std::string page = helpFilePath + "/" + topic;
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as missing, as
    // does a folder.
    if (!std::filesystem::is_regular_file(page, error)) {
        const std::string text = "The help is not installed: " + page + " is missing";
        MessageBoxA(GetActiveWindow(), text.c_str(), "Pagestower", MB_ICONWARNING);
        return;
    }
    if (shell::ShellOpen(page)) return;
    const std::string text = "The help topic is " + page;
    MessageBoxA(GetActiveWindow(), text.c_str(), "Pagestower", MB_ICONINFORMATION);
}

LRESULT OpenHelpTopic()
{
    LaunchHelp(HelpFilePath(), kSavedTopic);
    return 0;
}
