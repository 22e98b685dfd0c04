#include "platform/ui/modal_loop.h"

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_keys.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/thread.h"
#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace ui_detail {
namespace {

// The time modal loops have waited, in steady-clock ticks: what ended
// waits took, and since when the wait under way runs (0: none runs). The
// outermost of nested loops counts.
struct ModalWaits {
    std::mutex lock;  // orders the start and end of waits; readers need none
    int depth = 0;
    std::atomic<std::chrono::steady_clock::rep> ended {0};
    std::atomic<std::chrono::steady_clock::rep> runningSince {0};
};

ModalWaits& Waits()
{
    static ModalWaits waits;
    return waits;
}

class ModalWait {
public:
    ModalWait()
    {
        auto& waits = Waits();
        std::lock_guard guard(waits.lock);
        if (waits.depth++ == 0) waits.runningSince = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    ~ModalWait()
    {
        auto& waits = Waits();
        std::lock_guard guard(waits.lock);
        if (--waits.depth != 0) return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        waits.ended += now - waits.runningSince.exchange(0);
    }
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;
};

} // namespace

void MarkModal(HWND handle)
{
    if (auto dialog = FindWindowObject(handle)) dialog->modal = true;
}

INT_PTR RunModalLoop(HWND handle)
{
    ModalWait wait;
    for (;;) {
        auto dialog = FindWindowObject(handle);
        if (!dialog) return IDCANCEL;
        if (dialog->ended) return dialog->result;
        MSG message;
        if (GetMessageA(&message) == 0) {
            PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, message.wParam, 0);
            return IDCANCEL;
        }
        // Keys come to the dialog and go on to the control that has the
        // focus now, which earlier keys may have moved.
        if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.hwnd == handle) {
            auto focus = FindWindowObject(GetFocus());
            if (focus && TopLevelOf(focus) == dialog) message.hwnd = focus->handle;
        }
        auto target = FindWindowObject(message.hwnd);
        bool mine = target && TopLevelOf(target) == dialog;
        if (mine && HandleDialogKey(dialog, message)) continue;
        DispatchMessageA(&message);
    }
}

} // namespace ui_detail

std::chrono::steady_clock::duration ModalWaitTime()
{
    auto& waits = ui_detail::Waits();
    // Read the running wait first: a wait that ends meanwhile has added its
    // time to `ended` by the time `ended` is read, and is counted at most
    // twice over a few instructions' span, never lost.
    const auto since = waits.runningSince.load();
    const auto ended = waits.ended.load();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::chrono::steady_clock::duration(ended + (since ? now - since : 0));
}
