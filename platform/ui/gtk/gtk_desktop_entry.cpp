// The entry point of the desktop backend's module (libpagestower-gtk.so).
#include "platform/ui/gtk/gtk_desktop.h"

extern "C" __attribute__((visibility("default"))) ui_detail::DesktopBackend* PagestowerOpenDesktop()
{
    return gtk_desktop::GtkDesktop::Open();
}
