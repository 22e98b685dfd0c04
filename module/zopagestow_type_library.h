// The module's own type library (TYPELIB 1): "ZoPagestow", version 1.0, with
// the dual interface IPagestow (Save2, dispatch identifier 1) and the
// creatable class CPagestow whose default interface it is. Its objects are
// made by the type library layer (platform/com/type_library.h).
#pragma once

#include "platform/com/type_library.h"

const TypeLibraryDescription& ZoPagestowTypeLibraryDescription();

// The library object, made anew from the description.
ComPtr<ITypeLib> LoadZoPagestowTypeLib();
