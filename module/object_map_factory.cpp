/*
 * Passes creation on to the object map's entry and server locks to the module's count, keeping no
 * lock count itself.
 */
#include "module/object_map_factory.h"

#include "module/zopagestow_module.h"

HRESULT CObjectMapFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    return entry_.createInstance(outer, iid, out);
}

HRESULT CObjectMapFactory::LockServer(BOOL lock)
{
    if (lock) gModule.Lock();
    else gModule.Unlock();
    return S_OK;
}
