// The one header of low that includes the C library's.
#pragma once

#include <clib.h>

inline int ClibValue() { return kClibValue; }
