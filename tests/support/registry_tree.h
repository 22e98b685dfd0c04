// A registry key with everything below it as text, for tests that compare
// what a registration wrote with what it should have.
#pragma once

#include "platform/registry/registry.h"

#include <string>

namespace testing_support {

// One line per key, its path below `key` ("AppID\\ZoPagestow.DLL"), in the
// registry's order (names ignoring case), each followed by a line per
// value: "  name = text" for REG_SZ (NUL dropped; "@" names the default
// value), "  name = dword:N" for REG_DWORD, "  name = hex:0102" for others.
// `path` itself is not listed. Empty when the key is missing.
std::string RegistryTree(HKEY key, const std::string& path = "");

} // namespace testing_support
