// The program's exit statuses: wget's where a cause fits, and 130 for a
// cancel, as shells report a command ended by Ctrl-C. The manual page lists
// them (EXIT STATUS).
#pragma once

#include <string>

namespace html {
class PageLoadError;
}

enum ExitStatus : int {
    kExitSaved = 0,
    kExitFailed = 1,        // a failure no other status names
    kExitUsage = 2,         // the command line is wrong, or no terminal to ask on
    kExitFileError = 3,     // a file could not be read, written or replaced
    kExitNetworkError = 4,  // no answer: a name not found, a refused connection, a time-out
    kExitTlsError = 5,      // the https server was not trusted, or TLS failed
    kExitLoginRefused = 6,  // the server asked for a login (HTTP 401, 407)
    kExitServerError = 8,   // the server answered with another error status
    kExitCancelled = 130,   // the user cancelled
};

// The status of a page the browser could not load from `address` (as the
// user gave it: a page's address or a local file's path).
int StatusOfLoadFailure(const html::PageLoadError& failure, const std::string& address);

// The status of a server's answer: 0 for a success.
int StatusOfHttpStatus(long status);

// The status of a run of several saves that ended `sofar` and then `next`:
// a cancel above all; then, as wget does, the lowest of the failures other
// than the generic one, which counts only when there is no other.
int CombinedStatus(int sofar, int next);
