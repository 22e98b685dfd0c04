// Include this header instead of <gmime/gmime.h>: it is the one place the
// cdo layer meets GMime. Only the layer's .cpp files include it.
//
// It initialises GMime once for the process and owns GMime's objects
// through std::unique_ptr with the deleters below.
#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace cdo::gmime {

// Initialises GMime (once; safe from any thread). Every maker below calls it.
void Initialise();

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};
struct DateTimeUnref {
    void operator()(GDateTime* date) const { g_date_time_unref(date); }
};

// A GObject (message, part, stream, data wrapper) the holder has a
// reference to.
template <class T>
using Ptr = std::unique_ptr<T, ObjectUnref>;
using FormatOptions = std::unique_ptr<GMimeFormatOptions, FormatOptionsFree>;
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

} // namespace cdo::gmime
