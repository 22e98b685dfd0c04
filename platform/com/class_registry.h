// Creating objects by class identifier, as CoCreateInstance does.
//
// The environment's own classes (the XML DOM, the SAX reader and writer, the
// MHTML message objects...) register a creator here once, from the layer that
// implements them. Classes of a registered module are found through the
// registry layer once module registration exists.
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>
#include <functional>
#include <string>

using DWORD = std::uint32_t;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = 0x17;

// Makes a new instance and asks it for `iid`; returns the HRESULT of that.
using ClassCreator = std::function<HRESULT(REFIID iid, void** out)>;

// Registers the creator of a class of the environment under its class id and
// its ProgID (may be empty). A later registration of the same id replaces the
// earlier one. Returns true, so that it can initialise a static.
bool RegisterPlatformClass(const CLSID& clsid, const std::string& progId, ClassCreator creator);

// Creates an instance of `clsid`. REGDB_E_CLASSNOTREG for an unknown class,
// CLASS_E_NOAGGREGATION when `outer` is given (no class here aggregates),
// E_POINTER when `out` is null.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Puts an object made by class id into its running state. The
// environment's objects run from their creation, so this only checks that
// there is one: E_INVALIDARG for null, else S_OK.
HRESULT OleRun(IUnknown* object);

// Finds the class id registered under a ProgID; REGDB_E_CLASSNOTREG if none.
HRESULT CLSIDFromProgID(const std::wstring& progId, CLSID* clsid);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);

// Typed convenience: CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument).
template <class T>
ComPtr<T> CreateInstance(REFCLSID clsid, DWORD context = CLSCTX_ALL)
{
    ComPtr<T> result;
    CoCreateInstance(clsid, nullptr, context, T::iid, result.put_void());
    return result;
}
