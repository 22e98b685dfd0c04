// The message queue of one thread: the layer's own machinery behind
// GetMessageA, PostThreadMessageA and SendMessageA. Not for the system's code.
//
// Posted messages wait in order for GetMessageA. Messages sent from another
// thread wait in a second list and are handed to their window procedure by
// the receiving thread whenever it waits (in GetMessageA or in a send of its
// own), so a sender blocks until its message has been handled, as the
// progress window's callers expect. A queue is closed when its thread ends:
// later posts fail, and sends still waiting are answered with 0.
#pragma once

#include "platform/ui/ui_types.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace ui_detail {

class ThreadQueue;

struct SentMessage {
    MSG message;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    std::atomic<bool> done {false};

    // Stores the answer and wakes the sender.
    void Complete(LRESULT answer);
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD id);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD Id() const { return id_; }

    // Any thread. False when the queue is closed.
    bool Post(const MSG& message);
    bool Send(std::shared_ptr<SentMessage> message);
    void Wake();

    // Owner thread only.
    // Waits for the next posted message, handling sent ones meanwhile.
    MSG Get();
    // Waits until `sent` is answered, handling messages sent to this thread.
    void WaitFor(const SentMessage& sent);
    // Refuses further messages and answers the sends still waiting with 0.
    void Close();

private:
    // Hands every waiting sent message to its window; true if there was one.
    bool ServeSent();
    // Blocks until something may have arrived (a wake-up or console input).
    void Wait();

    const DWORD id_;
    int wakeFd_ = -1;
    std::mutex lock_;
    bool closed_ = false;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a live thread; null when it has ended or never existed.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Makes and registers the queue of a thread about to be started, so that
// messages posted to it before it runs are kept.
std::shared_ptr<ThreadQueue> RegisterNewQueue();
// Makes `queue` the calling thread's queue (the first thing a new thread does).
void AdoptQueue(std::shared_ptr<ThreadQueue> queue);
// The end of a thread: its windows are destroyed, its queue closed and
// forgotten.
void EndCurrentThread();

} // namespace ui_detail
