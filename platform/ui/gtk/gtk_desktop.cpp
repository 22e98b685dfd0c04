#include "platform/ui/gtk/gtk_desktop.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

namespace gtk_desktop {

namespace {

// GLib's and GTK's own messages: the layers print nothing, so warnings
// and notes (a missing session bus, a dialog without a parent) are
// dropped; criticals and errors, which tell of a fault, still go to
// standard error.
GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))) return G_LOG_WRITER_HANDLED;
    return g_log_writer_default(level, fields, count, data);
}

void Erase(std::vector<HWND>& list, HWND dialog) { list.erase(std::remove(list.begin(), list.end(), dialog), list.end()); }

std::thread& GtkThread()
{
    static std::thread thread;
    return thread;
}

// A process that ends by exit() runs the libraries' destructors, and
// Xlib's frees its locks there: GTK's thread, still in its loop, would
// find them gone. It is stopped first (handlers registered later run
// earlier).
void StopGtkThread()
{
    std::thread& thread = GtkThread();
    if (!thread.joinable()) return;
    g_idle_add(
        [](gpointer) -> gboolean {
            if (gtk_main_level() > 0) gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    thread.join();
}

} // namespace

GtkDesktop* GtkDesktop::Open()
{
    std::promise<bool> opened;
    std::future<bool> answer = opened.get_future();
    // The promise goes with the thread, which outlives this call.
    GtkThread() = std::thread([opened = std::move(opened)]() mutable {
        g_log_set_writer_func(WriteLog, nullptr, nullptr);
        g_set_prgname("pagestower");
        const bool ready = gtk_init_check(nullptr, nullptr);
        opened.set_value(ready);
        if (ready) gtk_main();
    });
    std::atexit(StopGtkThread);
    return answer.get() ? new GtkDesktop : nullptr;
}

void GtkDesktop::Post(std::function<void()> task)
{
    std::lock_guard guard(lock_);
    const bool idle = tasks_.empty();
    tasks_.push_back(std::move(task));
    if (idle) g_idle_add(&GtkDesktop::RunTasks, this);
}

gboolean GtkDesktop::RunTasks(gpointer data)
{
    auto* self = static_cast<GtkDesktop*>(data);
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard guard(self->lock_);
        tasks.swap(self->tasks_);
    }
    for (auto& task : tasks) task();
    return G_SOURCE_REMOVE;
}

void GtkDesktop::Show(HWND dialog, const ui_detail::FormView& form, bool visible)
{
    {
        std::lock_guard guard(lock_);
        const bool was = std::find(visible_.begin(), visible_.end(), dialog) != visible_.end();
        if (visible && !was) visible_.push_back(dialog);
        if (!visible) Erase(visible_, dialog);
    }
    Post([this, dialog, form, visible] { ShowNow(dialog, form, visible); });
}

void GtkDesktop::Remove(HWND dialog)
{
    {
        std::lock_guard guard(lock_);
        Erase(visible_, dialog);
    }
    Post([this, dialog] { RemoveNow(dialog); });
}

HWND GtkDesktop::Foreground()
{
    std::lock_guard guard(lock_);
    return visible_.empty() ? nullptr : visible_.back();
}

GtkWindow* GtkDesktop::TopWindow() const
{
    if (stack_.empty()) return nullptr;
    auto found = shown_.find(stack_.back());
    return found == shown_.end() ? nullptr : found->second->Window();
}

void GtkDesktop::ShowNow(HWND dialog, const ui_detail::FormView& form, bool visible)
{
    auto found = shown_.find(dialog);
    const bool onScreen = std::find(stack_.begin(), stack_.end(), dialog) != stack_.end();
    if (!visible) {
        // A dialog hidden before it was ever shown is made when it shows.
        if (found == shown_.end()) return;
        found->second->Update(form);
        gtk_widget_hide(GTK_WIDGET(found->second->Window()));
        Erase(stack_, dialog);
        return;
    }
    if (found == shown_.end()) found = shown_.emplace(dialog, MakeShownDialog(dialog, form, TopWindow())).first;
    else found->second->Update(form);
    if (onScreen) return;
    gtk_window_present(found->second->Window());
    stack_.push_back(dialog);
}

void GtkDesktop::RemoveNow(HWND dialog)
{
    Erase(stack_, dialog);
    shown_.erase(dialog);
}

} // namespace gtk_desktop
