#include "platform/cdo/mhtml_writer_module.h"

#include "platform/cdo/cdo_errors.h"
#include "platform/com/class_registry.h"

#include <unistd.h>

namespace cdo {

const std::string& MhtmlWriterPath()
{
    static const std::string path = EnvironmentModulePath("libpagestower-mhtml.so");
    return path;
}

bool MhtmlWriterInstalled()
{
    return !MhtmlWriterPath().empty() && ::access(MhtmlWriterPath().c_str(), R_OK) == 0;
}

HRESULT WriteMhtmlByModule(const MhtmlHeaders& headers, const std::vector<MhtmlPart>& parts,
                           shell::FileHandle& file)
{
    // Loading a module already loaded gives it again; it stays for the
    // process (it has no DllCanUnloadNow).
    HMODULE module = CoLoadLibrary(MhtmlWriterPath());
    if (!module) return CO_E_DLLNOTFOUND;
    auto write = reinterpret_cast<WriteMhtmlFunction>(GetProcAddress(module, kWriteMhtmlExport));
    if (!write) return CO_E_ERRORINDLL;
    return write(headers, parts, file) ? S_OK : ADO_E_WRITE_FAILED;
}

} // namespace cdo
