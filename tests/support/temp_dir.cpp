/*
 * Scoped changes to the process and its files for tests: each class saves the present state in its
 * constructor and puts it back in its destructor. Environment, limits, signal handling and
 * standard input belong to the whole process, so other threads and programs started meanwhile see
 * the change too. Nested objects must end in reverse order to restore the right values.
 */
#include "tests/support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pagestower-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors go here because a destructor must not throw.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name))
{
    // Left without a value when the variable was unset, so that unset and empty are restored
    // differently.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_) setenv(name_.c_str(), previous_->c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes)
{
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot read the file-size limit");
    previousSoft_ = limit.rlim_cur;
    // Only the soft limit changes; the hard one stays, so an unprivileged process can raise the
    // soft limit again.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot set the file-size limit");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previousSoft_;
    // The limit goes back before the signal's handling, so no write meets the low limit with
    // SIGXFSZ at its default, which ends the process.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousSignal_);
}

ScopedNullInput::ScopedNullInput() : saved_(dup(STDIN_FILENO))
{
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (saved_ < 0 || none < 0) throw std::runtime_error("cannot point standard input at /dev/null");
    // The copy made by dup2 does not carry O_CLOEXEC, so started programs also read from
    // /dev/null.
    dup2(none, STDIN_FILENO);
    close(none);
}

ScopedNullInput::~ScopedNullInput()
{
    dup2(saved_, STDIN_FILENO);
    close(saved_);
}

std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes: byte 0 is
    // 0, byte 256 is 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace testing_support
