/*
 * Reads a text setting in two queries, the first for type and size, the second for the bytes. A
 * failure gives "", just as a stored empty text does.
 */
#include "module/settings.h"

#include "platform/registry/registry.h"

#include <vector>

std::string ReadSettingText(const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::string text;
    if (RegQueryValueEx(key, name, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<BYTE> data(size);
        // The second query may change size, so the copy takes its length from there.
        if (size > 0 && RegQueryValueEx(key, name, &type, data.data(), &size) == ERROR_SUCCESS)
            text.assign(data.begin(), data.begin() + size);
    }
    RegCloseKey(key);
    // REG_SZ data carries its terminating NUL.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}
