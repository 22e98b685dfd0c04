#include "pipelines/create_folder_path.h"

#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"

#include <cerrno>
#include <cstring>

namespace {

// Why a folder could not be made, from the errno of mkdir.
std::string WhyNotMade(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "the folder it goes in is read-only";
    case EROFS: return "the file system is read-only";
    case ENAMETOOLONG:
        return "its name is longer than " + std::to_string(shell::MaxNameLength()) +
               " bytes, the most the file system takes";
    case ENOTDIR:
    case EEXIST: return "a file stands where a folder of its path should be";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    default: return std::strerror(error);
    }
}

} // namespace

bool CreateFolderPath(const std::string& path, std::string* why)
{
    // Each step ends one more component: for /web/news_files the candidates
    // are "/", "/web/" and the whole path.
    int error = 0;
    for (std::size_t end = shell::PathFindNextComponent(path, 0); end != std::string::npos;
         end = shell::PathFindNextComponent(path, end)) {
        std::string candidate = path.substr(0, end);
        if (!shell::PathFileExists(candidate) && !shell::CreateDirectory(candidate)) {
            error = errno;
            break;
        }
        if (end >= path.size()) break;
    }
    if (shell::PathFileExists(path)) return true;
    if (why) *why = WhyNotMade(error);
    return false;
}
