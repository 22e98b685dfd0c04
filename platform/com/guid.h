// GUIDs: the identifiers of interfaces (IID) and classes (CLSID).
#pragma once

#include "platform/base/text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4 {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

namespace com_detail {

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
constexpr std::optional<GUID> ParseGuidText(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    for (std::size_t dash : {8u, 13u, 18u, 23u})
        if (text[dash] != '-') return std::nullopt;
    std::uint64_t parts[5] {};
    const std::size_t starts[5] = {0, 9, 14, 19, 24};
    const std::size_t lengths[5] = {8, 4, 4, 4, 12};
    for (int p = 0; p < 5; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            int v = AsciiHexValue(text[starts[p] + i]);
            if (v < 0) return std::nullopt;
            parts[p] = parts[p] * 16 + static_cast<std::uint64_t>(v);
        }
    }
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(parts[0]);
    g.Data2 = static_cast<std::uint16_t>(parts[1]);
    g.Data3 = static_cast<std::uint16_t>(parts[2]);
    g.Data4[0] = static_cast<std::uint8_t>(parts[3] >> 8);
    g.Data4[1] = static_cast<std::uint8_t>(parts[3]);
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(parts[4] >> (8 * (5 - i)));
    return g;
}

} // namespace com_detail

// A GUID from a literal, checked at compile time: MakeGuid("{...}").
consteval GUID MakeGuid(std::string_view text)
{
    auto g = com_detail::ParseGuidText(text);
    if (!g) throw "malformed GUID literal";
    return *g;
}

// Parses the "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form (braces optional,
// hex digits in either case); nullopt for anything else.
std::optional<GUID> ParseGuid(std::string_view text);

// Formats as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string FormatGuid(const GUID& guid);

constexpr GUID GUID_NULL {};
