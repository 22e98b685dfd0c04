// The registry: keys and values under HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT, as the system's settings and registration use them.
//
// Each root is one text file in the REGEDIT4 format under
// $XDG_CONFIG_HOME/pagestower/ (default ~/.config/pagestower/):
// HKEY_CURRENT_USER.reg and HKEY_CLASSES_ROOT.reg. Every call reads the file
// afresh, so a value another process wrote is seen at once. A change locks
// the root (flock on "<root>.reg.lock"), reads the file again under the
// lock, changes it and replaces the file atomically (a temporary file in the
// same folder, renamed over the old one), so two processes writing at once
// lose neither change and a reader never sees half a file.
//
// A file that cannot be parsed is never rewritten: every call on that root
// returns ERROR_BADDB, and RegLastErrorDetail() names the file and line.
//
// HKEY_CLASSES_ROOT\MIME\Database\Content Type\<type> with its string value
// "Extension" (".jpg") is served read-only from /etc/mime.types and a
// built-in table of conventional extensions, which wins for the common
// types; writes below that key fail with ERROR_ACCESS_DENIED.
//
// Names of keys and values compare ignoring ASCII letter case and keep the
// case they were created with. Text is UTF-8. Handles are thread-safe to
// use from one thread at a time each; different handles may be used from
// different threads.
#pragma once

#include "platform/base/integer_types.h"

#include <cstdint>
#include <string>

using REGSAM = std::uint32_t;

struct RegKeyHandle;
using HKEY = RegKeyHandle*;

// The two roots. Closing them does nothing.
extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;

// Results (Win32 error codes).
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;    // no such key or value
constexpr LONG ERROR_ACCESS_DENIED = 5;     // handle not opened for writing; read-only key; key has subkeys
constexpr LONG ERROR_INVALID_HANDLE = 6;    // null or closed handle
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;       // the buffer is too small; the size needed is returned
constexpr LONG ERROR_NO_MORE_ITEMS = 259;   // an enumeration index past the last entry
constexpr LONG ERROR_BADDB = 1009;          // the root's file is damaged (see RegLastErrorDetail)
constexpr LONG ERROR_CANTREAD = 1012;       // the root's file cannot be read
constexpr LONG ERROR_CANTWRITE = 1013;      // the root's file cannot be written (disk full, no access)

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;        // text with its terminating NUL
constexpr DWORD REG_EXPAND_SZ = 2; // the same, with %VARIABLES% meant to be expanded by the reader
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;     // four bytes, little-endian

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Dispositions of RegCreateKeyEx.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the existing key `subKey` ("A\B\C"; empty for `key` itself) below
// `key`. On success `*result` is a new handle to close with RegCloseKey.
LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY* result);

// Opens `subKey`, creating it and every missing key above it first.
// `disposition` (may be null) tells which happened.
LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM access, HKEY* result,
                    DWORD* disposition);

// Reads the value `name` ("" for the key's default value). `type` and
// `data` may be null. With `data` null, `*size` receives the size needed;
// with a buffer of `*size` bytes too small, ERROR_MORE_DATA and the size
// needed. On success `*size` holds the size copied.
LONG RegQueryValueEx(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size);

// Writes the value `name` with `size` bytes of `data`. REG_SZ and
// REG_EXPAND_SZ data carry their terminating NUL; REG_DWORD is four bytes.
LONG RegSetValueEx(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size);

LONG RegDeleteValue(HKEY key, const std::string& name);

// Deletes the key `subKey` below `key` with its values; ERROR_ACCESS_DENIED
// when it has subkeys.
LONG RegDeleteKey(HKEY key, const std::string& subKey);

// Deletes `subKey` with everything below it.
LONG RegDeleteTree(HKEY key, const std::string& subKey);

LONG RegCloseKey(HKEY key);

// The name of subkey `index` (from 0) of `key`, as created; subkeys are
// ordered by their names ignoring case. ERROR_NO_MORE_ITEMS past the last.
// The content-type table is not enumerated.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);

// Value `index` (from 0) of `key`, in the same order: its name ("" for the
// default value), type and data, each of which may be null.
// ERROR_NO_MORE_ITEMS past the last.
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data);

// What went wrong in this thread's last call that returned ERROR_BADDB,
// ERROR_CANTREAD or ERROR_CANTWRITE: the file and the cause ("line 7: a
// value outside any key"). Empty after a call that succeeded.
std::string RegLastErrorDetail();

// The folder holding the roots' files ($XDG_CONFIG_HOME/pagestower).
std::string RegStoreFolder();
