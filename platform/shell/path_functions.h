// Path functions on narrow (UTF-8) POSIX paths: the separator is "/", an
// absolute path starts with "/", there are no drive letters. Names are
// limited to NAME_MAX bytes and paths to PATH_MAX bytes (terminator
// included), the file system's limits; a function that would make a longer
// path fails and leaves its argument unchanged.
//
// The extension of a name is the part from its last dot, unless a blank
// follows that dot ("my file.tar gz" has none); it is always looked for in
// the last component only.
#pragma once

#include <cstddef>
#include <string>

namespace shell {

// Longest path and name the file system takes, in bytes.
std::size_t MaxPathLength(); // PATH_MAX less the terminator
std::size_t MaxNameLength(); // NAME_MAX

// True when anything exists under `path`: a file, a folder, a link (even
// one that points nowhere), so that a name in use is never reused.
bool PathFileExists(const std::string& path);

// True unless `path` is an absolute path (starts with '/'): a relative
// path, and every address ("http://x/a.swf", "a.swf").
bool PathIsRelative(const std::string& path);

// Removes the last component and the separator before it: "/a/b" becomes
// "/a", "/a" becomes "/", "a" becomes "". Returns false when there was
// nothing to remove ("" or "/").
bool PathRemoveFileSpec(std::string& path);

// Keeps only the last component: "/a/b.gif" becomes "b.gif". A trailing
// separator stays with it ("/a/b/" becomes "b/").
void PathStripPath(std::string& path);

// The offset of the extension's dot in `path`, or path.size() when the last
// component has no extension.
std::size_t PathFindExtension(const std::string& path);

// Removes the extension, dot included, when there is one.
void PathRemoveExtension(std::string& path);

// Appends `extension` when the path has no extension yet. Returns false,
// leaving `path` unchanged, when it already has one, when `extension` is
// empty, or when the result would be too long.
bool PathAddExtension(std::string& path, const std::string& extension);

// Steps through a path component by component: the offset where the
// component after the one at `from` begins (just after its "/"), the path's
// size when the component at `from` is the last, and std::string::npos
// when `from` is already at the end. Starting from 0, "/web/news_files"
// gives 1 ("/"), 5 ("/web/"), then 15 (the whole path).
std::size_t PathFindNextComponent(const std::string& path, std::size_t from);

// Splits a path into drive (always empty: POSIX has none), folder (up to
// and including its last "/"), base name and extension (from the last dot
// of the name, with its dot, whatever follows it).
// Any of the outputs may be null.
void _splitpath(const std::string& path, std::string* drive, std::string* folder,
                std::string* name, std::string* extension);

} // namespace shell
