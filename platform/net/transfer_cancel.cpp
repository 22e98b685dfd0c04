/*
 * Keeps each thread's scopes as a linked list, innermost first; a cancel test walks it outwards
 * until one scope says yes.
 */
#include "platform/net/transfer_cancel.h"

#include <memory>
#include <mutex>
#include <utility>

namespace net {
namespace {

thread_local TransferCancelScope* tInnermost = nullptr;

} // namespace

TransferCancelScope::TransferCancelScope(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(tInnermost)
{
    tInnermost = this;
}

// Scopes must end in reverse order of their making, on the thread that made them, or tInnermost
// would point at a dead one.
TransferCancelScope::~TransferCancelScope() { tInnermost = outer_; }

bool TransferCancelScope::Cancelled(const TransferCancelScope* innermost)
{
    for (const TransferCancelScope* scope = innermost; scope; scope = scope->outer_)
        if (scope->cancelled_ && scope->cancelled_()) return true;
    return false;
}

bool TransferCancelled() { return TransferCancelScope::Cancelled(tInnermost); }

std::function<bool()> CancelTestOfThisThread()
{
    const TransferCancelScope* innermost = tInnermost;
    if (!innermost) return {};
    // Copies of the returned function share this one mutex, so their calls exclude each other.
    auto lock = std::make_shared<std::mutex>();
    return [innermost, lock] {
        std::lock_guard<std::mutex> guard(*lock);
        return TransferCancelScope::Cancelled(innermost);
    };
}

} // namespace net
