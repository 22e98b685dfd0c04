#include "platform/registry/registry.h"

#include "platform/registry/mime_database.h"
#include "platform/registry/reg_file.h"
#include "platform/shell/file_calls.h"
#include "platform/shell/file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

enum class RegRoot { kClassesRoot, kCurrentUser };

struct RegKeyHandle {
    RegRoot root;
    std::string path; // below the root, "A\B"; "" for the root
    REGSAM access;
    bool predefined;
    bool view; // a key of the read-only content-type table
};

namespace {

RegKeyHandle gClassesRoot{RegRoot::kClassesRoot, "", KEY_ALL_ACCESS, true, false};
RegKeyHandle gCurrentUser{RegRoot::kCurrentUser, "", KEY_ALL_ACCESS, true, false};

} // namespace

HKEY const HKEY_CLASSES_ROOT = &gClassesRoot;
HKEY const HKEY_CURRENT_USER = &gCurrentUser;

namespace {

using registry::Fold;
using registry::Hive;

thread_local std::string tLastDetail;

// Handles given out and not yet closed, so that a closed one is refused
// instead of being used after it was freed.
std::mutex gHandlesLock;
std::set<const RegKeyHandle*> gHandles;

const char* RootName(RegRoot root)
{
    return root == RegRoot::kClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

bool IsLive(HKEY key)
{
    if (!key) return false;
    if (key->predefined) return true;
    std::lock_guard<std::mutex> guard(gHandlesLock);
    return gHandles.count(key) != 0;
}

HKEY NewHandle(RegRoot root, std::string path, REGSAM access, bool view)
{
    auto* handle = new RegKeyHandle{root, std::move(path), access, false, view};
    std::lock_guard<std::mutex> guard(gHandlesLock);
    gHandles.insert(handle);
    return handle;
}

// `base` and `subKey` joined, empty segments dropped.
std::string JoinPath(const std::string& base, const std::string& subKey)
{
    std::string path = base;
    std::size_t start = 0;
    while (start <= subKey.size()) {
        std::size_t end = subKey.find('\\', start);
        if (end == std::string::npos) end = subKey.size();
        if (end > start) {
            if (!path.empty()) path += '\\';
            path.append(subKey, start, end - start);
        }
        start = end + 1;
    }
    return path;
}

// --- The read-only content-type table -------------------------------------

const std::string kContentTypeKey = "mime\\database\\content type";

enum class ViewKey { kOutside, kContainer, kType, kMissing };

ViewKey ClassifyView(RegRoot root, const std::string& path)
{
    if (root != RegRoot::kClassesRoot) return ViewKey::kOutside;
    const std::string folded = Fold(path);
    if (folded == kContentTypeKey) return ViewKey::kContainer;
    if (folded.compare(0, kContentTypeKey.size() + 1, kContentTypeKey + "\\") != 0) return ViewKey::kOutside;
    const std::string type = path.substr(kContentTypeKey.size() + 1);
    if (type.find('\\') == std::string::npos && registry::ExtensionForContentType(type))
        return ViewKey::kType;
    return ViewKey::kMissing;
}

// The keys above the table exist whether or not the file has them.
bool IsViewAncestor(RegRoot root, const std::string& path)
{
    if (root != RegRoot::kClassesRoot) return false;
    const std::string folded = Fold(path);
    return folded == "mime" || folded == "mime\\database";
}

// --- The root files ---------------------------------------------------------

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg; // a relative value is ignored, as the XDG rules ask
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* entry = ::getpwuid(::getuid())) return std::string(entry->pw_dir) + "/.config";
    return "/tmp";
}

std::string RootFile(RegRoot root) { return RegStoreFolder() + "/" + RootName(root) + ".reg"; }

LONG Fail(LONG code, const std::string& file, const std::string& why)
{
    tLastDetail = file + ": " + why;
    return code;
}

LONG LoadHive(RegRoot root, Hive& hive)
{
    const std::string file = RootFile(root);
    // Only a regular file is read: a FIFO in the file's place would wait
    // for a writer forever.
    shell::FileHandle in = shell::OpenFileForReading(file);
    if (!in.IsValid()) {
        if (errno == ENOENT) {
            hive = Hive();
            return ERROR_SUCCESS;
        }
        if (errno == EISDIR || errno == EINVAL)
            return Fail(ERROR_CANTREAD, file, "not a regular file, left unchanged");
        return Fail(ERROR_CANTREAD, file, std::strerror(errno));
    }
    std::string text;
    if (!shell::ReadAll(in, text)) return Fail(ERROR_CANTREAD, file, std::strerror(errno));
    std::string why;
    if (!Hive::Parse(text, RootName(root), hive, why))
        return Fail(ERROR_BADDB, file, "damaged registry file, left unchanged: " + why);
    return ERROR_SUCCESS;
}

bool MakeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string prefix = folder.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The root's file is replaced whole, readable by its owner only: it may
// hold a password.
LONG SaveHive(RegRoot root, const Hive& hive)
{
    const std::string file = RootFile(root);
    shell::FileReplacement replacement(file, 0600);
    const std::string text = hive.Serialize(RootName(root));
    if (!replacement.Write(text.data(), text.size()) || !replacement.Commit())
        return Fail(ERROR_CANTWRITE, file, std::strerror(errno));
    return ERROR_SUCCESS;
}

// Runs `change` on the root's content under the root's lock, with the file
// read afresh, and writes the result back when `change` succeeded and said
// it changed something.
LONG ModifyHive(RegRoot root, const std::function<LONG(Hive&, bool& changed)>& change)
{
    const std::string folder = RegStoreFolder();
    const std::string file = RootFile(root);
    if (!MakeFolders(folder)) return Fail(ERROR_CANTWRITE, folder, std::strerror(errno));
    const std::string lockPath = file + ".lock";
    const shell::FileLock lock(lockPath);
    if (!lock.Held()) return Fail(ERROR_CANTWRITE, lockPath, std::strerror(errno));
    Hive hive;
    LONG result = LoadHive(root, hive);
    if (result == ERROR_SUCCESS) {
        bool changed = false;
        result = change(hive, changed);
        if (result == ERROR_SUCCESS && changed) result = SaveHive(root, hive);
    }
    return result;
}

bool HasSubkeys(const Hive& hive, const std::string& folded)
{
    // Children sort together, right from their prefix "<key>\\" on.
    const std::string prefix = folded.empty() ? "" : folded + "\\";
    for (auto it = hive.keys.lower_bound(prefix);
         it != hive.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->first != folded) return true;
    return false;
}

void EraseTree(Hive& hive, const std::string& folded)
{
    if (folded.empty()) {
        hive.keys.clear();
        return;
    }
    const std::string prefix = folded + "\\";
    for (auto it = hive.keys.begin(); it != hive.keys.end();) {
        if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0)
            it = hive.keys.erase(it);
        else
            ++it;
    }
}

LONG Begin(HKEY key)
{
    tLastDetail.clear();
    return IsLive(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace

std::string RegStoreFolder() { return ConfigHome() + "/pagestower"; }

std::string RegLastErrorDetail() { return tLastDetail; }

LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY* result)
{
    if (LONG r = Begin(key)) return r;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string path = JoinPath(key->path, subKey);
    switch (ClassifyView(key->root, path)) {
    case ViewKey::kContainer:
    case ViewKey::kType:
        *result = NewHandle(key->root, path, access & KEY_READ, true);
        return ERROR_SUCCESS;
    case ViewKey::kMissing:
        return ERROR_FILE_NOT_FOUND;
    case ViewKey::kOutside:
        break;
    }
    if (!IsViewAncestor(key->root, path)) {
        Hive hive;
        if (LONG r = LoadHive(key->root, hive)) return r;
        if (!hive.keys.count(Fold(path))) return ERROR_FILE_NOT_FOUND;
    }
    *result = NewHandle(key->root, path, access, false);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY* result,
                    DWORD* disposition)
{
    if (LONG r = Begin(key)) return r;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string path = JoinPath(key->path, subKey);
    const ViewKey view = ClassifyView(key->root, path);
    if (view == ViewKey::kContainer || view == ViewKey::kType) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        *result = NewHandle(key->root, path, access & KEY_READ, true);
        return ERROR_SUCCESS;
    }
    if (view == ViewKey::kMissing || key->view) return ERROR_ACCESS_DENIED;
    if (!(key->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;

    bool created = false;
    const LONG r = ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        if (!key->path.empty() && !hive.keys.count(Fold(key->path))) return ERROR_FILE_NOT_FOUND;
        created = changed = hive.AddKey(path);
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(key->root, path, access, false);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size)
{
    if (LONG r = Begin(key)) return r;
    if (data && !size) return ERROR_INVALID_PARAMETER;

    DWORD foundType = REG_NONE;
    std::string bytes;
    if (key->view) {
        if (ClassifyView(key->root, key->path) != ViewKey::kType || Fold(name) != "extension")
            return ERROR_FILE_NOT_FOUND;
        foundType = REG_SZ;
        bytes = *registry::ExtensionForContentType(key->path.substr(kContentTypeKey.size() + 1)) + '\0';
    } else {
        Hive hive;
        if (LONG r = LoadHive(key->root, hive)) return r;
        const auto found = hive.keys.find(Fold(key->path));
        if (found == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
        const auto value = found->second.values.find(Fold(name));
        if (value == found->second.values.end()) return ERROR_FILE_NOT_FOUND;
        foundType = value->second.type;
        bytes = value->second.data;
    }

    if (type) *type = foundType;
    const auto needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size)
{
    if (LONG r = Begin(key)) return r;
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    if (key->view || !(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        const auto found = hive.keys.find(Fold(key->path));
        if (found == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
        registry::Value& value = found->second.values[Fold(name)];
        value.name = name;
        value.type = type;
        value.data.assign(reinterpret_cast<const char*>(data), size);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, const std::string& name)
{
    if (LONG r = Begin(key)) return r;
    if (key->view || !(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        const auto found = hive.keys.find(Fold(key->path));
        if (found == hive.keys.end() || found->second.values.erase(Fold(name)) == 0)
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

LONG DeleteKeys(HKEY key, const std::string& subKey, bool tree)
{
    if (LONG r = Begin(key)) return r;
    const std::string path = JoinPath(key->path, subKey);
    if (!tree && path == key->path) return ERROR_INVALID_PARAMETER;
    if (key->view || ClassifyView(key->root, path) != ViewKey::kOutside) return ERROR_ACCESS_DENIED;
    if (!(key->access & KEY_SET_VALUE) && !key->predefined) return ERROR_ACCESS_DENIED;
    return ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        const std::string folded = Fold(path);
        if (!hive.keys.count(folded)) return ERROR_FILE_NOT_FOUND;
        if (!tree) {
            if (HasSubkeys(hive, folded)) return ERROR_ACCESS_DENIED;
            hive.keys.erase(folded);
        } else if (path == key->path) {
            // The key itself stays; its values and subkeys go.
            hive.keys[folded].values.clear();
            EraseTree(hive, folded);
            hive.AddKey(path);
        } else {
            EraseTree(hive, folded);
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

LONG RegDeleteKey(HKEY key, const std::string& subKey) { return DeleteKeys(key, subKey, false); }

LONG RegDeleteTree(HKEY key, const std::string& subKey) { return DeleteKeys(key, subKey, true); }

LONG RegCloseKey(HKEY key)
{
    if (LONG r = Begin(key)) return r;
    if (key->predefined) return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(gHandlesLock);
        gHandles.erase(key);
    }
    delete key;
    return ERROR_SUCCESS;
}

namespace {

// The key of a handle in a freshly read root; null when it is gone.
LONG FindKey(HKEY key, Hive& hive, const registry::Key*& found)
{
    if (LONG r = LoadHive(key->root, hive)) return r;
    const auto it = hive.keys.find(Fold(key->path));
    if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
    found = &it->second;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name)
{
    if (LONG r = Begin(key)) return r;
    if (key->view) return ERROR_NO_MORE_ITEMS;
    Hive hive;
    const registry::Key* parent = nullptr;
    if (LONG r = FindKey(key, hive, parent)) return r;
    // Children sort together, right from their prefix "<key>\\" on; a
    // grandchild's path has one more separator.
    const std::string folded = Fold(key->path);
    const std::string prefix = folded.empty() ? "" : folded + "\\";
    DWORD at = 0;
    for (auto it = hive.keys.lower_bound(prefix);
         it != hive.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        if (it->first == folded || it->first.find('\\', prefix.size()) != std::string::npos) continue;
        if (at++ != index) continue;
        if (name) *name = it->second.path.substr(it->second.path.rfind('\\') + 1);
        return ERROR_SUCCESS;
    }
    return ERROR_NO_MORE_ITEMS;
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data)
{
    if (LONG r = Begin(key)) return r;
    if (key->view) return ERROR_NO_MORE_ITEMS;
    Hive hive;
    const registry::Key* found = nullptr;
    if (LONG r = FindKey(key, hive, found)) return r;
    if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
    const registry::Value& value = std::next(found->values.begin(), index)->second;
    if (name) *name = value.name;
    if (type) *type = value.type;
    if (data) *data = value.data;
    return ERROR_SUCCESS;
}
