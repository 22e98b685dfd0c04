// The entry point of the MHTML writer module (libpagestower-mhtml.so).
#include "platform/cdo/mhtml_writer.h"

extern "C" __attribute__((visibility("default"))) bool PagestowerWriteMhtml(
    const cdo::MhtmlHeaders& headers, const std::vector<cdo::MhtmlPart>& parts, shell::FileHandle& file)
{
    return cdo::WriteMhtml(headers, parts, file);
}
