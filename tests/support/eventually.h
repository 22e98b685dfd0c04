// Waiting in tests for what another thread brings about.
#pragma once

#include "platform/ui/message_loop.h"

#include <chrono>
#include <thread>

namespace testing_support {

// Waits for a condition another thread brings about; the limit only keeps a
// broken build from hanging.
template <class Condition>
bool Eventually(Condition condition)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True once the thread `id` has ended (its message queue is gone).
inline bool ThreadEnded(DWORD id)
{
    return Eventually([id] { return !PostThreadMessageA(id, WM_NULL, 0, 0); });
}

} // namespace testing_support
