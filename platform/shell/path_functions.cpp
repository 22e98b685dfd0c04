/*
 * Cuts and measures paths as plain byte strings; PathFileExists alone asks the file system. The
 * extension functions rest on PathFindExtension, whose answer for no extension, path.size(), also
 * serves as an erase position that removes nothing. _splitpath finds its own dot, since a blank
 * after it makes no difference there.
 */
#include "platform/shell/path_functions.h"

#include <climits>
#include <sys/stat.h>

namespace shell {
namespace {

std::size_t LastComponentStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::size_t MaxPathLength() { return PATH_MAX - 1; }
std::size_t MaxNameLength() { return NAME_MAX; }

bool PathIsRelative(const std::string& path)
{
    return path.empty() || path.front() != '/';
}

bool PathFileExists(const std::string& path)
{
    if (path.empty()) return false;
    struct stat info;
    // Any lstat failure gives false, a folder that may not be searched included.
    return ::lstat(path.c_str(), &info) == 0;
}

bool PathRemoveFileSpec(std::string& path)
{
    if (path.empty() || path == "/") return false;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        path.clear();
        return true;
    }
    // Keep the root's slash; drop a run of separators before the component.
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    // "/a//b" is cut at 2, leaving "/a"; for "//a" end reaches 0 and one slash stays.
    path.erase(end == 0 ? 1 : end);
    return true;
}

void PathStripPath(std::string& path)
{
    // The last "/" that is followed by something other than "/".
    for (std::size_t i = path.size(); i-- > 0;) {
        // In "/a/b/" the slash at 4 ends the string and is passed over; the one at 2 cuts.
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/') {
            path.erase(0, i + 1);
            return;
        }
    }
}

std::size_t PathFindExtension(const std::string& path)
{
    std::size_t dot = path.size();
    // A blank cancels the dots before it: in "a.b c.d" dot goes from 1 to 7 (none), then 5.
    for (std::size_t i = LastComponentStart(path); i < path.size(); ++i) {
        if (path[i] == '.')
            dot = i;
        else if (path[i] == ' ')
            dot = path.size();
    }
    return dot;
}

void PathRemoveExtension(std::string& path)
{
    path.erase(PathFindExtension(path));
}

bool PathAddExtension(std::string& path, const std::string& extension)
{
    // A bare final dot counts as an extension, so "a." is refused.
    if (extension.empty() || PathFindExtension(path) != path.size()) return false;
    if (path.size() + extension.size() > MaxPathLength()) return false;
    path += extension;
    return true;
}

std::size_t PathFindNextComponent(const std::string& path, std::size_t from)
{
    if (from >= path.size()) return std::string::npos;
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) return path.size();
    while (slash + 1 < path.size() && path[slash + 1] == '/') ++slash;
    // From 0, "a//b" gives 3; "a/" gives 2, its size, and the next call npos.
    return slash + 1;
}

void _splitpath(const std::string& path, std::string* drive, std::string* folder,
                std::string* name, std::string* extension)
{
    // The extension here runs from the last dot of the name, blanks or not.
    const std::size_t nameStart = LastComponentStart(path);
    std::size_t dot = path.find_last_of('.');
    // In "a.b/c" the last dot, at 1, lies before the name at 4: no extension.
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    if (drive) drive->clear();
    if (folder) *folder = path.substr(0, nameStart);
    if (name) *name = path.substr(nameStart, dot - nameStart);
    if (extension) *extension = path.substr(dot);
}

} // namespace shell
