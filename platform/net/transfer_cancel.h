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
    // Whether `innermost` or a scope around it says so.
    static bool Cancelled(const TransferCancelScope* innermost);
    friend bool TransferCancelled();
    friend std::function<bool()> CancelTestOfThisThread();
};

// True when a scope of this thread says the user has cancelled (any of the
// nested scopes). False outside every scope.
bool TransferCancelled();

// The test of this thread's scopes as they stand, for threads working for
// this one: a scope made with it on a worker cancels that worker's
// transfers and reads when this thread's would be. Calls from several
// threads are made one at a time (the tests need not be thread-safe). Use
// it only while this thread's scopes live: it refers to them.
std::function<bool()> CancelTestOfThisThread();

} // namespace net
