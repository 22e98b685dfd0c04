#include "platform/html/css_references.h"

#include "platform/base/text.h"
#include "platform/html/css_tokenizer.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace html {
namespace {

using css::Token;
using css::TokenType;

// The functions whose string arguments are addresses (CSS Values 4 url()
// and src(), CSS Images 4 image-set() with its prefixed form).
bool TakesAddressStrings(const std::wstring& function)
{
    return function == L"url" || function == L"src" || function == L"image-set"
           || function == L"-webkit-image-set";
}

// A top-level statement of a sheet, as far as the imports care.
enum class Statement { None, Import, Charset, Layer, Namespace, OtherAtRule, QualifiedRule };

Statement StatementOf(const std::wstring& atKeyword)
{
    const std::wstring name = AsciiLower(atKeyword);
    if (name == L"import") return Statement::Import;
    if (name == L"charset") return Statement::Charset;
    if (name == L"layer") return Statement::Layer;
    if (name == L"namespace") return Statement::Namespace;
    return Statement::OtherAtRule;
}

class ReferenceFinder {
public:
    explicit ReferenceFinder(CssText what) : sheet_(what == CssText::StyleSheet) {}

    void Take(const Token& token);
    std::vector<CssReference> Result() { return std::move(found_); }

private:
    struct Open {
        TokenType closer;
        std::wstring function;   // lower case; empty for a plain block
    };

    void Add(const Token& token, CssReferenceKind kind);
    // Follows the top-level statements; true for the at-keyword that starts one.
    bool TrackStatement(const Token& token);
    // True when the token is part of an @import's or @namespace's prelude
    // and was dealt with there.
    bool TakeInPrelude(const Token& token);
    // True when the token is the address of an @import that CSS ignores.
    bool SkipMisplacedImport(const Token& token);
    void TrackBlocks(const Token& token);

    const bool sheet_;
    std::vector<Open> open_;
    Statement statement_ = Statement::None;
    bool importsAllowed_ = true;
    bool importValid_ = false;
    bool importAddressSeen_ = false;
    bool misplacedImport_ = false;
    std::vector<CssReference> found_;
};

bool IsAddress(const Token& token)
{
    return token.type == TokenType::Url || token.type == TokenType::String;
}

void ReferenceFinder::Add(const Token& token, CssReferenceKind kind)
{
    if (token.value.empty() || token.value.front() == L'#') return;
    found_.push_back({kind, token.begin, token.end, token.type == TokenType::String, token.value});
}

// @import counts only at the top level, before every rule other than
// @charset, @layer statements and other imports (CSS Cascade 5).
bool ReferenceFinder::TrackStatement(const Token& token)
{
    if (!open_.empty()) return false;
    if (statement_ == Statement::None) {
        if (token.type == TokenType::Whitespace || token.type == TokenType::CDO
            || token.type == TokenType::CDC)
            return false;
        if (token.type == TokenType::AtKeyword) {
            statement_ = StatementOf(token.value);
            importValid_ = statement_ == Statement::Import && importsAllowed_;
            importAddressSeen_ = false;
            return true;
        }
        statement_ = Statement::QualifiedRule;
        importsAllowed_ = false;
    }
    if (token.type == TokenType::Semicolon && statement_ != Statement::QualifiedRule) {
        const bool keeps = statement_ == Statement::Import || statement_ == Statement::Charset
                           || statement_ == Statement::Layer;
        if (!keeps) importsAllowed_ = false;
        statement_ = Statement::None;
    }
    return false;
}

bool ReferenceFinder::TakeInPrelude(const Token& token)
{
    if (statement_ == Statement::Namespace) return IsAddress(token);
    if (statement_ != Statement::Import) return false;
    // After the address, the prelude (layer(), supports(), media) names nothing.
    if (importAddressSeen_) return IsAddress(token);
    if (token.type == TokenType::Whitespace) return true;
    // The address is the prelude's first component: "x", url(x) or url("x").
    const bool inUrl = open_.size() == 1 && open_.back().function == L"url";
    if (open_.empty() && token.type == TokenType::Function && AsciiLower(token.value) == L"url")
        return false;   // opened by TrackBlocks; its string comes next
    importAddressSeen_ = true;
    const bool address = open_.empty() ? IsAddress(token) : inUrl && token.type == TokenType::String;
    if (!address) return IsAddress(token);
    if (importValid_) Add(token, CssReferenceKind::Import);
    return true;
}

bool ReferenceFinder::SkipMisplacedImport(const Token& token)
{
    if (token.type == TokenType::AtKeyword) {
        misplacedImport_ = AsciiLower(token.value) == L"import";
        return false;
    }
    if (!misplacedImport_) return false;
    if (token.type == TokenType::Semicolon || token.type == TokenType::LeftBrace
        || token.type == TokenType::RightBrace) {
        misplacedImport_ = false;
        return false;
    }
    if (!IsAddress(token)) return false;
    misplacedImport_ = false;
    return true;
}

void ReferenceFinder::TrackBlocks(const Token& token)
{
    switch (token.type) {
    case TokenType::Function: open_.push_back({TokenType::RightParen, AsciiLower(token.value)}); break;
    case TokenType::LeftParen: open_.push_back({TokenType::RightParen, {}}); break;
    case TokenType::LeftBracket: open_.push_back({TokenType::RightBracket, {}}); break;
    case TokenType::LeftBrace: open_.push_back({TokenType::RightBrace, {}}); break;
    case TokenType::RightParen:
    case TokenType::RightBracket:
    case TokenType::RightBrace:
        // Only the matching closer ends a block; any other is a plain token.
        if (open_.empty() || open_.back().closer != token.type) break;
        open_.pop_back();
        if (sheet_ && open_.empty() && token.type == TokenType::RightBrace) {
            // A rule with a block ends here, and no import may follow it.
            statement_ = Statement::None;
            importsAllowed_ = false;
        }
        break;
    default: break;
    }
}

void ReferenceFinder::Take(const Token& token)
{
    if (sheet_ && TrackStatement(token)) return;
    if (sheet_ && TakeInPrelude(token)) return;
    if (SkipMisplacedImport(token)) return;
    if (token.type == TokenType::Url) {
        Add(token, CssReferenceKind::Resource);
    } else if (token.type == TokenType::String && !open_.empty()
               && TakesAddressStrings(open_.back().function)) {
        Add(token, CssReferenceKind::Resource);
    }
    TrackBlocks(token);
}

std::vector<CssReference> ReadReferences(std::wstring_view text, CssText what)
{
    css::Tokenizer tokenizer(text, css::TokenValues::AddressesOnly);
    ReferenceFinder finder(what);
    for (Token token = tokenizer.Next(); token.type != TokenType::EndOfFile; token = tokenizer.Next())
        finder.Take(token);
    return finder.Result();
}

// The references of the sheets read lately: the page loader reads each
// sheet for what to load, and the save reads the same text again for the
// links it rewrites. Only sheets are kept (style attributes are short and
// many), and only up to a bound, forgotten at once when reached.
class KeptSheets {
public:
    std::vector<CssReference> Find(std::wstring_view text)
    {
        {
            std::lock_guard guard(lock_);
            if (const auto kept = sheets_.find(std::wstring(text)); kept != sheets_.end()) return kept->second;
        }
        std::vector<CssReference> found = ReadReferences(text, CssText::StyleSheet);
        std::lock_guard guard(lock_);
        if (characters_ + text.size() > kMostCharacters) {
            sheets_.clear();
            characters_ = 0;
        }
        if (text.size() <= kMostCharacters && sheets_.emplace(text, found).second) characters_ += text.size();
        return found;
    }

private:
    static constexpr std::size_t kMostCharacters = std::size_t {1} << 20;
    std::mutex lock_;
    std::unordered_map<std::wstring, std::vector<CssReference>> sheets_;
    std::size_t characters_ = 0;
};

// A text shorter than this costs less to read again than to keep.
constexpr std::size_t kKeptFrom = 512;

} // namespace

std::vector<CssReference> FindCssReferences(std::wstring_view text, CssText what)
{
    if (what != CssText::StyleSheet || text.size() < kKeptFrom) return ReadReferences(text, what);
    static KeptSheets kept;
    return kept.Find(text);
}

} // namespace html
