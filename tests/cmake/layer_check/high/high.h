/*
 * Declares High and brings low/low.h along for whoever includes it.
 */
#pragma once

#include "low/low.h"

int High();
