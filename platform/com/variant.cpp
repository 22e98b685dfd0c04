/*
 * Reads a VARIANT by its tag: vt alone decides which field counts, so whatever the other fields
 * still hold is ignored.
 */
#include "platform/com/variant.h"

ComPtr<IUnknown> VARIANT::Object() const
{
    if (vt == VT_DISPATCH && pdispVal) return QueryInterfaceAs<IUnknown>(pdispVal);
    if (vt == VT_UNKNOWN) return punkVal;
    return nullptr;
}

bool VARIANT::ToText(std::wstring& text) const
{
    switch (vt) {
    case VT_BSTR: text = bstrVal; return true;
    case VT_I4: text = std::to_wstring(lVal); return true;
    case VT_BOOL: text = boolVal ? L"true" : L"false"; return true;
    default: return false;
    }
}
