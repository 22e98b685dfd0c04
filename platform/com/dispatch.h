// IDispatch: late-bound calls by dispatch identifier.
#pragma once

#include "platform/base/integer_types.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <string>
#include <vector>

struct VARIANT;
struct DISPPARAMS;
struct ITypeInfo;

using DISPID = std::int32_t;
using LCID = std::uint32_t;

// Invocation kinds, combinable as in the flags argument of Invoke.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

// What a failing Invoke may tell about the exception it met.
struct EXCEPINFO {
    std::int32_t scode = 0;
    std::wstring source;
    std::wstring description;
};

struct IDispatch : IUnknown {
    static constexpr IID iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // Number of type descriptions offered (0 or 1).
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    // The object's type description (type_library.h), for an object that
    // has one; E_NOTIMPL for the environment's own objects, which have none.
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
    // Maps member names to dispatch identifiers; DISP_E_UNKNOWNNAME for a
    // name the object does not know.
    virtual HRESULT GetIDsOfNames(REFIID riid, const std::vector<std::wstring>& names,
                                  LCID lcid, DISPID* ids) = 0;
    // Calls a member. DISP_E_MEMBERNOTFOUND for an unknown identifier or an
    // invocation kind the member does not support.
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                           DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};
