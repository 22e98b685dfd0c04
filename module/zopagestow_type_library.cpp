/*
 * Describes the module's type library as data and makes library objects from it. The module reads
 * the same description when it unregisters the library, so both steps agree on identifier and
 * version.
 */
#include "module/zopagestow_type_library.h"

#include "module/interfaces.h"

const TypeLibraryDescription& ZoPagestowTypeLibraryDescription()
{
    // Built on the first call, which C++ makes thread-safe, and shared afterwards, so the returned
    // reference stays valid between calls.
    static const TypeLibraryDescription library {
        LIBID_ZoPagestow,
        L"ZoPagestow",
        L"ZoPagestow 1.0 Type Library",
        1,
        0,
        0,
        {
            TypeDescription {
                TKIND_DISPATCH,
                IPagestow::iid,
                L"IPagestow",
                L"IPagestow Interface",
                TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
                {FunctionDescription {DISPID_SAVE2, L"Save2", L"method Save2", {{L"lpDisp", VT_DISPATCH}}}},
                {},
            },
            TypeDescription {
                TKIND_COCLASS,
                CLSID_Pagestow,
                L"CPagestow",
                L"Pagestow Class",
                TYPEFLAG_FCANCREATE,
                {},
                {IPagestow::iid},
            },
        },
    };
    return library;
}

ComPtr<ITypeLib> LoadZoPagestowTypeLib() { return CreateTypeLib(ZoPagestowTypeLibraryDescription()); }
