// What the module's type library declares, as C++: the identifiers fixed
// once for the module, its ProgIDs, and the dual interface IPagestow. Both
// the module and the programs that create its class include it.
#pragma once

#include "platform/com/dispatch.h"

// The class of the browser command object (CPagestow).
constexpr CLSID CLSID_Pagestow = MakeGuid("{D4A6DEA2-93C3-401C-A32D-3A9BDB04A21B}");
// The module's own identifier: the type library's and the AppID.
constexpr GUID LIBID_ZoPagestow = MakeGuid("{0C43D6BD-7DFA-4EC1-8F47-37BBB897292B}");

constexpr char kPagestowProgId[] = "ZoPagestow.Pagestow.1";
constexpr char kPagestowVersionIndependentProgId[] = "ZoPagestow.Pagestow";

// The dispatch identifier of IPagestow::Save2.
constexpr DISPID DISPID_SAVE2 = 1;

// The browser's way into the module: the context-menu script calls Save2
// with the page's document (late-bound, through IDispatch).
struct IPagestow : IDispatch {
    static constexpr IID iid = MakeGuid("{63A79A18-D7A4-4C9F-92C5-C45633BB0C58}");
    using Base = IDispatch;

    // Saves the page whose document `lpDisp` is (it must answer
    // IHTMLDocument2; anything else is ignored). Always S_OK.
    virtual HRESULT Save2(IDispatch* lpDisp) = 0;

protected:
    ~IPagestow() = default;
};
