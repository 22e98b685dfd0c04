// Relative paths between files, and whether a path is relative.
//
// Paths are POSIX: absolute paths start with "/", the separator is "/", and
// names are compared exactly (letter case counts). Narrow paths are UTF-8;
// the wide overloads convert at the call.
#pragma once

#include <string>
#include <string_view>

// Makes the path that leads from the folder of the file `from` to the file
// `to`, both absolute paths; "." and ".." in them and repeated slashes are
// resolved first, by their text alone (no link is followed). The result
// starts with "./" or "../" and uses "/": from /x/page.htm to
// /x/page_files/logo.gif it is ./page_files/logo.gif, and to /logo.gif it
// is ../logo.gif. Returns false, leaving `relative` unchanged, when either
// path is empty or not absolute (there is no common root), or when the
// result would not fit a path of PATH_MAX bytes.
bool PathRelativePathTo(std::string& relative, std::string_view from, std::string_view to);
bool PathRelativePathTo(std::wstring& relative, std::wstring_view from, std::wstring_view to);

// True when `path` does not start with "/"; an empty path is relative.
bool PathIsRelative(std::string_view path);
bool PathIsRelative(std::wstring_view path);
