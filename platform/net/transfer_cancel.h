// Cancelling transfers while they run.
//
// The thread that runs transfers for the user (the page loader's, a save's)
// makes a TransferCancelScope with a test that says whether the user has
// asked to stop. While the scope lives, every transfer started on that
// thread, and every read of a body there, asks the test at least every
// 100 ms and, once it says yes, ends at once: the transfer fails with
// kCancelledReason and is not kept in the download cache.
//
// The test runs on the scope's thread; it is called often, so it must be
// cheap (an atomic flag, a clock).
#pragma once

#include <functional>

namespace net {

// The reason a cancelled transfer or read gives.
inline constexpr char kCancelledReason[] = "cancelled";

class TransferCancelScope {
public:
    explicit TransferCancelScope(std::function<bool()> cancelled);
    ~TransferCancelScope();
    TransferCancelScope(const TransferCancelScope&) = delete;
    TransferCancelScope& operator=(const TransferCancelScope&) = delete;

private:
    std::function<bool()> cancelled_;
    TransferCancelScope* outer_;
    friend bool TransferCancelled();
};

// True when a scope of this thread says the user has cancelled (any of the
// nested scopes). False outside every scope.
bool TransferCancelled();

} // namespace net
