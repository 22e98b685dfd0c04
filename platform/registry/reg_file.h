// One root of the registry in memory, read from and written to its REGEDIT4
// text file. Private to the registry layer.
//
// The file holds "REGEDIT4", then one section per key ("[ROOT\A\B]") with
// its values: "name"="text" (REG_SZ), "name"=dword:0000002a (REG_DWORD),
// "name"=hex:01,02 (REG_BINARY), "name"=hex(N):... (any other type, or text
// the quoted form cannot carry); "@" names the default value.
#pragma once

#include "platform/registry/registry.h"

#include <map>
#include <string>
#include <string_view>

namespace registry {

// ASCII-lower form of a key path or value name: the map key that makes
// names compare ignoring case.
std::string Fold(std::string_view name);

struct Value {
    std::string name; // as created
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string path; // below the root, as created; "" for the root itself
    std::map<std::string, Value> values; // by folded name
};

class Hive {
public:
    // Keys by folded path. The root key ("") is always present.
    std::map<std::string, Key> keys;

    Hive();

    // Parses a file's text; `rootName` is what its sections must start with
    // ("HKEY_CURRENT_USER"). False with a message naming the line when the
    // text is damaged; `hive` is then unspecified.
    static bool Parse(std::string_view text, const std::string& rootName, Hive& hive,
                      std::string& error);
    std::string Serialize(const std::string& rootName) const;

    // Adds the key `path` and every key above it that is missing; returns
    // whether `path` itself was new.
    bool AddKey(const std::string& path);
};

} // namespace registry
