// The module's version, from the one place the build sets it.
#pragma once

// The product version's four numbers (those the project does not give are 0).
struct ProductVersion {
    int major = 0, minor = 0, patch = 0, tweak = 0;
};
ProductVersion PagestowerProductVersion();
