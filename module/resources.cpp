/*
 * Searches the resource table in order by type and name, ignoring ASCII case; the first match
 * wins, and an unknown pair gives an empty view.
 */
#include "module/resources.h"

#include "platform/base/text.h"

std::string_view LoadModuleResource(std::string_view type, std::string_view name)
{
    for (std::size_t i = 0; i < kModuleResourceCount; ++i) {
        const ModuleResource& resource = kModuleResources[i];
        if (AsciiLower(resource.type) == AsciiLower(type) && AsciiLower(resource.name) == AsciiLower(name))
            return resource.data;
    }
    return {};
}
