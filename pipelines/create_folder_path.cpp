#include "pipelines/create_folder_path.h"

#include "platform/shell/file_calls.h"
#include "platform/shell/path_functions.h"

bool CreateFolderPath(const std::string& path)
{
    // Each step ends one more component: for /web/news_files the candidates
    // are "/", "/web/" and the whole path.
    for (std::size_t end = shell::PathFindNextComponent(path, 0); end != std::string::npos;
         end = shell::PathFindNextComponent(path, end)) {
        std::string candidate = path.substr(0, end);
        if (!shell::PathFileExists(candidate) && !shell::CreateDirectory(candidate)) break;
        if (end >= path.size()) break;
    }
    return shell::PathFileExists(path);
}
