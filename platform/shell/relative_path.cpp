#include "platform/shell/relative_path.h"

#include "platform/base/text.h"

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// An absolute path that lexical normalisation leaves as it is: no empty,
// "." or ".." component, and no "/" at the end.
bool IsNormalFilePath(std::string_view path)
{
    if (!path.starts_with('/') || path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..")) return false;
    return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos &&
           path.find("/../") == std::string_view::npos;
}

} // namespace

bool PathRelativePathTo(std::string& relative, std::string_view from, std::string_view to)
{
    if (PathIsRelative(from) || PathIsRelative(to)) return false;
    // Most links lead into the folder of the file they are written in, or
    // below it: the rest of the path, without a walk over its components.
    const std::string_view folder = from.substr(0, from.rfind('/') + 1);
    if (IsNormalFilePath(from) && IsNormalFilePath(to) && to.starts_with(folder) && to.size() + 2 < PATH_MAX) {
        relative = "./";
        relative += to.substr(folder.size());
        return true;
    }
    const fs::path fromFolder = fs::path(from).lexically_normal().parent_path();
    const fs::path toFile = fs::path(to).lexically_normal();
    const std::string steps = toFile.lexically_relative(fromFolder).generic_string();
    // Both paths share the root, so there always is a way; "." names the
    // folder itself.
    std::string result;
    if (steps == ".") result = ".";
    else if (steps == ".." || steps.starts_with("../")) result = steps;
    else result = "./" + steps;
    if (result.size() >= PATH_MAX) return false;
    relative = std::move(result);
    return true;
}

bool PathRelativePathTo(std::wstring& relative, std::wstring_view from, std::wstring_view to)
{
    std::string narrow;
    if (!PathRelativePathTo(narrow, Narrow(from), Narrow(to))) return false;
    relative = Widen(narrow);
    return true;
}

bool PathIsRelative(std::string_view path) { return !path.starts_with('/'); }

bool PathIsRelative(std::wstring_view path) { return !path.starts_with(L'/'); }
