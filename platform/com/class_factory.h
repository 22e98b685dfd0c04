// IClassFactory: the object a module hands out for each of its classes,
// which makes the class's instances.
#pragma once

#include "platform/base/integer_types.h"
#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
    static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // Makes an instance and asks it for `iid`. CLASS_E_NOAGGREGATION when
    // `outer` is given and the class cannot be aggregated.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    // Keeps the module loaded while `lock` is true (counted), whether or not
    // any instance lives.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
