// The module's object map: the classes it serves, each with the function
// that makes an instance and the one that registers it. One class,
// CPagestow, whose own file (browser/pagestow.cpp) defines the map, so that
// the module serves the class without including it.
#pragma once

#include "platform/com/unknown.h"

#include <cstddef>

struct ObjectMapEntry {
    CLSID clsid;
    // Makes an instance and asks it for `iid` (the class factory's
    // CreateInstance).
    HRESULT (*createInstance)(IUnknown* outer, REFIID iid, void** out);
    // Writes (true) or removes (false) the class's registration.
    HRESULT (*updateRegistry)(bool registering);
};

constexpr std::size_t kObjectMapSize = 1;
extern const ObjectMapEntry kObjectMap[kObjectMapSize];
