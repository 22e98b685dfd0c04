// Result codes of COM-style calls.
//
// An HRESULT is a signed 32-bit value: negative means failure. The codes
// below are the ones the system and its environment use; each says when a
// layer returns it.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The call did what was asked.
constexpr HRESULT S_OK = 0;
// The call succeeded but had nothing to do or nothing to give (an enumerator
// at its end, a lookup that found nothing).
constexpr HRESULT S_FALSE = 1;
// The object knows the call but does not implement it.
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
// The object does not answer the interface asked for.
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
// A required pointer or object was missing.
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
// Failure with no more specific cause.
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
// The call was made in a state where it makes no sense.
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
// Access to the object was refused (a frame's document from another origin).
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
// Memory could not be had.
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
// An argument was out of range or of the wrong kind.
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
// A class factory does not serve the class asked for.
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
// The class is not registered.
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);

// IDispatch::Invoke results.
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);

// Win32 error codes carried as HRESULTs (facility 7).
constexpr HRESULT HResultFromWin32(std::uint32_t code)
{
    return code == 0 ? S_OK : MakeHResult((code & 0xFFFF) | 0x80070000u);
}
