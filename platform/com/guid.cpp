/*
 * Converts GUIDs to and from text at run time, parsing with the same routine that checks
 * MakeGuid's literals.
 */
#include "platform/com/guid.h"

#include <cstdio>

std::optional<GUID> ParseGuid(std::string_view text)
{
    return com_detail::ParseGuidText(text);
}

std::string FormatGuid(const GUID& g)
{
    // Holds the 38 characters and the terminating null.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer,
                  "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buffer;
}
