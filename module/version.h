// The module's version, from the one place the build sets it.
#pragma once

// "major.minor.patch"
const char* PagestowerVersion();
