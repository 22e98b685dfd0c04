/*
 * Gives saved pages their names in a folder and finds them again by address. ClaimPageName
 * reserves a name by creating an empty file, and ReleasePageName removes that file if it is still
 * empty. MarkOrigin and FileSavedFrom share one extended attribute, the first writing the address
 * and the second searching for it.
 */
#include "host/saved_pages.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kOriginAttribute[] = "user.xdg.origin.url";
constexpr int kMostNumbers = 9999;

// `base` + `number` + `extension`, "" for number 0.
std::string Numbered(const std::string& base, int number, const std::string& extension)
{
    return base + (number ? std::to_string(number) : "") + extension;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

bool MakeFolder(const std::string& folder, std::string& problem)
{
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder's presence decides, not the error, so losing a race to another process that made
    // it still counts as success.
    if (fs::is_directory(folder)) return true;
    problem = "cannot make the folder " + folder + ": " + (error ? error.message() : "something else is there");
    return false;
}

bool ClaimPageName(std::string& path)
{
    const fs::path given = path;
    const std::string extension = given.extension().string();
    const std::string base = (given.parent_path() / given.stem()).string();
    const bool completePage = extension != ".mht";
    for (int number = 0; number <= kMostNumbers; ++number) {
        const std::string candidate = Numbered(base, number, extension);
        // The companion folder is tested before the file is created, so a rejected number leaves
        // no empty file behind. For a.htm the order is a_files, a.htm, a1_files, a1.htm.
        if (completePage && Exists(Numbered(base, number, "") + "_files")) continue;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name is worth another number; other errors, such as a missing folder,
            // end the search.
            if (errno == EEXIST) continue;
            return false;
        }
        close(fd);
        path = candidate;
        return true;
    }
    return false;
}

void ReleasePageName(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(path.c_str());
}

bool MarkOrigin(const std::string& path, const std::string& address)
{
    return setxattr(path.c_str(), kOriginAttribute, address.data(), address.size(), 0) == 0;
}

std::string FileSavedFrom(const std::string& folder, const std::string& address)
{
    std::error_code error;
    // One byte more than the address is read: a longer value is another.
    std::string origin(address.size() + 1, '\0');
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string path = it->path().string();
        // A value longer than the buffer makes getxattr fail with -1, and one exactly a byte
        // longer returns a different size, so an address that merely begins the same does not
        // match.
        const ssize_t size = getxattr(path.c_str(), kOriginAttribute, origin.data(), origin.size());
        if (size == static_cast<ssize_t>(address.size()) && origin.compare(0, address.size(), address) == 0)
            return path;
    }
    return {};
}
