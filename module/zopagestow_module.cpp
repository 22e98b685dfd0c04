/*
 * Holds the module's state and does the work behind its exported entry points. Init records the
 * module's path, GetClassObject makes class factories on demand, and Term releases them. One mutex
 * covers the path and the factory table, while the lock count is atomic and needs none.
 * Registration runs scripts through a registrar that is filled afresh for each script.
 */
#include "module/zopagestow_module.h"

#include "module/module_path.h"
#include "module/object_map_factory.h"
#include "module/resources.h"
#include "module/zopagestow_type_library.h"
#include "platform/registry/registrar.h"

#include <cstring>

constinit CZoPagestowModule gModule;

namespace {

// The module's standard replacements, as every script it runs gets them.
CRegistrar ModuleRegistrar(const std::string& fileName)
{
    CRegistrar registrar;
    const std::string id = FormatGuid(CZoPagestowModule::AppId());
    registrar.AddReplacement("MODULE", fileName);
    registrar.AddReplacement("MODULETYPE", "InprocServer32");
    // The same GUID as APPID below, since AppId() returns the type library's identifier.
    registrar.AddReplacement("MODULEGUID", FormatGuid(LIBID_ZoPagestow));
    registrar.AddReplacement("APPID", id);
    return registrar;
}

} // namespace

void CZoPagestowModule::Init()
{
    const std::string file = ModuleFileName();
    std::lock_guard guard(lock_);
    // Copies at most 4095 bytes into the zeroed buffer, so the last byte stays NUL.
    std::strncpy(fileName_, file.c_str(), sizeof fileName_ - 1);
}

void CZoPagestowModule::Term()
{
    std::lock_guard guard(lock_);
    for (IClassFactory*& factory : factories_) {
        if (factory) factory->Release();
        // An emptied slot makes a second Term harmless and lets GetClassObject fill it again.
        factory = nullptr;
    }
}

std::string CZoPagestowModule::FileName() const
{
    {
        // The text is copied out under the lock, which is released before the slower lookup below.
        // An empty buffer means Init has not run or found no path.
        std::lock_guard guard(lock_);
        if (fileName_[0]) return fileName_;
    }
    return ModuleFileName();
}

HRESULT CZoPagestowModule::GetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (std::size_t i = 0; i < kObjectMapSize; ++i) {
        if (kObjectMap[i].clsid != clsid) continue;
        std::lock_guard guard(lock_);
        // detach() leaves the factory's first count with the table; QueryInterface below adds the
        // caller's own. Where `iid` is refused, the factory still stays for the next request.
        if (!factories_[i]) factories_[i] = MakeCom<CObjectMapFactory>(kObjectMap[i]).detach();
        return factories_[i]->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CZoPagestowModule::UpdateRegistryAppId(bool registering)
{
    CRegistrar registrar = ModuleRegistrar(FileName());
    const std::string_view script = LoadModuleResource("REGISTRY", "101");
    return registering ? registrar.StringRegister(script) : registrar.StringUnregister(script);
}

HRESULT CZoPagestowModule::UpdateRegistryClass(const std::string& script, const std::string& friendlyName,
                                               bool registering)
{
    CRegistrar registrar = ModuleRegistrar(FileName());
    // Only class scripts get this replacement; the AppID script runs with the standard four.
    registrar.AddReplacement("FriendlyName", friendlyName);
    return registering ? registrar.StringRegister(script) : registrar.StringUnregister(script);
}

HRESULT CZoPagestowModule::RegisterServer()
{
    if (HRESULT hr = UpdateRegistryAppId(true); FAILED(hr)) return hr;
    for (const ObjectMapEntry& entry : kObjectMap)
        if (HRESULT hr = entry.updateRegistry(true); FAILED(hr)) return hr;
    return RegisterTypeLib(LoadZoPagestowTypeLib().get(), FileName(), ModuleHelpFilePath());
}

HRESULT CZoPagestowModule::UnregisterServer()
{
    for (const ObjectMapEntry& entry : kObjectMap)
        if (HRESULT hr = entry.updateRegistry(false); FAILED(hr)) return hr;
    // Unregistering needs just the identifier, version and language, so no library object is made
    // here.
    const TypeLibraryDescription& library = ZoPagestowTypeLibraryDescription();
    if (HRESULT hr = UnRegisterTypeLib(library.libid, library.major, library.minor, library.lcid, SYS_LINUX); FAILED(hr))
        return hr;
    return UpdateRegistryAppId(false);
}
