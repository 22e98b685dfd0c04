// What the tests of the program against hostile servers share.
#pragma once

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>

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

} // namespace hostile_testing
