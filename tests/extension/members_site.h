// The site of the extension's tests: a page for members only. Logging in
// (/login) sets a session cookie; the page's badge is served only with it;
// a button's script builds a list; a form asks for a name; an inline frame
// holds a line of its own.
#pragma once

#include "tests/support/headless_chromium.h"
#include "tests/support/test_server.h"

#include <filesystem>
#include <string>

namespace extension_testing {

// The name the tests type into the page's form.
constexpr char kTypedName[] = "Ada Lovelace";

class MembersSite {
public:
    MembersSite();

    std::string LoginUrl() const { return server_.Url("/login"); }
    std::string PageUrl() const { return server_.Url("/members.htm"); }
    const std::string& Badge() const { return badge_; }

    // Checks that the complete page `file` (FILE.htm, beside FILE_files)
    // holds what the tab held once the list was shown and the name typed,
    // and that it opens from disk with the network blocked, asking for
    // nothing; its picture goes to `png`.
    void ExpectSavedAsShown(const std::filesystem::path& file, const testing_support::HeadlessChromium& judge,
                            const std::string& png) const;

private:
    std::string badge_;
    testing_support::TestServer server_;
};

} // namespace extension_testing
