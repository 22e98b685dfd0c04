#include "platform/ui/file_operation.h"

#include "platform/shell/file_calls.h"
#include "platform/ui/message_box.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> PathList(const char* list)
{
    std::vector<std::string> paths;
    if (!list) return paths;
    for (const char* at = list; *at; at += std::strlen(at) + 1) paths.emplace_back(at);
    return paths;
}

bool Ask(const SHFILEOPSTRUCTA& operation, const std::string& text, const char* caption)
{
    return MessageBoxA(operation.hwnd, text.c_str(), caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int Failed(const SHFILEOPSTRUCTA& operation, const std::string& source, int cause)
{
    if (!(operation.fFlags & FOF_NOERRORUI)) {
        const std::string text = "Cannot copy " + fs::path(source).filename().string() + ": " + std::strerror(cause);
        MessageBoxA(operation.hwnd, text.c_str(), "Error Copying File", MB_ICONERROR);
    }
    return cause;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Copies one file; 0, or the errno of what failed.
int CopyOne(const std::string& source, const std::string& target)
{
    if (SameFile(source, target)) return EINVAL;
    shell::FileHandle in = shell::OpenFileForReading(source);
    if (!in.IsValid()) return errno ? errno : ENOENT;
    shell::FileReplacement out(target);
    if (!out.File().IsValid()) return errno ? errno : EACCES;
    char chunk[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (!shell::ReadFile(in, chunk, sizeof chunk, got)) return errno ? errno : EIO;
        if (got == 0) break;
        if (!out.Write(chunk, got)) return errno ? errno : EIO;
    }
    // The copy keeps the source's permissions, as the desktop's copy does.
    struct stat info {};
    if (::fstat(in.Fd(), &info) == 0) ::fchmod(out.File().Fd(), info.st_mode & 07777);
    return out.Commit() ? 0 : (errno ? errno : EIO);
}

} // namespace

int SHFileOperationA(SHFILEOPSTRUCTA* operation)
{
    if (!operation || operation->wFunc != FO_COPY) return EINVAL;
    operation->fAnyOperationsAborted = false;
    const std::vector<std::string> sources = PathList(operation->pFrom);
    const std::vector<std::string> targets = PathList(operation->pTo);
    if (sources.empty() || targets.empty() || (targets.size() != 1 && targets.size() != sources.size()))
        return EINVAL;
    const bool ask = !(operation->fFlags & FOF_NOCONFIRMATION);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string target = targets.size() == 1 ? targets[0] : targets[i];
        std::error_code error;
        if (fs::is_directory(target, error)) target = (fs::path(target) / fs::path(sources[i]).filename()).string();
        const fs::path folder = fs::path(target).parent_path();
        if (!folder.empty() && !fs::exists(folder, error)) {
            const bool make = !ask || (operation->fFlags & FOF_NOCONFIRMMKDIR) ||
                              Ask(*operation, "The folder " + folder.string() + " does not exist. Create it?",
                                  "Confirm Folder Create");
            if (!make) {
                operation->fAnyOperationsAborted = true;
                continue;
            }
            fs::create_directories(folder, error);
            if (error) return Failed(*operation, sources[i], error.value());
        }
        if (ask && fs::exists(fs::symlink_status(target, error)) &&
            !Ask(*operation, "The file " + target + " already exists. Do you want to replace it?",
                 "Confirm File Replace")) {
            operation->fAnyOperationsAborted = true;
            continue;
        }
        if (int cause = CopyOne(sources[i], target)) return Failed(*operation, sources[i], cause);
    }
    return 0;
}
