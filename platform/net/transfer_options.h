// Limits and trust settings every transfer of the net layer shares.
#pragma once

#include <string>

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
};

// The process's options. Changing them affects transfers started afterwards
// (tests shorten the time-outs).
TransferOptions& CurrentTransferOptions();

} // namespace net
