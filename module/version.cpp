/*
 * Gathers the build's four version macros into one struct.
 */
#include "module/version.h"

#include "pagestower/version.h"

ProductVersion PagestowerProductVersion()
{
    return ProductVersion {PAGESTOWER_VERSION_MAJOR, PAGESTOWER_VERSION_MINOR, PAGESTOWER_VERSION_PATCH,
                           PAGESTOWER_VERSION_TWEAK};
}
