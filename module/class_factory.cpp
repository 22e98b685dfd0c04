/*
 * Passes creation on to the map entry's function, and lock requests to the count kept by gModule.
 */
#include "module/class_factory.h"

#include "module/zopagestow_module.h"

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return entry_.createInstance(outer, iid, out);
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    // Each lock needs its own unlock, or the count stays raised.
    if (lock) gModule.Lock();
    else gModule.Unlock();
    return S_OK;
}
