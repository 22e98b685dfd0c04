/*
 * Links each thread's live scopes into a stack, which TransferCancelled() walks from the innermost
 * outwards.
 */
#include "platform/net/transfer_cancel.h"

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

// Scopes must end in reverse order of creation, on their own thread, or tInnermost would dangle.
TransferCancelScope::~TransferCancelScope() { tInnermost = outer_; }

bool TransferCancelled()
{
    // An empty test counts as no; the first yes ends the walk.
    for (const TransferCancelScope* scope = tInnermost; scope; scope = scope->outer_)
        if (scope->cancelled_ && scope->cancelled_()) return true;
    return false;
}

} // namespace net
