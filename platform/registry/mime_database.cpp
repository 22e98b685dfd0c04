/*
 * Answers content type lookups and presents the results as registry keys. ExtensionForContentType
 * consults a fixed table, then one loaded from /etc/mime.types, and the key functions rely on it
 * to decide whether a type exists. Paths are folded before they are compared, so kContentTypeKey
 * has to stay lower case. Both tables are local statics, built on first use and only read
 * afterwards.
 */
#include "platform/registry/mime_database.h"

#include "platform/base/text.h"
#include "platform/registry/reg_file.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace registry {
namespace {

// The table's key below HKEY_CLASSES_ROOT, folded.
const std::string kContentTypeKey = "mime\\database\\content type";

// The extensions users and browsers expect for the common types; the system
// table often lists a longer or rarer one first (jpeg before jpg) or lacks
// the type altogether.
const std::map<std::string, std::string>& ConventionalExtensions()
{
    // Keys must be lower case because lookups use the folded type: an entry spelled "image/PNG"
    // would never be found.
    static const std::map<std::string, std::string> table = {
        {"application/javascript", ".js"},
        {"application/json", ".json"},
        {"application/pdf", ".pdf"},
        {"application/vnd.rn-realmedia", ".rm"},
        {"application/x-javascript", ".js"},
        {"application/x-shockwave-flash", ".swf"},
        {"application/xml", ".xml"},
        {"application/zip", ".zip"},
        {"audio/mpeg", ".mp3"},
        {"audio/ogg", ".ogg"},
        {"audio/wav", ".wav"},
        {"audio/x-ms-wma", ".wma"},
        {"audio/x-pn-realaudio", ".ram"},
        {"audio/x-wav", ".wav"},
        {"font/woff", ".woff"},
        {"font/woff2", ".woff2"},
        {"image/avif", ".avif"},
        {"image/bmp", ".bmp"},
        {"image/gif", ".gif"},
        {"image/jpeg", ".jpg"},
        {"image/pjpeg", ".jpg"},
        {"image/png", ".png"},
        {"image/svg+xml", ".svg"},
        {"image/tiff", ".tif"},
        {"image/vnd.microsoft.icon", ".ico"},
        {"image/webp", ".webp"},
        {"image/x-icon", ".ico"},
        {"image/x-ms-bmp", ".bmp"},
        {"image/x-png", ".png"},
        {"text/css", ".css"},
        {"text/html", ".htm"},
        {"text/javascript", ".js"},
        {"text/plain", ".txt"},
        {"text/xml", ".xml"},
        {"video/mp4", ".mp4"},
        {"video/mpeg", ".mpg"},
        {"video/quicktime", ".mov"},
        {"video/webm", ".webm"},
        {"video/x-flv", ".flv"},
        {"video/x-ms-asf", ".asf"},
        {"video/x-ms-wmv", ".wmv"},
        {"video/x-msvideo", ".avi"},
    };
    return table;
}

// /etc/mime.types: "type ext1 ext2..." per line, "#" starting a comment.
std::map<std::string, std::string> ReadSystemTable()
{
    std::map<std::string, std::string> table;
    // A file that cannot be opened makes the first getline fail, which leaves the table empty.
    std::ifstream file("/etc/mime.types");
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string type;
        std::string extension;
        // Lines without both a type and an extension are skipped. try_emplace lets the first line
        // for a type win, and "image/jpeg jpeg jpg" stores ".jpeg".
        if (words >> type >> extension) table.try_emplace(AsciiLower(type), "." + extension);
    }
    return table;
}

const std::map<std::string, std::string>& SystemTable()
{
    // A local static is initialised once even when threads arrive together; later edits to the
    // file go unseen by this process.
    static const std::map<std::string, std::string> table = ReadSystemTable();
    return table;
}

} // namespace

std::optional<std::string> ExtensionForContentType(std::string_view type)
{
    const std::string folded = AsciiLower(type);
    if (folded.empty()) return std::nullopt;
    if (auto it = ConventionalExtensions().find(folded); it != ConventionalExtensions().end())
        return it->second;
    if (auto it = SystemTable().find(folded); it != SystemTable().end()) return it->second;
    return std::nullopt;
}

ContentTypeKey ClassifyContentTypeKey(const std::string& path)
{
    const std::string folded = Fold(path);
    if (folded == kContentTypeKey) return ContentTypeKey::kContainer;
    // The trailing backslash is part of the comparison, so a sibling such as
    // "MIME\Database\Content Types" is kOutside, not a child.
    if (folded.compare(0, kContentTypeKey.size() + 1, kContentTypeKey + "\\") != 0)
        return ContentTypeKey::kOutside;
    const std::string type = path.substr(kContentTypeKey.size() + 1);
    // A backslash in the rest means a deeper key, such as "image/png\x". Types have no subkeys, so
    // that is kMissing even though image/png is known.
    if (type.find('\\') == std::string::npos && ExtensionForContentType(type))
        return ContentTypeKey::kType;
    return ContentTypeKey::kMissing;
}

bool IsAboveContentTypeKey(const std::string& path)
{
    const std::string folded = Fold(path);
    return folded == "mime" || folded == "mime\\database";
}

std::string ExtensionOfContentTypeKey(const std::string& path)
{
    if (ClassifyContentTypeKey(path) != ContentTypeKey::kType) return "";
    // kType was given because this same lookup succeeded, so the optional holds a value.
    return *ExtensionForContentType(path.substr(kContentTypeKey.size() + 1));
}

} // namespace registry
