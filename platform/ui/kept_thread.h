// Threads for pieces of work, kept once their work is done for the next
// piece: a process that saves page after page would otherwise make and end
// some ten threads a page (the transfer lanes, the savers' workers), each
// costing the kernel tens of microseconds to make and to end.
//
// A KeptThread is used as a std::thread is (started with its work, joined),
// but the system thread under it may have run other work before and runs
// more after: thread_local state outlives the work (the work's own scopes
// end with it), and it keeps the signal mask it was made with. Windows and
// their message queues have threads of their own (thread.h).
#pragma once

#include <functional>
#include <memory>

class KeptThread {
public:
    KeptThread() noexcept = default;
    // Runs `work` on a kept thread, or on a new one when none waits. Throws
    // std::system_error when no thread can be had. Work that throws ends
    // the program, as it would on a std::thread.
    explicit KeptThread(std::function<void()> work);
    // Waits for the work, as join does.
    ~KeptThread();
    KeptThread(KeptThread&&) noexcept = default;
    KeptThread& operator=(KeptThread&& other) noexcept;

    bool joinable() const noexcept { return job_ != nullptr; }
    // Returns once the work has returned; everything it did is seen here.
    void join();

    struct Job;

private:
    std::shared_ptr<Job> job_;
};
