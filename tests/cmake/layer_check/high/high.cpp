/*
 * Builds on the low layer: Low() gives 3, so High() gives 4.
 */
#include "high/high.h"

int High() { return Low() + 1; }
