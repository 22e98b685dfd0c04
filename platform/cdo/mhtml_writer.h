// Writing an MHTML message (RFC 2557): a multipart/related message whose
// first part is the page and whose further parts are the resources it
// uses, each located by its address.
//
// The writer is built on GMime, which with the libraries it brings costs
// every process about 3 ms to load; so it is a module of its own,
// libpagestower-mhtml.so beside the environment's library, loaded the first
// time an archive is written (mhtml_writer_module.h). WriteMhtml is its
// code; the rest of the environment reaches it through the module.
#pragma once

#include "platform/net/download_cache.h"
#include "platform/shell/file_calls.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace cdo {

// One body part: text parts (text/*) are written quoted-printable with
// their charset, every other part base64. The body is read while the
// message is written, never copied whole.
struct MhtmlPart {
    std::string location;   // Content-Location: the part's full address
    std::string mediaType;  // "text/html", "image/png"
    std::string charset;    // for text parts; "" for none
    std::shared_ptr<const net::CachedBody> body;
};

struct MhtmlHeaders {
    std::string from;       // written as it stands when ASCII
    std::string subject;    // UTF-8; RFC 2047 encoded when not ASCII
    std::time_t date = 0;
};

// Writes the message to the open `file` (not closed here), lines ending in
// CRLF. False when a write failed or a body could not be read.
bool WriteMhtml(const MhtmlHeaders& headers, const std::vector<MhtmlPart>& parts, shell::FileHandle& file);

// The module's one export: WriteMhtml under a name without C++ mangling.
using WriteMhtmlFunction = bool (*)(const MhtmlHeaders&, const std::vector<MhtmlPart>&, shell::FileHandle&);
constexpr char kWriteMhtmlExport[] = "PagestowerWriteMhtml";

} // namespace cdo
