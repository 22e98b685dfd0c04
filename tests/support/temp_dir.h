// Temporary folders and environment overrides for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the object's lifetime, then restores it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Lets this process write files of at most `bytes` bytes while the object
// lives (setrlimit RLIMIT_FSIZE, SIGXFSZ ignored): a longer write fails with
// EFBIG, as one on a full disk fails. Both are restored when it goes.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    std::uint64_t previousSoft_ = 0;
    void (*previousSignal_)(int) = nullptr;
};

// Standard input reads from /dev/null while the object lives, so no
// terminal answers a dialog wherever the tests run; restored when it goes.
class ScopedNullInput {
public:
    ScopedNullInput();
    ~ScopedNullInput();
    ScopedNullInput(const ScopedNullInput&) = delete;
    ScopedNullInput& operator=(const ScopedNullInput&) = delete;

private:
    int saved_ = -1;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// `size` bytes of every value in a pattern that does not repeat within a
// line's length, so that a lost, moved or changed byte shows.
std::string PatternBytes(std::size_t size);

// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace testing_support
