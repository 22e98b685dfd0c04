/*
 * Gives a thread a queue with two lists, posted messages and messages sent from other threads, and
 * an eventfd that interrupts its wait. A registry maps thread ids to queues, so a post or send
 * finds the receiving thread, appends under that queue's lock and wakes it. The owning thread
 * answers sent messages first and takes one posted message at a time. A sender blocks in a loop
 * that keeps serving its own incoming sends, so two threads sending to each other both get on.
 * EndCurrentThread takes the queue down when the thread finishes.
 */
#include "platform/ui/thread_queue.h"

#include "platform/ui/console_backend.h"
#include "platform/ui/control_procedures.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window_object.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ui_detail {

namespace {

struct QueueRegistry {
    std::mutex lock;
    DWORD next = 1;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed: window threads may still post while the program exits.
QueueRegistry& Registry()
{
    static QueueRegistry* registry = new QueueRegistry;
    return *registry;
}

// The calling thread's queue. A thread that got its queue on first use
// (rather than from CreateThread) ends it when it exits.
struct CurrentSlot {
    std::shared_ptr<ThreadQueue> queue;
    // After the EndCurrentThread that CreateThread runs, the slot is already empty and this second
    // call returns at once.
    ~CurrentSlot() { EndCurrentThread(); }
};
thread_local CurrentSlot current;

} // namespace

void SentMessage::Complete(LRESULT answer)
{
    result = answer;
    // The release store publishes the result: a sender that loads done as true with acquire also
    // sees the answer. Waking comes last, so the woken sender finds done set.
    done.store(true, std::memory_order_release);
    if (sender) sender->Wake();
}

ThreadQueue::ThreadQueue(DWORD id) : id_(id), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ThreadQueue::~ThreadQueue()
{
    if (wakeFd_ >= 0) close(wakeFd_);
}

void ThreadQueue::Wake()
{
    std::uint64_t one = 1;
    // A full counter still wakes the reader; nothing to do on failure.
    (void)!write(wakeFd_, &one, sizeof one);
}

bool ThreadQueue::Post(const MSG& message)
{
    {
        std::lock_guard guard(lock_);
        if (closed_) return false;
        posted_.push_back(message);
    }
    Wake();
    return true;
}

bool ThreadQueue::Send(std::shared_ptr<SentMessage> message)
{
    {
        std::lock_guard guard(lock_);
        if (closed_) return false;
        sent_.push_back(std::move(message));
    }
    Wake();
    return true;
}

bool ThreadQueue::ServeSent()
{
    bool served = false;
    for (;;) {
        std::shared_ptr<SentMessage> next;
        {
            std::lock_guard guard(lock_);
            if (sent_.empty()) return served;
            // The message leaves the list before it is handled, and the lock is free during the
            // call, since the window procedure may itself post to this queue or serve the rest of
            // the list.
            next = std::move(sent_.front());
            sent_.pop_front();
        }
        served = true;
        LRESULT answer = 0;
        // A window that is gone, or belongs to another thread, leaves the answer 0; Complete still
        // runs, because the sender waits until it does.
        if (auto window = FindWindowObject(next->message.hwnd); window && window->thread == id_)
            answer = CallWindowProcedure(window, next->message.message, next->message.wParam,
                                         next->message.lParam);
        next->Complete(answer);
    }
}

void ThreadQueue::Wait()
{
    std::vector<pollfd> fds {{wakeFd_, POLLIN, 0}};
    ConsoleBackend::Instance().AddInputFds(id_, fds);
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
    // Reading sets the counter back to 0, so three wake-ups before this point end one wait, and
    // the callers then look at their lists again. The descriptor does not block, so the read also
    // returns when only console input ended the poll.
    std::uint64_t count;
    (void)!read(wakeFd_, &count, sizeof count);
    if (fds.size() > 1) ConsoleBackend::Instance().HandleInput(fds.data() + 1, fds.size() - 1);
}

MSG ThreadQueue::Get()
{
    for (;;) {
        ServeSent();
        {
            std::lock_guard guard(lock_);
            if (!posted_.empty()) {
                MSG message = posted_.front();
                posted_.pop_front();
                return message;
            }
            // A send that arrived after ServeSent found the list empty is served before waiting.
            if (!sent_.empty()) continue;
        }
        Wait();
    }
}

void ThreadQueue::WaitFor(const SentMessage& sent)
{
    while (!sent.done.load(std::memory_order_acquire)) {
        // A handler run here may send in turn, and its nested wait can use up the wake-up meant
        // for this one; going back to the test of done catches that.
        if (ServeSent()) continue;
        if (sent.done.load(std::memory_order_acquire)) return;
        Wait();
    }
}

void ThreadQueue::Close()
{
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Closing and emptying share one lock hold, so no send can slip in between and stay
        // unanswered. The answers go out after the lock is released.
        waiting.swap(sent_);
        posted_.clear();
    }
    for (auto& message : waiting) message->Complete(0);
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!current.queue) {
        auto& registry = Registry();
        std::lock_guard guard(registry.lock);
        current.queue = std::make_shared<ThreadQueue>(registry.next++);
        registry.queues.emplace(current.queue->Id(), current.queue);
    }
    return current.queue;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto found = registry.queues.find(threadId);
    return found == registry.queues.end() ? nullptr : found->second;
}

std::shared_ptr<ThreadQueue> RegisterNewQueue()
{
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto queue = std::make_shared<ThreadQueue>(registry.next++);
    registry.queues.emplace(queue->Id(), queue);
    return queue;
}

void AdoptQueue(std::shared_ptr<ThreadQueue> queue)
{
    current.queue = std::move(queue);
}

void EndCurrentThread()
{
    if (!current.queue) return;
    // The windows go while the queue is still open and registered. The slot is emptied last,
    // because CurrentQueue would make a fresh queue for a thread whose slot is empty.
    DestroyThreadWindows(current.queue->Id());
    current.queue->Close();
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.lock);
        registry.queues.erase(current.queue->Id());
    }
    current.queue.reset();
}

} // namespace ui_detail

using namespace ui_detail;

struct ThreadObject {
    DWORD id = 0;
    pid_t systemId = 0;  // the kernel's thread id, for the priority
};

HANDLE CreateThread(void* /*security*/, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId)
{
    if (!start || flags != 0 || stackSize != 0) return nullptr;
    auto queue = RegisterNewQueue();
    auto handle = std::make_unique<ThreadObject>();
    handle->id = queue->Id();
    std::promise<pid_t> started;
    auto systemId = started.get_future();
    try {
        std::thread([queue, start, parameter, started = std::move(started)]() mutable {
            AdoptQueue(queue);
            started.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
            start(parameter);
            EndCurrentThread();
        }).detach();
    } catch (const std::system_error&) {
        auto& registry = Registry();
        std::lock_guard guard(registry.lock);
        // No thread will run to take the queue out of the registry, so it is done here.
        registry.queues.erase(queue->Id());
        return nullptr;
    }
    // Blocks until the new thread has reported its kernel id, so the handle is complete before the
    // caller can use it.
    handle->systemId = systemId.get();
    if (threadId) *threadId = handle->id;
    return handle.release();
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (!thread) return false;
    // Niceness runs the other way: a higher priority is a lower nice value.
    errno = 0;
    // getpriority can rightly return -1, so only errno, cleared before the call, tells a failure.
    int base = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return false;
    // With a base of 0, THREAD_PRIORITY_HIGHEST (2) asks for the nice value -2.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread->systemId), base - priority) == 0;
}

BOOL CloseHandle(HANDLE handle)
{
    delete handle;
    return true;
}

DWORD GetCurrentThreadId()
{
    return CurrentQueue()->Id();
}

BOOL GetMessageA(MSG* message)
{
    if (!message) return -1;
    *message = CurrentQueue()->Get();
    return message->message == WM_QUIT ? 0 : 1;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message) return 0;
    auto window = FindWindowObject(message->hwnd);
    if (!window || window->thread != GetCurrentThreadId()) return 0;
    return CallWindowProcedure(window, message->message, message->wParam, message->lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto queue = FindQueue(threadId);
    return queue && queue->Post(MSG {nullptr, message, wParam, lParam});
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindowObject(handle);
    if (!window) return false;
    auto queue = FindQueue(window->thread);
    return queue && queue->Post(MSG {handle, message, wParam, lParam});
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindowObject(handle);
    if (!window) return 0;
    auto self = CurrentQueue();
    if (window->thread == self->Id()) return CallWindowProcedure(window, message, wParam, lParam);
    auto target = FindQueue(window->thread);
    if (!target) return 0;
    // Shared, since the target's list and this waiting call both hold the record.
    auto sent = std::make_shared<SentMessage>();
    sent->message = MSG {handle, message, wParam, lParam};
    sent->sender = self;
    if (!target->Send(sent)) return 0;
    self->WaitFor(*sent);
    return sent->result;
}
