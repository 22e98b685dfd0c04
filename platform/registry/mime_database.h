// The table from content types to file extensions behind
// HKEY_CLASSES_ROOT\MIME\Database\Content Type. Private to the registry
// layer; read-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace registry {

// The extension, with its dot, registered for a content type ("image/jpeg"
// gives ".jpg"), letter case of the type ignored. The built-in table of
// conventional extensions answers first; other types take the first
// extension /etc/mime.types lists for them. Empty when the type is unknown.
// The system table is read once per process.
std::optional<std::string> ExtensionForContentType(std::string_view type);

} // namespace registry
