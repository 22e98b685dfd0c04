// The module's settings: values under one per-user key of the registry.
#pragma once

#include <string>

// The key below HKEY_CURRENT_USER that holds every setting of the module.
inline constexpr char kSettingsKey[] = "Software\\Tarvolen\\Plugins\\Internet Explorer\\Pagestower";

// The text value `name` of the settings key (REG_SZ); "" when it is
// missing, of another type, or the key cannot be read.
std::string ReadSettingText(const std::string& name);

// The credentials the web archive gives to the page's own server when it
// asks for them: a user name (as "domain\user" where the server wants a
// domain) and a password. Empty by default; never shown or logged.
constexpr char kArchiveUserNameSetting[] = "ArchiveUserName";
constexpr char kArchivePasswordSetting[] = "ArchivePassword";

// The file type last chosen in the save dialog (REG_DWORD, one-based: 1 a
// complete page, 2 a web archive).
constexpr char kFilterIndexSetting[] = "FilterIndex";

// The save dialog's check boxes, remembered from one save to the next:
// REG_BINARY, one byte, 1 when checked.
constexpr char kAddDateStampSetting[] = "AddDateStamp";
constexpr char kAddTimeStampSetting[] = "AddTimeStamp";
