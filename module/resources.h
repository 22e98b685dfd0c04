// What the module keeps as resources and the system's code reads.
#pragma once

// String 101: the key of the module's settings under HKEY_CURRENT_USER.
inline constexpr char kSettingsKeyName[] = "Software\\Tarvolen\\Plugins\\Internet Explorer\\Pagestower";
