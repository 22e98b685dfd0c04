#include "host/exit_status.h"

#include "platform/html/page_loader.h"
#include "platform/net/url_functions.h"

int StatusOfHttpStatus(long status)
{
    if (status >= 200 && status < 400) return kExitSaved;
    if (status == 401 || status == 407) return kExitLoginRefused;
    return kExitServerError;
}

int StatusOfLoadFailure(const html::PageLoadError& failure, const std::string& address)
{
    using Cause = html::PageLoadError::Cause;
    switch (failure.GetCause()) {
    case Cause::Address:
        return kExitFailed;
    case Cause::Transfer:
    {
        // A page read from disk that cannot be read is a file's failure.
        const std::string scheme = SchemeOf(address);
        return scheme == "http" || scheme == "https" ? kExitNetworkError : kExitFileError;
    }
    case Cause::Tls:
        return kExitTlsError;
    case Cause::Status:
        return StatusOfHttpStatus(failure.Status());
    }
    return kExitFailed;
}

int CombinedStatus(int sofar, int next)
{
    if (sofar == kExitCancelled || next == kExitCancelled) return kExitCancelled;
    if (sofar == kExitSaved || (sofar == kExitFailed && next != kExitSaved)) return next;
    if (next == kExitSaved || next == kExitFailed) return sofar;
    return sofar < next ? sofar : next;
}
