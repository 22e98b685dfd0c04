/*
 * Declares Low and makes kLowPart visible to its includers too.
 */
#pragma once

#include "low/low_part.h"

int Low();
