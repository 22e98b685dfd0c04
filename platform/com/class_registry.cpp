#include "platform/com/class_registry.h"

#include "platform/com/text.h"

#include <map>
#include <mutex>

namespace {

struct ClassEntry {
    std::string progId;
    ClassCreator creator;
};

struct ClassTable {
    std::mutex lock;
    std::map<CLSID, ClassEntry> classes;
};

// Function-local so that layers may register from their static initialisers.
ClassTable& Table()
{
    static ClassTable table;
    return table;
}

} // namespace

bool RegisterPlatformClass(const CLSID& clsid, const std::string& progId, ClassCreator creator)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    table.classes[clsid] = ClassEntry {progId, std::move(creator)};
    return true;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ClassCreator creator;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        auto found = table.classes.find(clsid);
        if (found == table.classes.end()) return REGDB_E_CLASSNOTREG;
        creator = found->second.creator;
    }
    return creator(iid, out);
}

HRESULT OleRun(IUnknown* object)
{
    return object ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromProgID(const std::wstring& progId, CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    const std::string name = Narrow(progId);
    auto& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [id, entry] : table.classes) {
        if (!entry.progId.empty() && AsciiLower(entry.progId) == AsciiLower(name)) {
            *clsid = id;
            return S_OK;
        }
    }
    return REGDB_E_CLASSNOTREG;
}
