/*
 * Adds low's own part to the wrapped library value: 1 + 2 = 3.
 */
#include "low/low.h"

#include "low/clib_wrapper.h"

int Low() { return kLowPart + ClibValue(); }
