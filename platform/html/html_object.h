// The base of the document model's counted objects.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

#include <string>
#include <vector>

// HtmlObject<I...> is a ComObject whose IDispatch side names no members: the
// document model is reached through its interfaces' own calls, not through
// late binding. The player controls, which are reached by dispatch
// identifier, override Invoke and GetIDsOfNames.
template <class... Interfaces>
class HtmlObject : public ComObject<Interfaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT, LCID, void** typeInfo) override
    {
        if (typeInfo) *typeInfo = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetIDsOfNames(REFIID, const std::vector<std::wstring>& names, LCID,
                          DISPID* ids) override
    {
        if (!ids) return E_POINTER;
        for (std::size_t i = 0; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    HtmlObject() = default;
};
