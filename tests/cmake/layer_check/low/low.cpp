#include "low/low.h"

int Low() { return kLowPart; }
