#include "platform/ui/kept_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct KeptThread::Job {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

namespace {

// How many threads wait for work at most, and for how long: a batch's page
// after page finds them; a program that has stopped saving lets them go.
constexpr std::size_t kMostWaiting = 32;
constexpr std::chrono::seconds kWaitLimit {5};

using Job = KeptThread::Job;

// A thread waiting for work, on its own stack while it waits.
struct Waiting {
    std::condition_variable wake;
    std::shared_ptr<Job> job;
};

class Threads {
public:
    void Run(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard guard(lock_);
            if (!waiting_.empty()) {
                Waiting* thread = waiting_.back();
                waiting_.pop_back();
                thread->job = std::move(job);
                thread->wake.notify_one();
                return;
            }
        }
        std::thread([this, job = std::move(job)]() mutable { Serve(std::move(job)); }).detach();
    }

private:
    void Serve(std::shared_ptr<Job> job) noexcept
    {
        Waiting self;
        while (job) {
            job->work();
            job->work = nullptr;  // what the work holds goes before it is said to be done
            // Waiting again before the work is said to be done: whoever
            // starts more work once it is finds this thread there.
            bool kept = false;
            {
                std::lock_guard guard(lock_);
                kept = waiting_.size() < kMostWaiting;
                if (kept) waiting_.push_back(&self);
            }
            {
                std::lock_guard guard(job->lock);
                job->done = true;
            }
            job->finished.notify_all();
            job.reset();
            if (!kept) return;
            std::unique_lock guard(lock_);
            if (!self.wake.wait_for(guard, kWaitLimit, [&] { return self.job != nullptr; })) {
                std::erase(waiting_, &self);
                return;
            }
            job = std::move(self.job);
        }
    }

    std::mutex lock_;
    std::vector<Waiting*> waiting_;  // under lock_
};

// Never destroyed: waiting threads may still use it while the program ends.
Threads& TheThreads()
{
    static Threads* threads = new Threads;
    return *threads;
}

} // namespace

KeptThread::KeptThread(std::function<void()> work) : job_(std::make_shared<Job>())
{
    job_->work = std::move(work);
    TheThreads().Run(job_);
}

KeptThread::~KeptThread()
{
    if (joinable()) join();
}

KeptThread& KeptThread::operator=(KeptThread&& other) noexcept
{
    if (this != &other) {
        if (joinable()) join();
        job_ = std::move(other.job_);
    }
    return *this;
}

void KeptThread::join()
{
    std::unique_lock guard(job_->lock);
    job_->finished.wait(guard, [this] { return job_->done; });
    guard.unlock();
    job_.reset();
}
