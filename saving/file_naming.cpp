#include "saving/file_naming.h"

#include "platform/net/percent_coding.h"
#include "platform/net/url_cracker.h"
#include "platform/net/url_functions.h"
#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"
#include "saving/fetch.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The last component of an address's path: the text after the last "\",
// "/" or ":" that is followed by something other than "\" or "/". A
// trailing separator stays with the component.
std::string LastUrlComponent(const std::string& path)
{
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if ((c == '\\' || c == '/' || c == ':') && i + 1 < path.size() && path[i + 1] != '\\' &&
            path[i + 1] != '/')
            return path.substr(i + 1);
    }
    return path;
}

// The path of `url` with its escapes decoded. The address is decoded
// before it is split, so that an escaped "?" or "#" ends the path there; one
// whose decoded text holds a NUL, which no split takes, has its path
// decoded after the split. "" for an address that cannot be cracked (a "%"
// without its two digits among them).
std::string DecodedUrlPath(const std::string& url)
{
    net::CUrl cracked;
    if (cracked.CrackUrl(url, net::CUrl::kDecode)) return cracked.GetUrlPath();
    std::string decoded;
    if (!net::PercentDecode(url, decoded) || decoded.find('\0') == std::string::npos || !cracked.CrackUrl(url))
        return {};
    return net::PercentDecodeLenient(cracked.GetUrlPath());
}

bool OnlyDots(const std::string& name)
{
    return name.find_first_not_of('.') == std::string::npos; // also true for ""
}

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// `base` shortened so that base + suffix fits in a name; the suffix (an
// extension, a number and an extension) is kept whole when it leaves room
// for part of the base, otherwise the whole name is cut.
std::string FitName(const std::string& base, const std::string& suffix)
{
    const std::size_t limit = shell::MaxNameLength();
    if (base.size() + suffix.size() <= limit) return base + suffix;
    if (suffix.size() + 1 <= limit / 2) return CutUtf8(base, limit - suffix.size()) + suffix;
    return CutUtf8(base + suffix, limit);
}

} // namespace

namespace {

// The length of the UTF-8 sequence at `at` when it is a character that
// makes a name lie about itself on screen: a C1 control (U+0080..U+009F) or
// a bidirectional formatting character (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069), which can show "gif.exe" as "exe.gif".
// 0 for anything else.
std::size_t HiddenCharacterLength(const std::string& name, std::size_t at)
{
    auto byte = [&](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    const unsigned lead = byte(at), second = byte(at + 1), third = byte(at + 2);
    if (lead == 0xC2 && second >= 0x80 && second <= 0x9F) return 2;
    if (lead == 0xD8 && second == 0x9C) return 2;
    if (lead == 0xE2 && second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
        return 3;
    if (lead == 0xE2 && second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
}

} // namespace

std::string MakeValidFileName(const std::string& name, bool replaceDots)
{
    // UTF-8 continuation bytes are never ASCII, so a byte scan replaces
    // whole characters only.
    std::string valid;
    valid.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (const std::size_t hidden = HiddenCharacterLength(name, i)) {
            valid += '_';
            i += hidden - 1;
            continue;
        }
        switch (c) {
        case ':': case '*': c = ' '; break;
        case '\\': case '?': case '"': case '>': case '<': case '|': c = '_'; break;
        case '/': c = '-'; break;
        case '.': if (replaceDots) c = '_'; break;
        default:
            // Control characters (line breaks, escapes, DEL) break listings
            // and scripts that read names.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
            break;
        }
        valid += c;
    }
    return valid;
}

void MakeLocalPathFromUrl(const std::string& url, const std::string& folder, std::string& path,
                          const std::string& extension)
{
    std::string urlPath = DecodedUrlPath(url);
    // A local file is named as it is read: s.css?v=2 is s.css.
    if (SchemeOf(url) == "file") urlPath = LocalFileOfUrlPath(urlPath);
    std::string name = net::EscapeNonUtf8(LastUrlComponent(urlPath));
    name = MakeValidFileName(name, false);
    // "", "." and ".." would name the folder or its parent.
    if (OnlyDots(name)) name = "unnamed";
    if (!extension.empty()) {
        name.erase(shell::PathFindExtension(name));
        name += extension;
    }
    const std::size_t dot = shell::PathFindExtension(name);
    name = FitName(name.substr(0, dot), name.substr(dot));
    if (OnlyDots(name)) name = "unnamed" + extension;

    path = folder.empty() ? name : folder + (folder.back() == '/' ? "" : "/") + name;
}

namespace {

// The numbered names handed out so far, per folder, base and extension
// (compared byte for byte, as the file system compares names): the number
// last given, all below it found taken. A page of a thousand images named
// "image.php" then costs one look at the disk per image, not a walk over
// every number taken before it. The record is a hint the disk confirms:
// when the last name given is gone again (a failed fetch removed its file,
// the folder was emptied), the walk starts over from 1, so each name is
// still the first free one.
class NumberedNames {
public:
    int Last(const std::string& key)
    {
        std::lock_guard guard(lock_);
        const auto found = last_.find(key);
        return found == last_.end() ? 0 : found->second;
    }
    void Given(const std::string& key, int number)
    {
        std::lock_guard guard(lock_);
        // Bounded: a process that saves page after page forgets old folders.
        if (last_.size() > 65536) last_.clear();
        last_[key] = number;
    }

private:
    std::mutex lock_;
    std::unordered_map<std::string, int> last_;
};

NumberedNames& Numbers()
{
    static NumberedNames numbers;
    return numbers;
}

} // namespace

bool MakeUniquePath(std::string& path) { return MakeUniquePath(path, shell::PathFileExists); }

bool MakeUniquePath(std::string& path, const NameTaken& taken)
{
    if (path.size() > shell::MaxPathLength()) return false;
    if (!taken(path)) return true;

    std::string folder = path;
    const bool hasFolder = path.find('/') != std::string::npos;
    if (hasFolder) shell::PathRemoveFileSpec(folder);
    std::string base = path;
    shell::PathStripPath(base);
    const std::string extension = base.substr(shell::PathFindExtension(base));
    shell::PathRemoveExtension(base);

    auto candidateFor = [&](int n) {
        const std::string name = FitName(base, std::to_string(n) + extension);
        return !hasFolder ? name : folder + (folder.back() == '/' ? "" : "/") + name;
    };
    const std::string key = (hasFolder ? folder : std::string()) + '\0' + base + '\0' + extension;
    int last = Numbers().Last(key);
    if (last > 0 && !taken(candidateFor(last))) last = 0;
    for (int n = last + 1; n <= 9999; ++n) {
        std::string candidate = candidateFor(n);
        if (candidate.size() > shell::MaxPathLength()) return false;
        if (!taken(candidate)) {
            Numbers().Given(key, n);
            path = std::move(candidate);
            return true;
        }
    }
    return false;
}

NamesInFolder::NamesInFolder(const std::string& folder)
    : prefix_(folder.empty() || folder.back() == '/' ? folder : folder + "/")
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names_.insert(entry->path().filename().string());
}

bool NamesInFolder::InFolder(const std::string& path) const
{
    return path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0 &&
           path.find('/', prefix_.size()) == std::string::npos;
}

bool NamesInFolder::Taken(const std::string& path) const
{
    if (InFolder(path)) return names_.count(path.substr(prefix_.size())) != 0;
    return elsewhere_.count(path) != 0 || shell::PathFileExists(path);
}

void NamesInFolder::Give(const std::string& path)
{
    if (InFolder(path)) names_.insert(path.substr(prefix_.size()));
    else elsewhere_.insert(path);
}

bool MakeSavePath(const std::string& url, const std::string& folder, std::string& path,
                  const std::string& extension)
{
    return MakeSavePath(url, folder, path, extension, shell::PathFileExists);
}

bool MakeSavePath(const std::string& url, const std::string& folder, std::string& path,
                  const std::string& extension, const NameTaken& taken)
{
    std::string candidate;
    MakeLocalPathFromUrl(url, folder, candidate, extension);
    if (!MakeUniquePath(candidate, taken)) return false;
    path = std::move(candidate);
    return true;
}

bool CreateEmptyFile(const std::string& path)
{
    shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateAlways);
    return file.IsValid() && file.Close();
}
