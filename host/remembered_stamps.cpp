/*
 * Keeps the byte of each of two settings from construction to destruction, then puts it back. A
 * setting whose byte is unchanged is not written, and one that had none is deleted.
 */
#include "host/remembered_stamps.h"

#include "module/settings.h"
#include "platform/registry/registry.h"

namespace {

std::optional<std::uint8_t> Read(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    BYTE value = 0;
    DWORD size = 1;
    const bool found = RegQueryValueEx(key, name, nullptr, &value, &size) == ERROR_SUCCESS && size == 1;
    RegCloseKey(key);
    return found ? std::optional<std::uint8_t>(value) : std::nullopt;
}

void Restore(const char* name, std::optional<std::uint8_t> value)
{
    // Two nullopts compare equal, so a setting absent both before and now is left alone, as is a
    // byte of 1 that is still 1.
    if (Read(name) == value) return;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    if (value) {
        const BYTE byte = *value;
        RegSetValueEx(key, name, REG_BINARY, &byte, 1);
    } else {
        RegDeleteValue(key, name);
    }
    RegCloseKey(key);
}

} // namespace

RememberedStamps::RememberedStamps() : date_(Read(kAddDateStampSetting)), time_(Read(kAddTimeStampSetting)) {}

RememberedStamps::~RememberedStamps()
{
    Restore(kAddDateStampSetting, date_);
    Restore(kAddTimeStampSetting, time_);
}
