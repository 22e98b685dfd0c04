// Type libraries: what a module tells about its interfaces and classes, for
// late-bound callers (member names, dispatch identifiers, parameter kinds)
// and for the registry.
//
// A module writes its library once, as data (TypeLibraryDescription);
// CreateTypeLib makes the library object from it, whose type descriptions
// (ITypeInfo) a dual interface's IDispatch half and IProvideClassInfo hand
// out. RegisterTypeLib records the library under HKEY_CLASSES_ROOT:
//
//   TypeLib\{libid}\<major>.<minor>             (default: the help string)
//   TypeLib\{libid}\<major>.<minor>\FLAGS       (default: the library flags, "0")
//   TypeLib\{libid}\<major>.<minor>\HELPDIR     (default: the help folder)
//   TypeLib\{libid}\<major>.<minor>\<lcid>\linux (default: the module's path)
//   Interface\{iid}                             (default: the interface's name)
//   Interface\{iid}\TypeLib                     (default: {libid}; "Version")
//
// one Interface key for each dual or automation interface. The calls of an
// interface never cross a process here, so no proxy class is recorded.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <string>
#include <vector>

using MEMBERID = DISPID;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND { TKIND_INTERFACE = 3, TKIND_DISPATCH = 4, TKIND_COCLASS = 5 };
enum SYSKIND { SYS_LINUX = 4 };

// Type flags.
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;        // a class that clients may create
constexpr WORD TYPEFLAG_FDUAL = 0x40;            // callable through its table and through IDispatch
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;  // parameters of automation types only
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;  // derives from IDispatch

constexpr VARTYPE VT_HRESULT = 25;

struct ParameterDescription {
    std::wstring name;
    VARTYPE type = VT_EMPTY;  // an input parameter of this type
};

struct FunctionDescription {
    MEMBERID id = 0;
    std::wstring name;
    std::wstring helpString;
    std::vector<ParameterDescription> parameters;
    VARTYPE result = VT_HRESULT;
};

struct TypeDescription {
    TYPEKIND kind = TKIND_INTERFACE;
    GUID guid;
    std::wstring name;
    std::wstring helpString;
    WORD flags = 0;
    std::vector<FunctionDescription> functions;  // interfaces: their own members, in table order
    std::vector<GUID> interfaces;                // classes: what they implement, the default first
};

struct TypeLibraryDescription {
    GUID libid;
    std::wstring name;
    std::wstring helpString;
    WORD major = 1, minor = 0;
    LCID lcid = 0;
    std::vector<TypeDescription> types;
};

struct TYPEATTR {
    GUID guid;
    TYPEKIND typekind = TKIND_INTERFACE;
    WORD cFuncs = 0;
    WORD cImplTypes = 0;
    WORD wTypeFlags = 0;
    WORD wMajorVerNum = 0, wMinorVerNum = 0;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid = 0;
    SYSKIND syskind = SYS_LINUX;
    WORD wMajorVerNum = 0, wMinorVerNum = 0;
    WORD wLibFlags = 0;
};

struct ITypeLib;

// One type of a library: an interface or a class.
struct ITypeInfo : IUnknown {
    static constexpr IID iid = MakeGuid("{00020401-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetTypeAttr(TYPEATTR* attr) = 0;
    // Member `index` of an interface; the description lives as long as the
    // type information. TYPE_E_ELEMENTNOTFOUND past the last.
    virtual HRESULT GetFuncDesc(UINT index, const FunctionDescription** desc) = 0;
    // The identifier of the member names[0] (letter case ignored), then of
    // its parameters names[1...] (their positions). DISP_E_UNKNOWNNAME when
    // one is not known (its slot: MEMBERID_NIL).
    virtual HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, MEMBERID* ids) = 0;
    // Name and help string of a member, or of the type for MEMBERID_NIL;
    // either out-parameter may be null.
    virtual HRESULT GetDocumentation(MEMBERID id, std::wstring* name, std::wstring* helpString) = 0;
    // A class's implemented interface `index` (0: the default).
    virtual HRESULT GetImplTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID iid = MakeGuid("{00020402-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    // TYPE_E_ELEMENTNOTFOUND for a GUID the library does not describe.
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR* attr) = 0;
    // Name and help string of type `index`, or of the library for -1.
    virtual HRESULT GetDocumentation(int index, std::wstring* name, std::wstring* helpString) = 0;

protected:
    ~ITypeLib() = default;
};

constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);

// The library object of a description (copied).
ComPtr<ITypeLib> CreateTypeLib(const TypeLibraryDescription& description);

// Records `library` in the registry (the keys above), the module at
// `fullPath` holding it and its help in `helpDir`. TYPE_E_REGISTRYACCESS
// when a key cannot be written; RegLastErrorDetail() says why.
HRESULT RegisterTypeLib(ITypeLib* library, const std::string& fullPath, const std::string& helpDir);

// Removes what RegisterTypeLib recorded for that version of the library:
// its version key (and the library's key when no other version is left)
// and its interfaces' keys. The TypeLib and Interface keys themselves stay.
// What is already missing is no failure.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

// The arguments of a late-bound call of member `id`, checked against its
// description: for a method call (DISPATCH_METHOD), positional arguments
// only, as many as it has parameters, each of its type (an IUnknown given
// for an IDispatch parameter is asked for IDispatch). `args` gets them in
// the parameters' order. DISP_E_MEMBERNOTFOUND, DISP_E_NONAMEDARGS,
// DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH (`argErr`, may be null: the
// argument's position as Invoke counts it) otherwise.
HRESULT PrepareDispatchCall(ITypeInfo& info, MEMBERID id, WORD flags, const DISPPARAMS* params,
                            std::vector<VARIANT>& args, UINT* argErr);
