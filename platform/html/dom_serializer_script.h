// The serialiser script (dom_serializer.js), built into the library from
// its file so that every user runs the very same text: one JavaScript
// expression whose value is the serialiser object.
#pragma once

#include <string_view>

namespace html {

extern const std::string_view kDomSerializerScript;

} // namespace html
