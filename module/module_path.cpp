/*
 * Asks the dynamic linker which loaded object holds this code, makes that name a canonical path,
 * and derives the help folder from it.
 */
#include "module/module_path.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

std::string ModuleFileName()
{
    Dl_info info {};
    link_map* object = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ModuleFileName), &info, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) == 0)
        return "";
    // The program itself has no name in the list of loaded objects.
    std::filesystem::path file = object && object->l_name && *object->l_name ? object->l_name : "/proc/self/exe";
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(file, error);
    return error ? "" : path.string();
}

std::string ModuleHelpFilePath()
{
    std::filesystem::path module = ModuleFileName();
    if (module.empty()) return "";
    // With the module in /a/lib/pagestower, "../../share/pagestower" gives /a/share/pagestower;
    // the normalisation works on the text alone, so the folder need not exist.
    return (module.parent_path() / PAGESTOWER_DATA_FROM_MODULE).lexically_normal().string();
}
