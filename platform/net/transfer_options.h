// Limits and trust settings every transfer of the net layer shares, and
// what the user adds to every request (cookies, request lines, the user
// agent). Any engine that makes requests for a page reads them here.
#pragma once

#include <string>
#include <vector>

namespace net {

struct TransferOptions {
    long connectTimeoutSeconds = 15;
    // A transfer slower than one byte a second for this long is cut off.
    long stallTimeoutSeconds = 30;
    // The longest one transfer may take, however steadily it trickles; 0
    // for no bound.
    long totalTimeoutSeconds = 600;
    long maxRedirects = 10;
    // The certificates https peers are checked against, in place of the
    // system's: a file of PEM certificates and a folder hashed as OpenSSL
    // reads one (c_rehash). Empty for the system's own. They start as
    // SSL_CERT_FILE and SSL_CERT_DIR say, as in every OpenSSL program.
    std::string caFile;
    std::string caFolder;
    // False: https peers and their names are not checked at all.
    bool verifyPeer = true;

    // The User-Agent of every request in place of the transfer's own;
    // empty to keep each transfer's.
    std::string userAgent;
    // The Referer of every request; empty for none.
    std::string referer;
    // Request lines ("Name: value") added to every request. A line that
    // carries a login (Authorization, Cookie) goes only to the origin of
    // `loginSite`, as credentials written in an address do, and to no
    // other site.
    std::vector<std::string> headers;
    std::string loginSite;
    // A cookies.txt file (the Netscape format): its cookies go into one
    // cookie engine all transfers share, which sends each only where its
    // domain, path and secure flag allow and keeps what servers set.
    // Empty for no cookies at all. Read when the first transfer starts.
    std::string cookieFile;
    // Cookies held in memory only, as lines of cookies.txt: those a save
    // must write nowhere (the ones the user's browser hands over). They go
    // into the same engine as those of cookieFile.
    std::vector<std::string> cookies;

    // For a process that saves page after page from one site: a queue, once
    // done, leaves its connections to the next (while the process has
    // descriptors to spare) instead of the next connecting anew, three or
    // four times a page. Off elsewhere: a server that gives each connection
    // a thread of its own keeps one for each idle connection, and Chromium,
    // loading a page, needs its own.
    bool keepConnections = false;
};

// The process's options. Changing them affects transfers started afterwards
// (tests shorten the time-outs).
TransferOptions& CurrentTransferOptions();

// True when the request line `line` carries a login: an Authorization or
// Cookie line.
bool CarriesLogin(const std::string& line);
// True when a request to `url` is for the site of `options.loginSite`, the
// one site the lines that carry a login go to.
bool ForLoginSite(const TransferOptions& options, const std::string& url);

} // namespace net
