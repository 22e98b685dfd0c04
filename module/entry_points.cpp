// The module's exported entry points, the platform's standard ones for an
// in-process server, and the hooks the loader runs when it loads and
// unloads the library (where the original platform calls DllMain). Only
// these five functions are exported (exports.map).
#include "module/zopagestow_module.h"

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) { return gModule.GetClassObject(clsid, iid, out); }

HRESULT DllCanUnloadNow() { return gModule.CanUnloadNow(); }

HRESULT DllRegisterServer() { return gModule.RegisterServer(); }

HRESULT DllUnregisterServer() { return gModule.UnregisterServer(); }

} // extern "C"

namespace {

// The module object is constant-initialised, so it is ready before this
// runs, whatever order the library's initialisers take; nothing here can
// fail, so the library never refuses to load.
[[gnu::constructor]] void OnLoad() { gModule.Init(); }

[[gnu::destructor]] void OnUnload() { gModule.Term(); }

} // namespace
