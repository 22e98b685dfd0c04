// The table from content types to file extensions behind
// HKEY_CLASSES_ROOT\MIME\Database\Content Type, and the read-only keys
// the registry serves from it. Private to the registry layer.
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

// What a key below HKEY_CLASSES_ROOT is to the table's view. Paths are
// below the root ("MIME\Database\Content Type\image/png"), letter case
// ignored.
enum class ContentTypeKey {
    kOutside,   // not below the table's key: the root's file holds it
    kContainer, // the table's key itself
    kType,      // a known type's key, with the one value "Extension"
    kMissing,   // below the table's key, but no known type's
};
ContentTypeKey ClassifyContentTypeKey(const std::string& path);

// True for the keys above the table's ("MIME", "MIME\Database"), which
// exist whether or not the root's file has them.
bool IsAboveContentTypeKey(const std::string& path);

// The value "Extension" of a kType key: the type's extension, with its dot
// ("" for a key of another kind).
std::string ExtensionOfContentTypeKey(const std::string& path);

} // namespace registry
