/*
 * Takes a snapshot of three settings under kSettingsKey when constructed and writes it back when
 * destroyed, so the object must outlive the save whose changes are to be undone. Restore rereads
 * each setting first and opens the key for writing only when the type or bytes differ from the
 * snapshot.
 */
#include "host/remembered_choices.h"

#include "module/settings.h"
#include "platform/registry/registry.h"

RememberedChoices::RememberedChoices()
    : type_(Read(kFilterIndexSetting)), date_(Read(kAddDateStampSetting)), time_(Read(kAddTimeStampSetting))
{
}

RememberedChoices::~RememberedChoices()
{
    Restore(kFilterIndexSetting, type_);
    Restore(kAddDateStampSetting, date_);
    Restore(kAddTimeStampSetting, time_);
}

std::optional<RememberedChoices::Value> RememberedChoices::Read(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    BYTE bytes[8] = {};
    DWORD type = REG_NONE, size = sizeof bytes;
    const bool found = RegQueryValueEx(key, name, &type, bytes, &size) == ERROR_SUCCESS && size <= sizeof bytes;
    RegCloseKey(key);
    if (!found) return std::nullopt;
    return Value {type, std::string(reinterpret_cast<const char*>(bytes), size)};
}

void RememberedChoices::Restore(const char* name, const std::optional<Value>& value)
{
    if (Read(name) == value) return;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    // A value goes back with the type it was read with; nullopt stands for no value, so one added
    // since is deleted.
    if (value) {
        RegSetValueEx(key, name, static_cast<DWORD>(value->type), reinterpret_cast<const BYTE*>(value->bytes.data()),
                      static_cast<DWORD>(value->bytes.size()));
    } else {
        RegDeleteValue(key, name);
    }
    RegCloseKey(key);
}
