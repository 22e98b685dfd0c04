#include "pipelines/replace_movie_references.h"

#include "platform/shell/file_calls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// A quoted-printable text's form of `text`, between double quotes.
std::string QuotedForm(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '=' || c < 0x20 || c >= 0x7F) {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Every (quoted form, quoted full address) to apply, longest form first so
// that at one position the longest match wins.
Replacements ReplacementsOf(const ZoUrlExtractors::CLinkedFrameURLExtractor::FoundForms& movieMap)
{
    // A form found under two addresses (intro.swf of the page and of a
    // frame) names each in its own document; which is meant cannot be told
    // from the file, so it is left for the reader to resolve.
    std::map<std::string, int> keysOfForm;
    for (const auto& [key, forms] : movieMap)
        for (const std::string& form : forms) ++keysOfForm[form];
    Replacements list;
    for (const auto& [key, forms] : movieMap)
        for (const std::string& form : forms)
            // An empty form would turn every "" of the page into the address.
            if (!form.empty() && form != key && keysOfForm[form] == 1)
                list.emplace_back(QuotedForm(form), QuotedForm(key));
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return list;
}

// The bytes a match of `pattern` at `at` takes, or 0 when there is none.
// Soft line breaks ("=" at the end of a line) that quoted-printable puts
// every 76 characters may fall inside a form; they are skipped over, and go
// with the replaced text.
std::size_t MatchLength(const std::string& text, std::size_t at, const std::string& pattern)
{
    std::size_t k = at;
    for (char wanted : pattern) {
        for (;;) {
            if (text.compare(k, 3, "=\r\n") == 0) k += 3;
            else if (text.compare(k, 2, "=\n") == 0) k += 2;
            else break;
        }
        if (k >= text.size() || text[k] != wanted) return 0;
        ++k;
    }
    return k - at;
}

// Copies `in` to `out` with the replacements made, in one pass over chunks.
// Every pattern starts with a quote, so only positions holding one are
// tried; a chunk's last bytes wait for the next while a match could still
// run past its end.
bool CopyReplacing(shell::FileHandle& in, shell::FileHandle& out, const Replacements& replacements)
{
    std::size_t longest = 0;
    for (const auto& r : replacements) longest = std::max(longest, r.first.size());
    // The most bytes a match can take, soft line breaks included.
    const std::size_t reach = longest + 3 * (longest / 70 + 2);
    std::string pending;
    std::vector<char> chunk(1 << 20);
    bool atEnd = false;
    while (!atEnd) {
        std::size_t got = 0;
        if (!shell::ReadFile(in, chunk.data(), chunk.size(), got)) return false;
        atEnd = got == 0;
        pending.append(chunk.data(), got);
        const std::size_t decidable = atEnd ? pending.size()
                                            : (pending.size() >= reach ? pending.size() - reach + 1 : 0);
        std::string written;
        std::size_t i = 0;
        while (i < decidable) {
            const std::size_t quote = pending.find('"', i);
            const std::size_t stop = std::min(quote, decidable);
            written.append(pending, i, stop - i);
            i = stop;
            if (i >= decidable) break;
            std::size_t taken = 0;
            const auto match = std::find_if(replacements.begin(), replacements.end(), [&](const auto& r) {
                return (taken = MatchLength(pending, i, r.first)) != 0;
            });
            if (match == replacements.end()) {
                written += '"';
                ++i;
            } else {
                written += match->second;
                i += taken;
            }
        }
        if (!shell::WriteFile(out, written.data(), written.size())) return false;
        pending.erase(0, i);
    }
    return true;
}

} // namespace

bool ReplaceMovieReferences(const std::string& archivePath,
                            const ZoUrlExtractors::CLinkedFrameURLExtractor::FoundForms& movieMap)
{
    const Replacements replacements = ReplacementsOf(movieMap);
    shell::FileHandle archive = shell::OpenFileForReading(archivePath);
    if (!archive.IsValid()) return false;
    if (replacements.empty()) return true;
    shell::FileReplacement patched(archivePath);
    if (!patched.File().IsValid()) return false;
    if (!CopyReplacing(archive, patched.File(), replacements)) return false;
    return patched.Commit();
}
