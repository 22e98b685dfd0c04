// The integer types the platform's calls are declared with, one home for
// each name. Sizes are the platform's: LONG and ULONG are 32 bits, as on
// the system's original platform, not the width of a Linux long.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
