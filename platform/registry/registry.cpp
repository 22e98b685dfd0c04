/*
 * Implements registry calls over two roots that are kept as hives. A handle holds a root, a path
 * and access rights but no pointer into a hive: reads load the root afresh with LoadHive and
 * changes go through ModifyHive, so a key deleted through another handle is simply not found. Some
 * paths below HKEY_CLASSES_ROOT belong to a read-only content-type table, which is asked before
 * the hive. Calls on a handle start with Begin, which clears the stored error detail, so
 * RegLastErrorDetail has to be read before the next call.
 */
#include "platform/registry/registry.h"

#include "platform/registry/mime_database.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry_store.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>

using registry::Root;

struct RegKeyHandle {
    Root root;
    std::string path; // below the root, "A\B"; "" for the root
    // Checked by the calls that change something; a handle on the content-type table keeps its
    // read rights alone.
    REGSAM access;
    bool predefined;
    bool view; // a key of the read-only content-type table
};

namespace {

// The two predefined keys are not in gHandles, and closing them does nothing.
RegKeyHandle gClassesRoot{Root::kClassesRoot, "", KEY_ALL_ACCESS, true, false};
RegKeyHandle gCurrentUser{Root::kCurrentUser, "", KEY_ALL_ACCESS, true, false};

} // namespace

HKEY const HKEY_CLASSES_ROOT = &gClassesRoot;
HKEY const HKEY_CURRENT_USER = &gCurrentUser;

namespace {

using registry::ContentTypeKey;
using registry::Fold;
using registry::Hive;
using registry::LoadHive;
using registry::ModifyHive;

// Handles given out and not yet closed, so that a closed one is refused
// instead of being used after it was freed.
std::mutex gHandlesLock;
std::set<const RegKeyHandle*> gHandles;

bool IsLive(HKEY key)
{
    if (!key) return false;
    if (key->predefined) return true;
    std::lock_guard<std::mutex> guard(gHandlesLock);
    return gHandles.count(key) != 0;
}

// The caller owns the handle and gives it back through RegCloseKey. `view` is settled here and
// decides whether later calls turn to the table or the hive.
HKEY NewHandle(Root root, std::string path, REGSAM access, bool view)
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
    // "Software" and "\A\\B" give "Software\A\B". An empty `subKey` takes one pass that adds
    // nothing, so the result is `base` itself.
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

// What `path` below `root` is to the read-only content-type table.
ContentTypeKey ClassifyView(Root root, const std::string& path)
{
    return root == Root::kClassesRoot ? registry::ClassifyContentTypeKey(path)
                                      : ContentTypeKey::kOutside;
}

bool HasSubkeys(const Hive& hive, const std::string& folded)
{
    // Children sort together, right from their prefix "<key>\\" on.
    const std::string prefix = folded.empty() ? "" : folded + "\\";
    // For the root the prefix is empty and matches all keys, the root's own entry included; that
    // one is told apart by the test against `folded`.
    for (auto it = hive.keys.lower_bound(prefix);
         it != hive.keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->first != folded) return true;
    return false;
}

// Removes the key itself too, so a caller that wants to keep it must add it again.
void EraseTree(Hive& hive, const std::string& folded)
{
    if (folded.empty()) {
        hive.keys.clear();
        return;
    }
    const std::string prefix = folded + "\\";
    // Goes through the whole map because a key and its subkeys need not be neighbours: "a-b" sorts
    // between "a" and "a\b".
    for (auto it = hive.keys.begin(); it != hive.keys.end();) {
        if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0)
            it = hive.keys.erase(it);
        else
            ++it;
    }
}

// Clears the detail before the handle is tested, so an invalid handle does not leave an older
// call's detail behind.
LONG Begin(HKEY key)
{
    registry::ClearLastDetail();
    return IsLive(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace

std::string RegLastErrorDetail() { return registry::LastDetail(); }

LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY* result)
{
    if (LONG r = Begin(key)) return r;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string path = JoinPath(key->path, subKey);
    // The table comes first: its keys open without a look at the hive, and a path that it reports
    // as missing is not searched for there.
    switch (ClassifyView(key->root, path)) {
    case ContentTypeKey::kContainer:
    case ContentTypeKey::kType:
        *result = NewHandle(key->root, path, access & KEY_READ, true);
        return ERROR_SUCCESS;
    case ContentTypeKey::kMissing:
        return ERROR_FILE_NOT_FOUND;
    case ContentTypeKey::kOutside:
        break;
    }
    // A key above the table's keys opens even when the hive does not hold it; otherwise a caller
    // could not walk down to the table step by step.
    if (key->root != Root::kClassesRoot || !registry::IsAboveContentTypeKey(path)) {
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
    const ContentTypeKey view = ClassifyView(key->root, path);
    // Creating a key that the table already has just opens it, read-only, whatever access was
    // asked for.
    if (view == ContentTypeKey::kContainer || view == ContentTypeKey::kType) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        *result = NewHandle(key->root, path, access & KEY_READ, true);
        return ERROR_SUCCESS;
    }
    // Nothing can be added to the table, neither by a path that falls into it nor through a handle
    // on one of its keys.
    if (view == ContentTypeKey::kMissing || key->view) return ERROR_ACCESS_DENIED;
    if (!(key->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;

    bool created = false;
    const LONG r = ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        // AddKey would also create missing parents and so bring back a key deleted since the
        // handle was opened. The root is exempt, as it has no parent to miss.
        if (!key->path.empty() && !hive.keys.count(Fold(key->path))) return ERROR_FILE_NOT_FOUND;
        // `changed` tells ModifyHive whether there is something to write; opening an existing key
        // leaves it false.
        created = changed = hive.AddKey(path);
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(key->root, path, access, false);
    return ERROR_SUCCESS;
}

// With null `data` this reports just the type and the size, so a caller can ask first, allocate,
// and call again.
LONG RegQueryValueEx(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size)
{
    if (LONG r = Begin(key)) return r;
    if (data && !size) return ERROR_INVALID_PARAMETER;

    DWORD foundType = REG_NONE;
    std::string bytes;
    if (key->view) {
        // A content-type key has this one value, its name compared ignoring case; the container
        // above such keys has none.
        if (ClassifyView(key->root, key->path) != ContentTypeKey::kType || Fold(name) != "extension")
            return ERROR_FILE_NOT_FOUND;
        foundType = REG_SZ;
        bytes = registry::ExtensionOfContentTypeKey(key->path) + '\0';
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
    // Nothing is copied in part. With a 4-byte buffer for 10 bytes, `size` becomes 10 and the
    // buffer stays untouched; `type` has already been set.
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
        // The key is looked up again inside the modification, because it may have been deleted
        // since the handle was opened.
        const auto found = hive.keys.find(Fold(key->path));
        if (found == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
        registry::Value& value = found->second.values[Fold(name)];
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        // A value set to what it holds leaves the file alone: settings are
        // written back on every save, and each rewrite waits for the disk.
        if (value.name == name && value.type == type && value.data == bytes) return ERROR_SUCCESS;
        // The spelling is taken over as well: setting "Name" over "name" hits the same entry and
        // renames it.
        value.name = name;
        value.type = type;
        value.data.assign(bytes);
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
        // A missing key and a missing value give the same code, and `changed` stays false for
        // both.
        if (found == hive.keys.end() || found->second.values.erase(Fold(name)) == 0)
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

// Shared by RegDeleteKey and RegDeleteTree. Without `tree` a key must have no subkeys, though it
// may have values; with `tree` everything below goes too.
LONG DeleteKeys(HKEY key, const std::string& subKey, bool tree)
{
    if (LONG r = Begin(key)) return r;
    const std::string path = JoinPath(key->path, subKey);
    // An empty `subKey` means the handle's own key, which only a tree deletion accepts, and then
    // just to empty it.
    if (!tree && path == key->path) return ERROR_INVALID_PARAMETER;
    if (key->view || ClassifyView(key->root, path) != ContentTypeKey::kOutside) return ERROR_ACCESS_DENIED;
    if (!(key->access & KEY_SET_VALUE) && !key->predefined) return ERROR_ACCESS_DENIED;
    return ModifyHive(key->root, [&](Hive& hive, bool& changed) {
        const std::string folded = Fold(path);
        if (!hive.keys.count(folded)) return ERROR_FILE_NOT_FOUND;
        if (!tree) {
            // Unregister in the registrar relies on this code to leave a key that others still
            // use.
            if (HasSubkeys(hive, folded)) return ERROR_ACCESS_DENIED;
            hive.keys.erase(folded);
        } else if (path == key->path) {
            // The key itself stays; its values and subkeys go.
            hive.keys[folded].values.clear();
            EraseTree(hive, folded);
            // EraseTree has taken the key as well, so it is put back afterwards.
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
        // Has to come before the delete: once the memory is free, a new handle may get the same
        // address, and a later erase would remove that one.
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
    // Points into the caller's `hive`, so it is valid as long as that object lives and is not
    // changed.
    found = &it->second;
    return ERROR_SUCCESS;
}

} // namespace

// Counts direct subkeys in the order of their folded paths. The root is read anew on each call, so
// deleting a subkey during an enumeration moves the later ones down by one index.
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
        // The first test matters for the root alone, whose empty prefix also matches its own
        // entry. Below "a", the entries "a\b", "a\b\c" and "a\d" leave "a\b" as index 0 and "a\d"
        // as index 1.
        if (it->first == folded || it->first.find('\\', prefix.size()) != std::string::npos) continue;
        if (at++ != index) continue;
        // Gives the last segment as it was spelled at creation. Without a separator rfind returns
        // npos, and adding 1 wraps to 0, so a top-level key yields its whole path.
        if (name) *name = it->second.path.substr(it->second.path.rfind('\\') + 1);
        return ERROR_SUCCESS;
    }
    return ERROR_NO_MORE_ITEMS;
}

// Values come in the order of their folded names, not of their creation. Null output pointers are
// allowed and are skipped.
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data)
{
    if (LONG r = Begin(key)) return r;
    if (key->view) return ERROR_NO_MORE_ITEMS;
    Hive hive;
    const registry::Key* found = nullptr;
    if (LONG r = FindKey(key, hive, found)) return r;
    // Must come before std::next, which may not step past the end of the map.
    if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
    const registry::Value& value = std::next(found->values.begin(), index)->second;
    if (name) *name = value.name;
    if (type) *type = value.type;
    if (data) *data = value.data;
    return ERROR_SUCCESS;
}
