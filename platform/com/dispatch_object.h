// A counted object that offers IDispatch-derived interfaces without a type
// description: name lookups fail and only the members a subclass serves
// through InvokeMember can be called late-bound.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/variant.h"

template <class... Interfaces>
class DispatchObject : public ComObject<Interfaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo) *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, const std::vector<std::wstring>& names, LCID, DISPID* ids) override
    {
        if (!ids) return E_POINTER;
        for (std::size_t i = 0; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override
    {
        return InvokeMember(id, flags, params, result);
    }

protected:
    ~DispatchObject() override = default;

    // Serves one late-bound member; DISP_E_MEMBERNOTFOUND by default.
    virtual HRESULT InvokeMember(DISPID, WORD, DISPPARAMS*, VARIANT*) { return DISP_E_MEMBERNOTFOUND; }
};
