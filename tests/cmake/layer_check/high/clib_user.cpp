/*
 * Reads the constant straight from clib.h, so ClibUser returns 2.
 */
#include <clib.h>

int ClibUser() { return kClibValue; }
