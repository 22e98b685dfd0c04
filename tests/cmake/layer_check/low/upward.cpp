/*
 * Returns High's result from within low, and High in turn calls Low.
 */
#include "high/high.h"

int Upward() { return High(); }
