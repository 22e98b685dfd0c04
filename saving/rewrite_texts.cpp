/*
 * Turns addresses into regular-expression fragments and format strings, and runs a finished
 * expression over the tags that can match it. The escaping works with texts restored from stored
 * bytes into one shared array, filled once and read through GetRewriteText. AddAlternative gathers
 * escaped addresses into an alternation and, beside it, the literal text each one must contain;
 * ReplaceInTagsHolding uses such literals to pick the tags to search.
 */
#include "saving/rewrite_texts.h"

#include "platform/com/text.h"
#include "saving/rewrite_texts_data.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <string_view>

namespace {

// The stored bytes were rotated left by three bits; five more make eight.
constexpr unsigned kRotation = 5;

// Indexed by RewriteText and written only inside the call_once of PrepareRewriteTexts;
// GetRewriteText goes through that call first, so its callers never see the array half filled.
std::array<std::wstring, 8> g_texts;

// Rotates each byte left by five bits: a stored 0x0A gives 0x40 from the left shift, once the cast
// has cut it to eight bits, and 0x01 from the right shift, together 0x41. The bytes then pair up
// as UTF-16LE code units, so N must be even.
template <std::size_t N>
std::wstring Unscramble(const unsigned char (&stored)[N])
{
    std::string bytes(N, '\0');
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<char>((stored[i] << kRotation) | (stored[i] >> (8 - kRotation)));
    return FromUtf16LeBytes(bytes);
}

const wchar_t kRelativePrefix[] = L"[\\.\\\\/]*";

// The escaping expressions are compiled once: every address of a page goes
// through them.
std::wstring ReplaceAll(const std::wstring& text, const boost::wregex& expression, RewriteText format)
{
    return boost::regex_replace(text, expression, GetRewriteText(format), boost::format_all);
}

const boost::wregex& Compiled(RewriteText pattern)
{
    static const boost::wregex escape(GetRewriteText(RewriteText::kEscapePattern), boost::regex::perl);
    static const boost::wregex formatEscape(GetRewriteText(RewriteText::kFormatEscapePattern),
                                            boost::regex::perl);
    return pattern == RewriteText::kEscapePattern ? escape : formatEscape;
}

} // namespace

void PrepareRewriteTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace rewrite_texts_data;
        // The order must follow the enumerators of RewriteText, since GetRewriteText uses their
        // values as indexes.
        g_texts = {Unscramble(kStoredEscapePattern),    Unscramble(kStoredEscapeFormat),
                   Unscramble(kStoredFormatEscapePattern), Unscramble(kStoredFormatEscapeFormat),
                   Unscramble(kStoredTagMiddlePiece),   Unscramble(kStoredTagClosingPiece),
                   Unscramble(kStoredLinkOpeningPiece), Unscramble(kStoredLinkClosingPiece)};
    });
}

const std::wstring& GetRewriteText(RewriteText which)
{
    PrepareRewriteTexts();
    return g_texts[static_cast<std::size_t>(which)];
}

std::wstring EscapeForPattern(const std::wstring& url, bool relative)
{
    // Leading dots and slashes go before escaping, and the prefix is added after it, because its
    // brackets and star must stay pattern syntax.
    const std::wstring rest = AlternativeLiteral(url, relative);
    std::wstring escaped = ReplaceAll(rest, Compiled(RewriteText::kEscapePattern), RewriteText::kEscapeFormat);
    return relative ? kRelativePrefix + escaped : escaped;
}

std::wstring EscapeForFormat(const std::wstring& value)
{
    return ReplaceAll(value, Compiled(RewriteText::kFormatEscapePattern), RewriteText::kFormatEscapeFormat);
}

std::wstring AlternativeLiteral(const std::wstring& value, bool relative)
{
    if (!relative) return value;
    // For ../ the search returns npos, which min turns into the length 3, so the result is empty
    // instead of substr throwing out_of_range.
    return value.substr(std::min(value.find_first_not_of(L".\\/"), value.size()));
}

void AddAlternative(std::wstring& alternation, const std::wstring& value, bool relative,
                    std::set<std::wstring>& handled, std::vector<std::wstring>* literals)
{
    if (value.empty() || !handled.insert(value).second) return;
    if (!alternation.empty()) alternation += L"|";
    alternation += EscapeForPattern(value, relative);
    if (literals) literals->push_back(AlternativeLiteral(value, relative));
}

void ReplaceInTagsHolding(std::wstring& text, const std::wstring& pattern, const std::wstring& format,
                          const std::vector<std::wstring>& literals)
{
    constexpr auto npos = std::wstring::npos;
    const bool anywhere = std::any_of(literals.begin(), literals.end(), [](const std::wstring& literal) {
        return literal.empty() || literal.find(L'<') != npos;
    });
    if (anywhere) {
        const boost::wregex expression(pattern, boost::regex::perl);
        text = boost::regex_replace(text, expression, format, boost::format_all);
        return;
    }

    // The "<" of every tag holding a literal. A literal holds no "<", so an
    // occurrence lies within one tag, and the search goes on after it.
    std::vector<std::size_t> starts;
    for (const std::wstring& literal : literals) {
        for (std::size_t at = text.find(literal); at != npos;) {
            // Without a "<" before it, the occurrence stands ahead of the first tag, where no
            // match can begin.
            const std::size_t start = text.rfind(L'<', at);
            if (start != npos) starts.push_back(start);
            at = text.find(L'<', at + literal.size());
            if (at != npos) at = text.find(literal, at);
        }
    }
    if (starts.empty()) return;
    std::sort(starts.begin(), starts.end());
    // Two literals in one tag note the same start; left in twice, the tag would be written out
    // twice.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // Each tag is searched as a text of its own: the patterns look neither
    // behind a match nor past the "<" that ends the tag.
    const boost::wregex expression(pattern, boost::regex::perl);
    std::wstring result;
    result.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    for (std::size_t start : starts) {
        const std::size_t end = std::min(text.find(L'<', start + 1), text.size());
        // Text between the tags is copied unchanged. With "<" at 0, 10 and 20 and literals in the
        // first and third tag, copied is 10 after the first round, and the second appends 10 to
        // 19. As the starts ascend without repeats, start is never below copied.
        result.append(text, copied, start - copied);
        boost::regex_replace(std::back_inserter(result), text.cbegin() + static_cast<std::ptrdiff_t>(start),
                             text.cbegin() + static_cast<std::ptrdiff_t>(end), expression, format,
                             boost::format_all);
        copied = end;
    }
    result.append(text, copied, npos);
    // Assigned only at the end, so an exception from the expression leaves text as it was.
    text = std::move(result);
}
