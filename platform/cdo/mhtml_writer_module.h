// The MHTML writer module as the message objects reach it: found beside the
// environment's own library, in the build tree as in an installation, and
// loaded once, the first time a message is written.
#pragma once

#include "platform/cdo/mhtml_writer.h"
#include "platform/base/hresult.h"

#include <string>

namespace cdo {

// The module's file: libpagestower-mhtml.so in the folder of the library
// this code is part of.
const std::string& MhtmlWriterPath();

// Whether the module's file is there; it is not loaded for the answer.
bool MhtmlWriterInstalled();

// Writes the message with the module, loading it first if need be: S_OK;
// ADO_E_WRITE_FAILED when a write failed or a body could not be read;
// CO_E_DLLNOTFOUND or CO_E_ERRORINDLL when the module cannot be loaded or
// lacks its entry point (CoLastLoadError says why).
HRESULT WriteMhtmlByModule(const MhtmlHeaders& headers, const std::vector<MhtmlPart>& parts,
                           shell::FileHandle& file);

} // namespace cdo
