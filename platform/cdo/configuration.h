// The configuration of a message: a collection of named fields whose
// values take effect with Update.
#pragma once

#include "platform/cdo/cdo_interfaces.h"

namespace cdo {

// A new configuration with no field set; its first reference is the caller's.
ComPtr<IConfiguration> MakeConfiguration();

// The current value of the boolean field `name` of `configuration`;
// `fallback` when there is no configuration, the field was never updated
// or holds no boolean.
bool BooleanField(IConfiguration* configuration, const wchar_t* name, bool fallback);

} // namespace cdo
