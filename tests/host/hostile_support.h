// What the tests of the program against hostile servers share.
#pragma once

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hostile_testing {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow, so no
// address-space limit can be set; its runs measure what the program held.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The text of a saved HTML file (UTF-8 after its byte order mark); empty
// for a file without the mark.
inline std::string SavedText(const std::filesystem::path& file)
{
    const std::string bytes = testing_support::ReadFileBytes(file);
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : std::string();
}

// The real program saving `url` to `file` with `extra` options, its
// configuration in `config`, and glibc's per-thread heaps kept to two, so
// that an address-space limit measures memory in use rather than
// reservations.
inline testing_support::ProgramResult SaveAsAUserDoes(const testing_support::TempDir& config, const std::string& url,
                                                      const std::string& file, std::vector<std::string> extra = {},
                                                      testing_support::ProgramOptions options = {})
{
    std::vector<std::string> args {"save", url, "-o", file};
    args.insert(args.end(), extra.begin(), extra.end());
    options.environment.push_back("XDG_CONFIG_HOME=" + config.Path().string());
    options.environment.push_back("MALLOC_ARENA_MAX=2");
    return testing_support::RunProgram(testing_support::HostProgram(), args, options);
}

} // namespace hostile_testing
