// Creating objects by class identifier or ProgID, as CoCreateInstance does.
//
// Two kinds of class are served:
// - the environment's own (the XML DOM, the SAX reader and writer, the
//   MHTML message objects...), which register a creator here once, from the
//   layer that implements them;
// - the classes of in-process modules registered under HKEY_CLASSES_ROOT:
//   CLSID\{clsid}\InprocServer32 names the module's file, which is loaded
//   (dlopen) once and asked for the class's factory through its exported
//   DllGetClassObject; the factory makes the instance. A ProgID is found
//   as HKEY_CLASSES_ROOT\<ProgID>\CLSID.
//
// A loaded module stays loaded until CoUninitialize finds that its
// DllCanUnloadNow answers S_OK: while any object of it lives its code may
// still be called, so it is never unloaded under them.
#pragma once

#include "platform/base/integer_types.h"
#include "platform/com/unknown.h"

#include <functional>
#include <string>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = 0x17;

// The module file could not be loaded.
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
// The module does not offer the entry point asked for.
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);

// Makes a new instance and asks it for `iid`; returns the HRESULT of that.
using ClassCreator = std::function<HRESULT(REFIID iid, void** out)>;

// Registers the creator of a class of the environment under its class id and
// its ProgID (may be empty). A later registration of the same id replaces the
// earlier one. Returns true, so that it can initialise a static.
bool RegisterPlatformClass(const CLSID& clsid, const std::string& progId, ClassCreator creator);

// Creates an instance of `clsid`: a class of the environment, else one of a
// registered module (with CLSCTX_INPROC_SERVER in `context`).
// REGDB_E_CLASSNOTREG for a class found in neither, CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL when its module cannot be loaded or has no
// DllGetClassObject (CoLastLoadError says why), the factory's result
// otherwise. An environment class gives CLASS_E_NOAGGREGATION when `outer`
// is given. E_POINTER when `out` is null.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The class factory of a registered module's class (not of the
// environment's own classes), asked for `iid` (IClassFactory). The errors
// of CoCreateInstance.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** out);

// Puts an object made by class id into its running state. Objects here run
// from their creation, so this only checks that there is one: E_INVALIDARG
// for null, else S_OK.
HRESULT OleRun(IUnknown* object);

// The class id registered under a ProgID (letter case ignored): among the
// environment's classes, else under HKEY_CLASSES_ROOT. REGDB_E_CLASSNOTREG
// when none is; E_POINTER when `clsid` is null.
HRESULT CLSIDFromProgID(const std::wstring& progId, CLSID* clsid);

// A module loaded as an in-process server. The handle stays valid for the
// process's life; once the module is unloaded its calls give null.
struct LoadedModule;
using HMODULE = LoadedModule*;

// A module of the environment's own (the MHTML writer, the desktop's
// windows): `fileName` in the folder of the environment's library, in the
// build tree as in an installation; "" when that folder cannot be found.
std::string EnvironmentModulePath(const std::string& fileName);

// Loads the module file at `path` (an absolute path) and returns its
// handle; loading a file already loaded gives the same handle. Null when it
// cannot be loaded; CoLastLoadError says why.
HMODULE CoLoadLibrary(const std::string& path);

// The function `name` the module exports; null when it has none or is no
// longer loaded.
void* GetProcAddress(HMODULE module, const char* name);

// Why this thread's last load of a module failed ("cannot load <path>:
// <the loader's reason>"); empty after a load that succeeded.
std::string CoLastLoadError();

// The end of the process's use of COM: every loaded module whose
// DllCanUnloadNow answers S_OK is unloaded; one that answers otherwise (an
// object of it still lives), or has no DllCanUnloadNow, stays loaded until
// the process ends. Returns how many stay. Modules may be loaded again
// afterwards.
int CoUninitialize();

// Typed convenience: CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument).
template <class T>
ComPtr<T> CreateInstance(REFCLSID clsid, DWORD context = CLSCTX_ALL)
{
    ComPtr<T> result;
    CoCreateInstance(clsid, nullptr, context, T::iid, result.put_void());
    return result;
}
