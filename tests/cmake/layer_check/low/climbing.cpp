/*
 * Passes on High's result, reaching its header by a relative path.
 */
#include "../high/high.h"

int Climbing() { return High(); }
