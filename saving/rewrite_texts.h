// The texts link rewriting builds its regular expressions from, and the
// escaping that puts addresses and links into them.
//
// Eight texts are kept in the program scrambled and made usable once by
// PrepareRewriteTexts; the pieces below read them (and prepare them first
// when no one has). Patterns are Boost.Regex wide expressions in Perl
// syntax; formats use the format_all syntax.
#pragma once

#include <set>
#include <string>
#include <vector>

// Unscrambles the stored texts; does nothing after its first call.
// Safe to call from several threads.
void PrepareRewriteTexts();

// The prepared texts, by role.
enum class RewriteText {
    kEscapePattern,
    kEscapeFormat,
    kFormatEscapePattern,
    kFormatEscapeFormat,
    kTagMiddlePiece,
    kTagClosingPiece,
    kLinkOpeningPiece,
    kLinkClosingPiece,
};
const std::wstring& GetRewriteText(RewriteText which);

// A pattern fragment that matches `url` literally. With `relative`, the
// dots, backslashes and slashes `url` begins with are removed and
// "[\.\\/]*" is put in front, so that ../img/a.gif also matches
// ./img/a.gif, /img/a.gif and img/a.gif. The fragment holds no group.
std::wstring EscapeForPattern(const std::wstring& url, bool relative);

// `value` with every character that is special in a format_all format
// escaped, so that it comes out literally.
std::wstring EscapeForFormat(const std::wstring& value);

// Adds `value` as one more alternative to `alternation` ("|" between
// alternatives) unless it is in `handled`, and enters it there. An empty
// value adds nothing: as an alternative it would match every empty (or,
// relative, every dots-and-slashes) attribute value of the page. When it
// adds one and `literals` is given, the text the alternative matches
// literally (see AlternativeLiteral) is appended to `literals`.
void AddAlternative(std::wstring& alternation, const std::wstring& value, bool relative,
                    std::set<std::wstring>& handled, std::vector<std::wstring>* literals = nullptr);

// What every match of the alternative for `value` holds as it stands: the
// value, or for a relative one the value without its leading dots,
// backslashes and slashes.
std::wstring AlternativeLiteral(const std::wstring& value, bool relative);

// Replaces every match of `pattern` in `text` with `format` (Perl syntax,
// format_all), with the result one replace-all over the whole text gives,
// for a pattern whose matches begin at a "<", hold no other "<" (the end
// of their start tag comes first) and contain one of `literals`: the link
// and tag patterns, whose alternatives are these literals behind a run of
// dots and slashes. A match therefore lies within the one start tag, from
// its "<" to the next "<", that holds a literal, and the expression runs
// over those tags alone; when no tag holds one, the pattern is not even
// compiled. A literal that is empty or holds a "<" could sit anywhere, and
// the whole text is searched. Raises boost::regex_error for a pattern the
// library refuses.
void ReplaceInTagsHolding(std::wstring& text, const std::wstring& pattern, const std::wstring& format,
                          const std::vector<std::wstring>& literals);
