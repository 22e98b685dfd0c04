#include "saving/rewrite_texts.h"

#include "platform/com/text.h"
#include "saving/rewrite_texts_data.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace {

// The stored bytes were rotated left by three bits; five more make eight.
constexpr unsigned kRotation = 5;

std::array<std::wstring, 8> g_texts;

template <std::size_t N>
std::wstring Unscramble(const unsigned char (&stored)[N])
{
    std::string bytes(N, '\0');
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<char>((stored[i] << kRotation) | (stored[i] >> (8 - kRotation)));
    return FromUtf16LeBytes(bytes);
}

const wchar_t kRelativePrefix[] = L"[\\.\\\\/]*";

std::wstring ReplaceAll(const std::wstring& text, RewriteText pattern, RewriteText format)
{
    const boost::wregex expression(GetRewriteText(pattern), boost::regex::perl);
    return boost::regex_replace(text, expression, GetRewriteText(format), boost::format_all);
}

} // namespace

void PrepareRewriteTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace rewrite_texts_data;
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
    std::wstring rest = url;
    if (relative) rest.erase(0, std::min(rest.find_first_not_of(L".\\/"), rest.size()));
    std::wstring escaped = ReplaceAll(rest, RewriteText::kEscapePattern, RewriteText::kEscapeFormat);
    return relative ? kRelativePrefix + escaped : escaped;
}

std::wstring EscapeForFormat(const std::wstring& value)
{
    return ReplaceAll(value, RewriteText::kFormatEscapePattern, RewriteText::kFormatEscapeFormat);
}

void AddAlternative(std::wstring& alternation, const std::wstring& value, bool relative,
                    std::set<std::wstring>& handled)
{
    if (value.empty() || !handled.insert(value).second) return;
    if (!alternation.empty()) alternation += L"|";
    alternation += EscapeForPattern(value, relative);
}
