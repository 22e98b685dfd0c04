#include "platform/com/class_registry.h"

#include "platform/com/class_factory.h"
#include "platform/com/com_error.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct LoadedModule {
    std::string path;      // as it was loaded (the canonical path)
    void* handle = nullptr;  // null once unloaded
};

namespace {

const ErrorDescription kDescriptions[] = {
    {CO_E_DLLNOTFOUND, "The module of the class could not be loaded.\r\n"},
    {CO_E_ERRORINDLL, "The module of the class does not offer its class objects.\r\n"},
};
const bool kDescribed = RegisterErrorDescriptions(kDescriptions, std::size(kDescriptions));

// An entry with an empty progId can be created by id but is skipped when searching by name.
struct ClassEntry {
    std::string progId;
    ClassCreator creator;
};

// Classes and modules have locks of their own. A module is loaded under
// its lock, and loading runs the module's static initialisers, which may
// register classes (the XML layer's do) or load a module in turn: the
// class lock is never held while the loader works, nor is the module lock
// taken while the class lock is held.
struct ClassTable {
    std::mutex lock;
    std::map<CLSID, ClassEntry> classes;
    std::recursive_mutex moduleLock;
    // By canonical path; entries stay for the process's life, so handles do.
    std::map<std::string, std::unique_ptr<LoadedModule>> modules;
};

// Function-local so that layers may register from their static initialisers.
ClassTable& Table()
{
    static ClassTable table;
    return table;
}

// One per thread, so a failure elsewhere does not replace the text a caller is about to read.
thread_local std::string tLastLoadError;

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunction = HRESULT (*)();

// The text of a key's default value (REG_SZ or REG_EXPAND_SZ); "" when it
// is missing or of another type.
std::string DefaultText(const std::string& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath, KEY_READ, &key) != ERROR_SUCCESS) return "";
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::string text;
    // Asked twice, first for type and size, then for the data. If the second query fails, the
    // result is "".
    if (RegQueryValueEx(key, "", &type, nullptr, &size) == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        text.resize(size);
        if (RegQueryValueEx(key, "", &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) text.clear();
        // The second query may report fewer bytes than the first. Stored terminators are stripped
        // below, so "abc" kept with its zero as 4 bytes comes back with 3. REG_EXPAND_SZ text is
        // returned unexpanded.
        text.resize(std::min<std::size_t>(size, text.size()));
    }
    RegCloseKey(key);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

} // namespace

// A second registration of the same id replaces the first.
bool RegisterPlatformClass(const CLSID& clsid, const std::string& progId, ClassCreator creator)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    table.classes[clsid] = ClassEntry {progId, std::move(creator)};
    return true;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The creator is copied out so that it runs without the lock. It may create other classes
    // itself, which would otherwise deadlock on the table.
    ClassCreator creator;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        auto found = table.classes.find(clsid);
        if (found != table.classes.end()) creator = found->second.creator;
    }
    // A registered platform class wins over the registry, and context is not consulted for it.
    if (creator) return outer ? CLASS_E_NOAGGREGATION : creator(iid, out);
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::iid, factory.put_void()); FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, out);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** out)
{
    (void)kDescribed;
    if (!out) return E_POINTER;
    *out = nullptr;
    // Modules are loaded into this process, so a context without the in-process bit finds no
    // class, even a registered one.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    const std::string path = DefaultText("CLSID\\" + FormatGuid(clsid) + "\\InprocServer32");
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    HMODULE module = CoLoadLibrary(path);
    if (!module) return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        // CoLoadLibrary succeeded and left the text empty, so the reason is set here.
        tLastLoadError = path + " offers no DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    return getClassObject(clsid, iid, out);
}

// Objects need no separate start, so just the null pointer is told apart.
HRESULT OleRun(IUnknown* object)
{
    return object ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromProgID(const std::wstring& progId, CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    const std::string name = Narrow(progId);
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        // Platform names are compared first, without regard to ASCII case, and so hide a registry
        // entry of the same name.
        for (const auto& [id, entry] : table.classes) {
            if (!entry.progId.empty() && AsciiLower(entry.progId) == AsciiLower(name)) {
                *clsid = id;
                return S_OK;
            }
        }
    }
    // A ProgID names one key right below the root.
    if (name.empty() || name.find('\\') != std::string::npos) return REGDB_E_CLASSNOTREG;
    const std::optional<GUID> registered = ParseGuid(DefaultText(name + "\\CLSID"));
    if (!registered) return REGDB_E_CLASSNOTREG;
    *clsid = *registered;
    return S_OK;
}

std::string EnvironmentModulePath(const std::string& fileName)
{
    static const std::string folder = [] {
        Dl_info self {};
        char resolved[PATH_MAX];
        if (!::dladdr(reinterpret_cast<const void*>(&EnvironmentModulePath), &self) || !self.dli_fname ||
            !::realpath(self.dli_fname, resolved))
            return std::string();
        std::string path(resolved);
        return path.erase(path.rfind('/') + 1);
    }();
    return folder.empty() ? "" : folder + fileName;
}

HMODULE CoLoadLibrary(const std::string& path)
{
    tLastLoadError.clear();
    if (path.empty() || path.front() != '/') {
        tLastLoadError = "cannot load " + path + ": not an absolute path";
        return nullptr;
    }
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        tLastLoadError = "cannot load " + path + ": no such file";
        return nullptr;
    }
    auto& table = Table();
    std::lock_guard guard(table.moduleLock);
    auto& module = table.modules[resolved];
    if (!module) module = std::make_unique<LoadedModule>(LoadedModule {resolved, nullptr});
    if (module->handle) return module.get();
    // The module's own symbols stay its own: another module's functions of
    // the same name never stand in for them.
    module->handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        const char* reason = ::dlerror();
        tLastLoadError = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    return module.get();
}

void* GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name) return nullptr;
    auto& table = Table();
    std::lock_guard guard(table.moduleLock);
    return module->handle ? ::dlsym(module->handle, name) : nullptr;
}

std::string CoLastLoadError() { return tLastLoadError; }

int CoUninitialize()
{
    std::vector<LoadedModule*> loaded;
    {
        auto& table = Table();
        std::lock_guard guard(table.moduleLock);
        for (auto& [path, module] : table.modules)
            if (module->handle) loaded.push_back(module.get());
    }
    int staying = 0;
    // Each module is asked outside the lock: its answer may need the table.
    for (LoadedModule* module : loaded) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
        if (!canUnload || canUnload() != S_OK) {
            ++staying;
            continue;
        }
        auto& table = Table();
        std::lock_guard guard(table.moduleLock);
        ::dlclose(module->handle);
        module->handle = nullptr;
    }
    return staying;
}
