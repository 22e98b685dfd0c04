// The registrar: runs registration scripts, the text in which a module says
// which keys and values its registration writes and its unregistration
// removes.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {0B5E2F40-...} = s 'A class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'apartment'
//               }
//           }
//       }
//   }
//
// - A script is a list of roots (HKCR or HKEY_CLASSES_ROOT, HKCU or
//   HKEY_CURRENT_USER), each with a block of keys.
// - A key is a name, optionally after one flag (NoRemove, ForceRemove,
//   Delete) and optionally followed by "= type 'value'" (its default value)
//   and by a block "{ ... }" of its values ("val name = type 'value'") and
//   subkeys.
// - Names and values are bare words or quoted texts ('it''s' holds a
//   quote). The braces of a block stand apart, with blanks around them, so
//   that a bare {GUID} is a name.
// - Types: s (REG_SZ), d (REG_DWORD: decimal or 0x hexadecimal), b
//   (REG_BINARY: pairs of hexadecimal digits).
// - %NAME% within a name or value is replaced by the item AddReplacement
//   gave for NAME (letter case ignored); %% is one percent sign. Items are
//   put in after the script has been split into words, so an item holding a
//   quote or a brace (a module's path) changes no structure.
//
// Registering creates each key (a ForceRemove key is deleted with
// everything below it first) and writes its values; a Delete key is deleted
// with everything below it and its block is not looked at.
// Unregistering walks the blocks depth first and deletes the values they
// name; then each key is deleted when no subkey is left below it (a
// ForceRemove key always, with everything below it); a NoRemove key stays,
// and so does a Delete key. What is already missing is no failure.
//
// The whole script is read before anything is written: a script with a
// mistake changes nothing.
#pragma once

#include "platform/base/hresult.h"

#include <map>
#include <string>
#include <string_view>

class CRegistrar {
public:
    // Adds or replaces the item that %key% stands for.
    HRESULT AddReplacement(std::string_view key, std::string_view item);

    // Runs `script` as registration or unregistration. DISP_E_EXCEPTION for a
    // script that cannot be read (a syntax error, an unknown root or
    // replacement), or the HRESULT of the first registry call that failed;
    // ErrorDetail() then says where.
    HRESULT StringRegister(std::string_view script);
    HRESULT StringUnregister(std::string_view script);

    // Why the last run failed ("line 4: ..."; "HKCR\\CLSID\\...: ..."); empty
    // after a run that succeeded.
    const std::string& ErrorDetail() const { return detail_; }

private:
    HRESULT Run(std::string_view script, bool registering);

    std::map<std::string, std::string> replacements_;  // by lower-case key
    std::string detail_;
};
