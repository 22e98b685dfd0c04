// Include this header instead of <gtk/gtk.h>: the desktop backend's one
// door to GTK 3, included only from this folder's .cpp files.
//
// GTK 3, not 4: the save dialog's panel (two check boxes and two links)
// goes into the file chooser as its extra widget, which GTK 4's chooser no
// longer takes (it offers only choices, no links).
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace gtk_desktop {

// A reference of GLib's own kind (a filter, a CSS provider) given up with
// the pointer.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Text that GLib allocated (a file name), freed with the pointer.
struct GFree {
    void operator()(gpointer text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFree>;

} // namespace gtk_desktop
