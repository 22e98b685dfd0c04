/*
 * Runs indexed work on several threads that draw the next index from one shared counter, the
 * calling thread drawing beside its workers. ForEachConcurrently joins the workers before it
 * returns or rethrows, which is what lets them use its locals by reference. BackgroundWork runs
 * that function on one more thread and holds its exception for Wait.
 */
#include "saving/concurrent_work.h"

#include "platform/net/transfer_cancel.h"
#include "platform/ui/kept_thread.h"
#include "saving/fetch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

std::size_t WorkerCount()
{
    // Asked once: each asking reads a file of the kernel's.
    static const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp<std::size_t>(processors, 1, 8);
}

void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most)
{
    const std::size_t threads = std::min(most, count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next {0};
    std::atomic<bool> stop {false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto drain = [&] {
        try {
            // fetch_add gives each index to one thread only. With count 3, draws of 0, 1 and 2 are
            // worked and a draw of 3 or more ends that thread's loop.
            for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) work(i);
        } catch (...) {
            stop = true;
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    // The local-page flag is thread_local, so it is read on the caller here and set again inside
    // each worker.
    const bool localPage = IsSavingLocalPage();
    std::function<bool()> cancelled = net::CancelTestOfThisThread();
    std::vector<KeptThread> workers;
    workers.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back([&] {
                const net::TransferCancelScope cancel(cancelled);
                const CLocalPageScope local(localPage);
                drain();
            });
    } catch (...) {
        // Fewer threads than hoped for: those that started, and this one, do it all.
    }
    drain();
    for (KeptThread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

BackgroundWork::BackgroundWork(std::size_t count, std::function<void(std::size_t)> work, std::size_t threads)
    : work_(std::move(work))
{
    const bool localPage = IsSavingLocalPage();
    auto run = [this, count, threads, localPage, cancelled = net::CancelTestOfThisThread()] {
        const net::TransferCancelScope cancel(cancelled);
        const CLocalPageScope local(localPage);
        try {
            ForEachConcurrently(count, work_, threads);
        } catch (...) {
            failure_ = std::current_exception();
        }
    };
    try {
        thread_ = KeptThread(run);
    } catch (const std::system_error&) {
        run();   // no thread to be had: the work is done now, Wait finds it done
    }
}

BackgroundWork::~BackgroundWork()
{
    if (thread_.joinable()) thread_.join();
}

void BackgroundWork::Wait()
{
    // Joining first makes the thread's write to failure_ visible here; the exchange clears it, so
    // a second Wait does not throw again.
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}
