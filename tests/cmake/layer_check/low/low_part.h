/*
 * Holds the part of Low's sum that needs no library.
 */
#pragma once

constexpr int kLowPart = 1;
