// The class factory the module hands out for each class of its object map
// (the interface it implements is platform/com/class_factory.h). Made on
// the first request for the class and kept by the module object until the
// module is unloaded.
#pragma once

#include "module/object_map.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"

class CObjectMapFactory final : public ComObject<IClassFactory> {
public:
    explicit CObjectMapFactory(const ObjectMapEntry& entry) : entry_(entry) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    // Counts against the module's lock count: a locked module is not
    // unloaded, whether or not any instance lives.
    HRESULT LockServer(BOOL lock) override;

private:
    ~CObjectMapFactory() override = default;

    const ObjectMapEntry& entry_;
};
