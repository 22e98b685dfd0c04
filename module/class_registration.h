// The registration of a class, generated from its registration attributes:
// its ProgIDs under HKEY_CLASSES_ROOT and its key under CLSID, as a
// registration script (platform/registry/registrar.h) whose replacements
// the module fills in: %FriendlyName%, %MODULE% (the module's path),
// %MODULETYPE% (InprocServer32), %MODULEGUID% (the type library) and
// %APPID%.
#pragma once

#include "platform/com/guid.h"

#include <string>

struct ClassRegistration {
    CLSID clsid;
    std::string progId;                    // "ZoPagestow.Pagestow.1"
    std::string versionIndependentProgId;  // "ZoPagestow.Pagestow"
    std::string threadingModel;            // "apartment"
};

// The script. Unregistering it removes the ProgIDs' keys and the class's
// key with everything below it; the CLSID key stays.
std::string ClassRegistrationScript(const ClassRegistration& registration);
