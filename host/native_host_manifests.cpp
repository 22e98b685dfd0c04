/*
 * Works out where a browser looks for the native host's manifest, which program it should name,
 * and what its text is. Folders come from the environment with fallbacks, the program from the
 * running executable's own place, and the text from a template whose placeholders are filled one
 * after another. The functions only return strings; writing the file is left to the caller.
 */
#include "host/native_host_manifests.h"

#include "host/extension_identity.h"
#include "host/json_text.h"
#include "host/native_host_template.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the callers' fallbacks apply to both.
    return value && *value ? value : "";
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    // Without HOME, the user database is asked for the folder.
    if (home.empty())
        if (const passwd* user = getpwuid(getuid())) home = user->pw_dir;
    return home;
}

// `text` as the inside of a JSON string.
std::string JsonEscaped(const std::string& text)
{
    const std::string quoted = JsonText(boost::json::string_view(text));
    // Drops the quotes JsonText puts round the string, keeping the escapes: a"b becomes a\"b.
    return quoted.substr(1, quoted.size() - 2);
}

void Replace(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the placeholder
    // itself is not replaced again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::string NativeHostManifestName() { return std::string(kNativeHostName) + ".json"; }

std::string UserManifestFolder(Browser browser)
{
    if (browser == Browser::Firefox) return HomeFolder() + "/.mozilla/native-messaging-hosts";
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty()) config = HomeFolder() + "/.config";
    return config + "/chromium/NativeMessagingHosts";
}

std::string NativeHostManifest(Browser browser, const std::string& program)
{
    std::string text(kNativeHostManifestTemplate);
    Replace(text, "@PAGESTOWER_NATIVE_HOST_NAME@", kNativeHostName);
    // Only the path is escaped, since a folder name may hold quotes or backslashes; the other
    // values are the program's own constants.
    Replace(text, "@native_host_path@", JsonEscaped(program));
    const bool chromium = browser == Browser::Chromium;
    Replace(text, "@allowed_key@", chromium ? "allowed_origins" : "allowed_extensions");
    Replace(text, "@allowed_caller@", chromium ? kChromiumExtensionOrigin : kFirefoxExtensionId);
    return text;
}

std::string NativeHostProgram()
{
    std::error_code error;
    // The link in /proc gives the real executable, so the folder is right even when the program
    // was started through a symbolic link elsewhere.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / kNativeHostProgram).string();
}
