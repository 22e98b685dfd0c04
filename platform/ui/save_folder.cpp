/*
 * Keeps the folder of the last save as one string value under the current user's registry key.
 * Storing cuts the file name off a path; reading hands the folder back only while it is still a
 * directory, and a failure at either end is silent.
 */
#include "platform/ui/save_folder.h"

#include "platform/registry/registry.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace ui_detail {

namespace {

// As the system's dialogs keep their state apart from any program's.
constexpr char kDialogSettingsKey[] = "Software\\Common Dialogs\\Save As";
constexpr char kLastFolderValue[] = "LastFolder";

} // namespace

std::string RememberedSaveFolder()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kDialogSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return "";
    DWORD type = 0, size = 0;
    std::string folder;
    // This first query fetches only type and size. The size counts the closing null written below,
    // so "/tmp" gives 5 and an empty text gives 1.
    if (RegQueryValueEx(key, kLastFolderValue, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 1) {
        std::vector<BYTE> data(size);
        if (RegQueryValueEx(key, kLastFolderValue, nullptr, data.data(), &size) == ERROR_SUCCESS && size > 0)
            folder.assign(reinterpret_cast<const char*>(data.data()), size - 1);
    }
    RegCloseKey(key);
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : "";
}

void RememberSaveFolder(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A remembered folder that has since vanished reads as empty, so saving there again writes it
    // anew.
    if (folder.empty() || folder == RememberedSaveFolder()) return;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kDialogSettingsKey, KEY_READ | KEY_WRITE, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueEx(key, kLastFolderValue, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                  static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
}

} // namespace ui_detail
