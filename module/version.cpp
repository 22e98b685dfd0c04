#include "module/version.h"

#include "pagestower/version.h"

const char* PagestowerVersion() { return PAGESTOWER_VERSION; }
