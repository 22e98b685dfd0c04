// The independent part of a saving stage's work spread over a few threads:
// reading, detecting and writing hundreds of resources need not wait for
// one another, while naming them and recording the results in the page-info
// document stay on the caller's thread, in document order.
#pragma once

#include "platform/ui/kept_thread.h"

#include <cstddef>
#include <exception>
#include <functional>

// How many threads ForEachConcurrently uses at most: the processor count,
// up to 8 (past that the disk and the folder's lock are what is waited for).
std::size_t WorkerCount();

// Calls work(i) once for every i in [0, count), on up to `threads`
// threads (the caller's among them), in no set order, and returns when all
// are done. The workers' transfers and reads answer the caller's cancel
// test (net/transfer_cancel.h), and fetch.h's local-page rule is the
// caller's. An exception from work stops the other workers before their
// next item and is rethrown here once every worker has stopped.
void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& work,
                         std::size_t threads = WorkerCount());

// ForEachConcurrently started on a thread of its own, under the starting
// thread's cancel test and local-page rule, for a caller that has other
// work to do meanwhile (when no thread can be had, the work is done in the
// constructor). Wait returns once every item is done and rethrows the
// exception that stopped the work, if any; destroying the object waits too
// (and drops the exception).
class BackgroundWork {
public:
    BackgroundWork(std::size_t count, std::function<void(std::size_t)> work, std::size_t threads = WorkerCount());
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void Wait();

private:
    std::function<void(std::size_t)> work_;
    std::exception_ptr failure_;
    KeptThread thread_;
};
