#include "platform/registry/registry_store.h"

#include "platform/shell/file_calls.h"
#include "platform/shell/file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {
namespace {

thread_local std::string tLastDetail;

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg; // a relative value is ignored, as the XDG rules ask
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* entry = ::getpwuid(::getuid())) return std::string(entry->pw_dir) + "/.config";
    return "/tmp";
}

std::string RootFile(Root root) { return RegStoreFolder() + "/" + RootName(root) + ".reg"; }

LONG Fail(LONG code, const std::string& file, const std::string& why)
{
    tLastDetail = file + ": " + why;
    return code;
}

// Makes the folder and the ones above it that are missing, readable by
// their owner only.
bool MakeFolders(const std::string& folder)
{
    // For "/a/b" the passes make "/a" and then "/a/b": on the last one find() returns npos, so
    // substr() takes the whole path and the loop ends.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string prefix = folder.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The root's file is replaced whole, readable by its owner only: it may
// hold a password.
LONG SaveHive(Root root, const Hive& hive)
{
    const std::string file = RootFile(root);
    shell::FileReplacement replacement(file, 0600);
    const std::string text = hive.Serialize(RootName(root));
    if (!replacement.Write(text.data(), text.size()) || !replacement.Commit())
        return Fail(ERROR_CANTWRITE, file, std::strerror(errno));
    return ERROR_SUCCESS;
}

// The last text each root's file held when read, and what it parsed to: a
// save reads the settings a dozen times, its text the same each time but
// for a change or two. Never destroyed: a window's thread may still read
// while the program ends.
struct LastParse {
    std::mutex lock;
    std::string file, text;
    Hive hive;
};

LastParse& LastParseOf(Root root)
{
    static LastParse* parses = new LastParse[2];
    return parses[root == Root::kClassesRoot ? 0 : 1];
}

bool Parse(Root root, const std::string& file, const std::string& text, Hive& hive, std::string& why)
{
    LastParse& last = LastParseOf(root);
    std::lock_guard guard(last.lock);
    if (last.file == file && last.text == text) {
        hive = last.hive;
        return true;
    }
    if (!Hive::Parse(text, RootName(root), hive, why)) return false;
    last.file = file;
    last.text = text;
    last.hive = hive;
    return true;
}

} // namespace

const char* RootName(Root root)
{
    return root == Root::kClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

LONG LoadHive(Root root, Hive& hive)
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
    if (!Parse(root, file, text, hive, why))
        return Fail(ERROR_BADDB, file, "damaged registry file, left unchanged: " + why);
    return ERROR_SUCCESS;
}

LONG ModifyHive(Root root, const std::function<LONG(Hive&, bool& changed)>& change)
{
    // What changes nothing in the file as it stands needs neither the lock
    // nor a write (settings are written back on every save, the same as
    // they were): the file is only ever replaced whole, so this reading is
    // one the lock would have given at that moment.
    {
        Hive hive;
        bool changed = false;
        LONG result = LoadHive(root, hive);
        if (result == ERROR_SUCCESS) result = change(hive, changed);
        if (result != ERROR_SUCCESS || !changed) return result;
    }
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

const std::string& LastDetail() { return tLastDetail; }

void ClearLastDetail() { tLastDetail.clear(); }

} // namespace registry

std::string RegStoreFolder() { return registry::ConfigHome() + "/pagestower"; }
