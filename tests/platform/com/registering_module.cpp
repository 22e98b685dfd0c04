// A module whose loading registers a class of the environment, as a layer
// built as a library of its own does from its static initialisers.
#include "platform/com/class_registry.h"
#include "platform/com/guid.h"

namespace {

const bool kRegistered = RegisterPlatformClass(*ParseGuid("{6B1D55E0-3C1F-4E0A-9A57-0D4C1B2E7F31}"),
                                               "Pagestower.TestRegistered", [](REFIID, void** out) {
                                                   *out = nullptr;
                                                   return E_NOINTERFACE;
                                               });

} // namespace

extern "C" int RegisteringModuleLoaded() { return kRegistered ? 1 : 0; }
