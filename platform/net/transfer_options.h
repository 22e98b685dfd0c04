// Limits every transfer of the net layer shares.
#pragma once

namespace net {

struct TransferOptions {
    long connectTimeoutSeconds = 15;
    // A transfer slower than one byte a second for this long is cut off.
    long stallTimeoutSeconds = 30;
    // The longest one transfer may take, however steadily it trickles; 0
    // for no bound.
    long totalTimeoutSeconds = 600;
    long maxRedirects = 10;
};

// The process's options. Changing them affects transfers started afterwards
// (tests shorten the time-outs).
TransferOptions& CurrentTransferOptions();

} // namespace net
