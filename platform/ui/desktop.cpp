#include "platform/ui/desktop.h"

#include "platform/com/class_registry.h"
#include "platform/ui/desktop_backend.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace ui_detail {

namespace {

// Set once, before the windows that it shows are made; never unset.
std::atomic<DesktopBackend*> activeDesktop {nullptr};

bool DisplayNamed()
{
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

DesktopBackend* OpenDesktop()
{
    if (!DisplayNamed()) return nullptr;
    // The module stays loaded for the process: its thread runs until the end.
    HMODULE module = CoLoadLibrary(EnvironmentModulePath("libpagestower-gtk.so"));
    auto open = reinterpret_cast<OpenDesktopFunction>(GetProcAddress(module, kOpenDesktopExport));
    return open ? open() : nullptr;
}

} // namespace

DesktopBackend* ActiveDesktop() { return activeDesktop.load(std::memory_order_acquire); }

} // namespace ui_detail

bool UseDesktopWindows()
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!ui_detail::ActiveDesktop()) ui_detail::activeDesktop.store(ui_detail::OpenDesktop(), std::memory_order_release);
    return DesktopWindowsShown();
}

bool DesktopWindowsShown() { return ui_detail::ActiveDesktop() != nullptr; }
