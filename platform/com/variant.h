// VARIANT: the tagged value of dispatch calls and of XML attribute values.
//
// The subset the system uses: empty, null, bool, 32-bit integer, string,
// dispatch and unknown references. A string is a std::wstring; unlike a
// counted wide string it cannot be null, so a missing string is VT_NULL or
// VT_EMPTY instead.
#pragma once

#include "platform/com/dispatch.h"

#include <cstdint>
#include <string>
#include <vector>

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::int32_t lVal = 0;
    VARIANT_BOOL boolVal = VARIANT_FALSE;
    std::wstring bstrVal;
    ComPtr<IDispatch> pdispVal;
    ComPtr<IUnknown> punkVal;

    VARIANT() = default;
    VARIANT(std::int32_t value) : vt(VT_I4), lVal(value) {}
    VARIANT(bool value) : vt(VT_BOOL), boolVal(value ? VARIANT_TRUE : VARIANT_FALSE) {}
    VARIANT(std::wstring value) : vt(VT_BSTR), bstrVal(std::move(value)) {}
    VARIANT(const wchar_t* value) : vt(VT_BSTR), bstrVal(value ? value : L"") {}
    VARIANT(IDispatch* value) : vt(VT_DISPATCH), pdispVal(value) {}
    VARIANT(IUnknown* value) : vt(VT_UNKNOWN), punkVal(value) {}
    // Avoid a string literal of narrow characters turning into a bool.
    VARIANT(const char*) = delete;

    static VARIANT Null() { VARIANT v; v.vt = VT_NULL; return v; }

    bool IsString() const { return vt == VT_BSTR; }

    // The object held, as IUnknown, for VT_DISPATCH and VT_UNKNOWN; null for
    // every other kind.
    ComPtr<IUnknown> Object() const;

    // The value as text, the way a DOM stores an attribute value: strings as
    // they are, integers in decimal, booleans as "true"/"false". Returns false
    // for empty, null and object values, which have no text form.
    bool ToText(std::wstring& text) const;
};

struct DISPPARAMS {
    std::vector<VARIANT> args;        // in reverse order, as in a COM call
    std::vector<DISPID> namedArgs;
};
