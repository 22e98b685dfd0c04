#include "saving/concurrent_work.h"

#include "platform/net/transfer_cancel.h"
#include "saving/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ConcurrentWork, EveryItemRunsOnceUnderTheCallersCancelAndLocalPageRules)
{
    std::atomic<bool> stop {false};
    const net::TransferCancelScope cancel([&stop] { return stop.load(); });
    const CLocalPageScope local(true);
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> cancelledSeen {0};
    std::atomic<int> notLocal {0};
    ForEachConcurrently(runs.size(), [&](std::size_t i) {
        ++runs[i];
        if (!IsSavingLocalPage()) ++notLocal;
        if (i == 100) stop = true;
        if (stop && net::TransferCancelled()) ++cancelledSeen;
    }, 4);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(notLocal, 0);
    EXPECT_GT(cancelledSeen, 0);
}

TEST(ConcurrentWork, AnExceptionStopsTheWorkAndReachesTheCaller)
{
    // Each item takes a while, so that the other workers cannot finish
    // them all while the exception is being thrown (the first throw of a
    // process takes a while too, on a busy machine all the more).
    std::atomic<int> ran {0};
    EXPECT_THROW(ForEachConcurrently(10000, [&](std::size_t i) {
        ++ran;
        if (i == 5) throw std::runtime_error("no");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }, 4), std::runtime_error);
    EXPECT_LT(ran, 10000);
    // Outside a scope nothing is cancelled, on the workers either.
    std::atomic<int> cancelled {0};
    ForEachConcurrently(50, [&](std::size_t) { cancelled += net::TransferCancelled(); }, 4);
    EXPECT_EQ(cancelled, 0);
}

TEST(ConcurrentWork, BackgroundWorkRunsUnderItsStartersRulesWhileTheStarterGoesOn)
{
    std::atomic<bool> stop {false};
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> notLocal {0};
    std::atomic<int> cancelledSeen {0};
    {
        const net::TransferCancelScope cancel([&stop] { return stop.load(); });
        const CLocalPageScope local(true);
        // No item ends before the starter, back from the constructor, says
        // stop; its cancel test then answers every worker.
        BackgroundWork work(runs.size(), [&](std::size_t i) {
            ++runs[i];
            if (!IsSavingLocalPage()) ++notLocal;
            while (!stop) std::this_thread::yield();
            cancelledSeen += net::TransferCancelled();
        }, 3);
        stop = true;
        work.Wait();
        work.Wait();   // done once
    }
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(notLocal, 0);
    EXPECT_EQ(cancelledSeen, 200);

    // Its exception reaches Wait, once; a work destroyed unwaited waits too.
    BackgroundWork failing(10000, [](std::size_t i) {
        if (i == 5) throw std::runtime_error("no");
    }, 3);
    EXPECT_THROW(failing.Wait(), std::runtime_error);
    EXPECT_NO_THROW(failing.Wait());
    std::atomic<int> ran {0};
    { BackgroundWork unwaited(100, [&](std::size_t) { ++ran; }, 3); }
    EXPECT_EQ(ran, 100);
}

} // namespace
