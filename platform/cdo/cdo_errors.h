// The result codes of the message objects, each with when it is returned.
// Their descriptions are registered with the system's (com_error.h), so a
// caller's ComErrorMessage reads them.
#pragma once

#include "platform/base/hresult.h"

#include <string>

// The address's scheme is not one a page or part can be fetched from
// (http:, https:, file:).
constexpr HRESULT CDO_E_UNSUPPORTED_SCHEME = MakeHResult(0x80040F01);
// The server could not be reached, or the transfer broke off.
constexpr HRESULT CDO_E_CONNECTION_FAILED = MakeHResult(0x80040F02);
// The server answered 404 or 410, or the local file does not exist.
constexpr HRESULT CDO_E_NOT_FOUND = MakeHResult(0x80040F03);
// The server answered 401 or 403: credentials missing or refused.
constexpr HRESULT CDO_E_ACCESS_DENIED = MakeHResult(0x80040F04);
// The server answered another error status.
constexpr HRESULT CDO_E_HTTP_FAILED = MakeHResult(0x80040F05);
// GetStream or SaveToFile on a message that has no body yet.
constexpr HRESULT CDO_E_NO_BODY = MakeHResult(0x80040F06);
// SaveToFile with adSaveCreateNotExist and the file exists.
constexpr HRESULT ADO_E_FILE_EXISTS = MakeHResult(0x80040F07);
// SaveToFile could not create or complete the file (missing or read-only
// folder, disk full).
constexpr HRESULT ADO_E_WRITE_FAILED = MakeHResult(0x80040F08);
// SaveToFile on a stream that holds no message (one made by class id).
constexpr HRESULT ADO_E_STREAM_CLOSED = MakeHResult(0x80040F09);

namespace cdo {

// The code for a fetch that did not give a body: HTTP status `status`
// (0 when the transfer did not get one), `fileMissing` for a local file
// that could not be read.
HRESULT FetchFailure(long status, bool fileMissing);

} // namespace cdo
