/*
 * Supplies the wording for the message objects' result codes and picks the code for a failed
 * fetch. The descriptions are registered while the program's static objects are initialised, and
 * FetchFailure maps a status to one of the codes described.
 */
#include "platform/cdo/cdo_errors.h"

#include "platform/com/com_error.h"

#include <iterator>

namespace {

constexpr ErrorDescription kDescriptions[] = {
    {CDO_E_UNSUPPORTED_SCHEME, "The address cannot be fetched: only http, https and file addresses can.\r\n"},
    {CDO_E_CONNECTION_FAILED, "The server could not be reached, or the transfer was broken off.\r\n"},
    {CDO_E_NOT_FOUND, "The server reported that the resource was not found.\r\n"},
    {CDO_E_ACCESS_DENIED, "The server refused access to the resource: credentials were missing or not accepted.\r\n"},
    {CDO_E_HTTP_FAILED, "The server answered the request with an error.\r\n"},
    {CDO_E_NO_BODY, "The message has no body yet.\r\n"},
    {ADO_E_FILE_EXISTS, "The file already exists.\r\n"},
    {ADO_E_WRITE_FAILED, "The file could not be written: the folder is missing or read-only, or the disk is full.\r\n"},
    {ADO_E_STREAM_CLOSED, "The stream holds nothing to save.\r\n"},
};

const bool kRegistered = RegisterErrorDescriptions(kDescriptions, std::size(kDescriptions));

} // namespace

namespace cdo {

HRESULT FetchFailure(long status, bool fileMissing)
{
    (void)kRegistered;
    // Tested before status 0, so a missing local file counts as not found and not as a failed
    // connection. A status matching no test, such as 500, ends as CDO_E_HTTP_FAILED.
    if (fileMissing || status == 404 || status == 410) return CDO_E_NOT_FOUND;
    if (status == 401 || status == 403) return CDO_E_ACCESS_DENIED;
    if (status == 0) return CDO_E_CONNECTION_FAILED;
    return CDO_E_HTTP_FAILED;
}

} // namespace cdo
