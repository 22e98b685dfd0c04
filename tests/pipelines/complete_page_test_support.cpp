/*
 * Reads back from disk what a complete-page save wrote, so that tests can compare text, links and
 * file names. Nothing here throws a test failure itself: text in the wrong form and a folder that
 * cannot be opened both come back empty, and the caller's expectations have to notice.
 */
#include "tests/pipelines/complete_page_test_support.h"

#include "platform/base/text.h"
#include "tests/support/temp_dir.h"

#include <boost/regex.hpp>

#include <algorithm>

namespace pipeline_testing {

std::string ReadSavedHtml(const std::filesystem::path& path)
{
    const std::string bytes = testing_support::ReadFileBytes(path);
    if (!bytes.starts_with("\xEF\xBB\xBF")) return {};
    std::string text = bytes.substr(3);
    // Checks the encoding by a round trip: bytes that do not survive widening and narrowing
    // unchanged are refused.
    if (Narrow(Widen(text)) != text) return {};
    const std::string head = AsciiLower(text.substr(0, 9));
    return head.starts_with("<!doctype") || head.starts_with("<html") ? text : std::string();
}

std::vector<Link> LinksOf(const std::string& html)
{
    static const boost::regex tag(R"(<([A-Za-z]+)\b[^>]*>)");
    // The leading blank keeps data-src from counting as src. Groups 2, 3 and 4 hold a
    // double-quoted, single-quoted or bare value; testing matched rather than emptiness lets
    // src="" yield an empty value.
    static const boost::regex attribute(R"re(\s(src|href|action)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
                                      boost::regex::icase);
    std::vector<Link> links;
    for (auto t = boost::sregex_iterator(html.begin(), html.end(), tag); t != boost::sregex_iterator(); ++t) {
        std::string element = AsciiLower((*t)[1].str());
        std::string text = (*t)[0].str();
        for (auto a = boost::sregex_iterator(text.begin(), text.end(), attribute); a != boost::sregex_iterator(); ++a) {
            const auto& match = *a;
            std::string value = match[2].matched ? match[2].str()
                              : match[3].matched ? match[3].str()
                                                 : match[4].str();
            links.push_back(Link {element, AsciiLower(match[1].str()), value});
        }
    }
    return links;
}

std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
    // Directory iteration has no specified order, so sorting is what lets callers compare whole
    // lists.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace pipeline_testing
