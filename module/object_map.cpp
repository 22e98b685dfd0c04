/*
 * Binds CLSID_Pagestow to static CPagestow functions; a further row needs kObjectMapSize raised.
 */
#include "module/object_map.h"

#include "browser/pagestow.h"
#include "module/interfaces.h"

const ObjectMapEntry kObjectMap[kObjectMapSize] = {
    {CLSID_Pagestow, &CPagestow::CreateInstance, &CPagestow::UpdateRegistry},
};
