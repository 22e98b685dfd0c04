/*
 * Turns a registry subtree into text by a depth-first walk: each key that opens gives its path,
 * then its values, then its subkeys. The starting key only anchors the walk, so its own values do
 * not appear.
 */
#include "tests/support/registry_tree.h"

#include <cstdint>
#include <cstdio>

namespace testing_support {
namespace {

std::string ValueText(DWORD type, const std::string& data)
{
    // Without a NUL, find gives npos and the whole string is kept.
    if (type == REG_SZ) return data.substr(0, data.find('\0'));
    if (type == REG_DWORD && data.size() == 4) {
        std::uint32_t value = 0;
        // Bytes are stored lowest first, so the loop starts at the last: 01 02 00 00 gives
        // dword:513. A REG_DWORD of another size falls through to hex.
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[i]);
        return "dword:" + std::to_string(value);
    }
    std::string hex = "hex:";
    char digits[3];
    for (unsigned char c : data) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

void List(HKEY key, const std::string& prefix, std::string& out)
{
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i) {
        HKEY child = nullptr;
        // A subkey that cannot be opened is left out with everything below it.
        if (RegOpenKeyEx(key, name, KEY_READ, &child) != ERROR_SUCCESS) continue;
        const std::string path = prefix.empty() ? name : prefix + "\\" + name;
        out += path + "\n";
        std::string valueName;
        DWORD type = REG_NONE;
        std::string data;
        for (DWORD v = 0; RegEnumValue(child, v, &valueName, &type, &data) == ERROR_SUCCESS; ++v)
            out += "  " + (valueName.empty() ? std::string("@") : valueName) + " = " + ValueText(type, data) + "\n";
        List(child, path, out);
        RegCloseKey(child);
    }
}

} // namespace

std::string RegistryTree(HKEY key, const std::string& path)
{
    HKEY start = nullptr;
    if (RegOpenKeyEx(key, path, KEY_READ, &start) != ERROR_SUCCESS) return "";
    std::string out;
    List(start, "", out);
    RegCloseKey(start);
    return out;
}

} // namespace testing_support
