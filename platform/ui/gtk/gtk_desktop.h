// The desktop backend on GTK 3: one thread of its own runs GTK's main loop
// and owns every widget; the dialogs' threads hand it copies of what their
// dialogs show, in order, and never wait for it (desktop_backend.h).
#pragma once

#include "platform/ui/desktop_backend.h"
#include "platform/ui/gtk/gtk_dialogs.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace gtk_desktop {

class GtkDesktop final : public ui_detail::DesktopBackend {
public:
    // Opens the display on a new thread and keeps that thread running GTK
    // for the rest of the process; null (and no thread left) when GTK
    // cannot open the display.
    static GtkDesktop* Open();

    void Show(HWND dialog, const ui_detail::FormView& form, bool visible) override;
    void Remove(HWND dialog) override;
    HWND Foreground() override;

private:
    GtkDesktop() = default;
    ~GtkDesktop() = default;  // lives as long as the process

    // Runs `task` on GTK's thread after the tasks posted before it.
    void Post(std::function<void()> task);
    static gboolean RunTasks(gpointer self);

    // GTK's thread.
    void ShowNow(HWND dialog, const ui_detail::FormView& form, bool visible);
    void RemoveNow(HWND dialog);
    GtkWindow* TopWindow() const;

    std::mutex lock_;                          // guards what follows, up to the GTK thread's part
    std::deque<std::function<void()>> tasks_;
    std::vector<HWND> visible_;                // in the order shown, the last on top

    // GTK's thread only: the dialogs shown so far and not destroyed, and
    // those now visible, in the order shown.
    std::map<HWND, std::unique_ptr<ShownDialog>> shown_;
    std::vector<HWND> stack_;
};

} // namespace gtk_desktop
