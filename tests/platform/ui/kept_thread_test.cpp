// Kept threads: work runs as on a thread of its own, join sees all it did,
// and the system thread under it serves the next work once it is done.
#include "platform/ui/kept_thread.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <vector>

namespace {

pid_t SystemThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

TEST(KeptThread, JoinSeesTheWorkAndItsCapturesAreGone)
{
    int result = 0;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    KeptThread thread([&result, held = std::move(held)] { result = *held * 6; });
    ASSERT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(watch.expired()) << "the work's captures outlived join";
}

TEST(KeptThread, TheNextWorkRunsOnTheThreadTheLastOneLeft)
{
    pid_t first = 0, second = 0;
    KeptThread([&first] { first = SystemThread(); }).join();
    KeptThread([&second] { second = SystemThread(); }).join();
    EXPECT_NE(first, SystemThread());
    EXPECT_EQ(second, first);
}

TEST(KeptThread, WorkStartedTogetherRunsTogether)
{
    // Each piece waits for all the others: they finish only on threads of
    // their own, kept ones and new ones alike.
    constexpr int kPieces = 12;
    std::barrier meeting(kPieces);
    std::atomic<int> done {0};
    {
        std::vector<KeptThread> threads;
        for (int i = 0; i < kPieces; ++i)
            threads.emplace_back([&] {
                meeting.arrive_and_wait();
                ++done;
            });
    }  // the threads' ends wait for their work
    EXPECT_EQ(done.load(), kPieces);
}

TEST(KeptThread, AnAssignedThreadWaitsForTheWorkItReplaces)
{
    std::atomic<int> done {0};
    KeptThread thread([&done] { ++done; });
    thread = KeptThread([&done] { ++done; });
    thread.join();
    EXPECT_EQ(done.load(), 2);
}

} // namespace
