// The base of the document model's counted objects.
#pragma once

#include "platform/com/dispatch_object.h"

// HtmlObject<I...> is a counted object whose IDispatch side names no
// members: the document model is reached through its interfaces' own calls,
// not through late binding. The player controls, which are reached by
// dispatch identifier, override Invoke and GetIDsOfNames.
template <class... Interfaces>
using HtmlObject = DispatchObject<Interfaces...>;
