/*
 * Runs registration scripts in two phases. Split cuts the text into tokens and Parser builds a
 * tree of roots, keys and values from them, expanding replacements on the way; then Register or
 * Unregister walks that tree and calls the registry. Both phases report trouble by throwing,
 * ScriptError for the text and RegistryFailure for a call, and CRegistrar::Run turns either into
 * an HRESULT and a detail text. The tree must be complete before the walk starts, so that a
 * mistake in the script leaves the registry untouched.
 */
#include "platform/registry/registrar.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// --- Words -----------------------------------------------------------------

struct Token {
    // Quoted is kept apart from the other kinds so that quoting removes special meaning: '{' is a
    // name and opens no block, and 'Delete' is a key name and no flag.
    enum Kind { Word, Quoted, Open, Close, Equals, End } kind = End;
    std::string text;
    // Where the token starts, for messages; a quoted text may run over several lines.
    int line = 1;
};

// A script that cannot be read; carries the line and what is wrong there.
struct ScriptError {
    std::string detail;
};

// Callers count on this not returning: the code after a failed test uses the value as good.
[[noreturn]] void Fail(int line, const std::string& what)
{
    throw ScriptError {"line " + std::to_string(line) + ": " + what};
}

// Cuts the script into tokens and ends the list with one End token, which Parser needs as its
// stop. For example, a='it''s' gives the word a, an equals sign, the quoted text it's, and End.
std::vector<Token> Split(std::string_view script)
{
    std::vector<Token> tokens;
    int line = 1;
    std::size_t at = 0;
    while (at < script.size()) {
        const char c = script[at];
        if (IsAsciiWhitespace(c)) {
            if (c == '\n') ++line;
            ++at;
        } else if (c == '=') {
            tokens.push_back({Token::Equals, "=", line});
            ++at;
        } else if (c == '\'') {
            Token quoted {Token::Quoted, "", line};
            for (++at;; ++at) {
                if (at >= script.size()) Fail(quoted.line, "a quoted text has no closing quote");
                if (script[at] == '\n') ++line;
                if (script[at] != '\'') {
                    // Line breaks are kept as part of the quoted text.
                    quoted.text.push_back(script[at]);
                } else if (at + 1 < script.size() && script[at + 1] == '\'') {
                    quoted.text.push_back('\'');
                    ++at;
                } else {
                    break;
                }
            }
            ++at;
            tokens.push_back(std::move(quoted));
        } else {
            // A word runs to whitespace, "=" or a quote. Braces do not end it, so {GUID} stays one
            // word, and only a brace standing alone becomes Open or Close.
            const std::size_t start = at;
            while (at < script.size() && !IsAsciiWhitespace(script[at]) && script[at] != '=' && script[at] != '\'') ++at;
            std::string word(script.substr(start, at - start));
            const Token::Kind kind = word == "{" ? Token::Open : word == "}" ? Token::Close : Token::Word;
            tokens.push_back({kind, std::move(word), line});
        }
    }
    tokens.push_back({Token::End, "", line});
    return tokens;
}

// `text` with every %NAME% replaced and %% made one percent sign.
std::string Expand(const std::string& text, int line, const std::map<std::string, std::string>& replacements)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out.push_back(text[at]);
            continue;
        }
        // The next percent sign always closes this one, so %% gives an empty name and one percent
        // sign: "50%%" becomes "50%", while "50%" fails.
        const std::size_t end = text.find('%', at + 1);
        if (end == std::string::npos) Fail(line, "a % without its closing % in \"" + text + "\"");
        const std::string name = text.substr(at + 1, end - at - 1);
        if (name.empty()) {
            out.push_back('%');
        } else {
            const auto found = replacements.find(AsciiLower(name));
            if (found == replacements.end()) Fail(line, "no replacement for %" + name + "%");
            // The item is appended without being scanned again, so percent signs inside it stay as
            // they are.
            out += found->second;
        }
        at = end;
    }
    return out;
}

// --- The script's tree -------------------------------------------------------

struct ScriptValue {
    DWORD type = REG_SZ;
    // The bytes as RegSetValueEx gets them: text with its NUL, a number as four bytes with the
    // lowest first.
    std::string data;
};

// One key of the script with all that its block says. Names and values are already expanded here,
// so the walk over the tree needs neither tokens nor replacements.
struct ScriptKey {
    enum Flag { None, NoRemove, ForceRemove, Delete } flag = None;
    std::string name;
    int line = 1;
    // Empty when the script gives none; registering then leaves the key's default value alone.
    std::optional<ScriptValue> defaultValue;
    std::vector<std::pair<std::string, ScriptValue>> values;
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    HKEY root = nullptr;
    // The long form even when the script says HKCR; the paths in failure messages start with it.
    std::string name;
    std::vector<ScriptKey> keys;
};

// A recursive descent parser that decides by looking one token ahead. Each method consumes exactly
// the tokens of its own construct and throws ScriptError at the first one that does not fit.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::map<std::string, std::string>& replacements)
        : tokens_(std::move(tokens)), replacements_(replacements)
    {
    }

    std::vector<ScriptRoot> Script()
    {
        std::vector<ScriptRoot> roots;
        while (Peek().kind != Token::End) {
            const Token& word = Next();
            if (word.kind != Token::Word) Fail(word.line, "a root key (HKCR or HKCU) is expected, not \"" + word.text + "\"");
            ScriptRoot root;
            root.name = AsciiUpper(word.text);
            if (root.name == "HKCR" || root.name == "HKEY_CLASSES_ROOT") {
                root.root = HKEY_CLASSES_ROOT;
                root.name = "HKEY_CLASSES_ROOT";
            } else if (root.name == "HKCU" || root.name == "HKEY_CURRENT_USER") {
                root.root = HKEY_CURRENT_USER;
                root.name = "HKEY_CURRENT_USER";
            } else {
                Fail(word.line, "the root key \"" + word.text + "\" is not offered (HKCR or HKCU)");
            }
            // If the closing brace is missing, the loop below reaches End, where Key finds no name
            // and fails, so it cannot run on forever.
            Expect(Token::Open, "{");
            while (Peek().kind != Token::Close) root.keys.push_back(Key());
            Next();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    const Token& Peek() const { return tokens_[at_]; }
    // The last token, End, is returned again and again without advancing, which keeps at_ within
    // the list for Peek.
    const Token& Next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }

    void Expect(Token::Kind kind, const char* what)
    {
        const Token& token = Next();
        if (token.kind != kind)
            Fail(token.line, std::string("\"") + what + "\" is expected" +
                                 (token.kind == Token::End ? " before the end" : ", not \"" + token.text + "\""));
    }

    // A name or a value: a word or a quoted text, expanded.
    std::string Text(const char* what)
    {
        const Token& token = Next();
        if (token.kind != Token::Word && token.kind != Token::Quoted)
            Fail(token.line, std::string(what) + " is expected" +
                                 (token.kind == Token::End ? " before the end" : ", not \"" + token.text + "\""));
        // Expansion comes after the token's kind is settled, so an item that reads "{" or "val" is
        // still plain text.
        return Expand(token.text, token.line, replacements_);
    }

    // `keyword` must be given in lower case, since only the token is folded.
    bool NextIsKeyword(const char* keyword) const
    {
        return Peek().kind == Token::Word && AsciiLower(Peek().text) == keyword;
    }

    // Reads a type and its text and converts them to registry bytes: d '0x2A' gives REG_DWORD with
    // 2a 00 00 00.
    ScriptValue Value()
    {
        // Taken before the tokens are consumed, so messages name the line where the value begins.
        const int line = Peek().line;
        const std::string type = AsciiLower(Text("a value type (s, d or b)"));
        const std::string text = Text("a value");
        ScriptValue value;
        if (type == "s") {
            value.type = REG_SZ;
            value.data = text + '\0';
        } else if (type == "d") {
            value.type = REG_DWORD;
            const std::optional<std::uint32_t> number = Number(text);
            if (!number) Fail(line, "\"" + text + "\" is not a number of 32 bits");
            for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<char>(*number >> shift));
        } else if (type == "b") {
            value.type = REG_BINARY;
            // The length test comes first because the loop reads two characters at a time. Empty
            // text passes and gives a value without bytes.
            if (text.size() % 2 != 0) Fail(line, "binary data needs pairs of hexadecimal digits");
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const int high = AsciiHexValue(text[i]);
                const int low = AsciiHexValue(text[i + 1]);
                if (high < 0 || low < 0) Fail(line, "\"" + text + "\" is not hexadecimal");
                value.data.push_back(static_cast<char>(high * 16 + low));
            }
        } else {
            Fail(line, "unknown value type \"" + type + "\" (s, d or b)");
        }
        return value;
    }

    // Reads a flag, a name, a default value and a block, of which only the name is required, and
    // calls itself for subkeys.
    ScriptKey Key()
    {
        ScriptKey key;
        key.line = Peek().line;
        if (NextIsKeyword("noremove")) key.flag = ScriptKey::NoRemove;
        else if (NextIsKeyword("forceremove")) key.flag = ScriptKey::ForceRemove;
        else if (NextIsKeyword("delete")) key.flag = ScriptKey::Delete;
        if (key.flag != ScriptKey::None) Next();
        key.name = Text("a key name");
        // A quoted '' or a replacement with an empty item gets this far.
        if (key.name.empty()) Fail(key.line, "a key needs a name");
        if (Peek().kind == Token::Equals) {
            Next();
            key.defaultValue = Value();
        }
        if (Peek().kind != Token::Open) return key;
        Next();
        while (Peek().kind != Token::Close) {
            // Checked here so that the message names the innermost key whose block is open, not
            // just a missing name.
            if (Peek().kind == Token::End) Fail(Peek().line, "the block of \"" + key.name + "\" is not closed");
            // "val" is reserved inside a block; a subkey of that name has to be quoted.
            if (NextIsKeyword("val")) {
                Next();
                std::string name = Text("a value name");
                Expect(Token::Equals, "=");
                key.values.emplace_back(std::move(name), Value());
            } else {
                key.subkeys.push_back(Key());
            }
        }
        Next();
        return key;
    }

    static std::optional<std::uint32_t> Number(const std::string& text)
    {
        // "0x" with no digits is not taken as hexadecimal and then fails as decimal at the x.
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const std::size_t start = hex ? 2 : 0;
        if (text.size() == start) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = start; i < text.size(); ++i) {
            const int digit = hex ? AsciiHexValue(text[i]) : (IsAsciiDigit(text[i]) ? text[i] - '0' : -1);
            if (digit < 0) return std::nullopt;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
            // Testing after each digit keeps the value below 2^32 before the next multiplication,
            // so 64 bits cannot overflow however long the text is. 4294967295 passes and
            // 4294967296 does not.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    // A reference, so the map must outlive the parser; Run passes the registrar's own map and
    // drops the parser within one statement.
    const std::map<std::string, std::string>& replacements_;
};

// --- Running it ----------------------------------------------------------------

// A registry call that failed, with the key it was about.
struct RegistryFailure {
    LONG code;
    std::string detail;
};

// Turns a failed call into a RegistryFailure whose text reads like "HKEY_CLASSES_ROOT\CLSID:
// creating the key failed (error 5)", followed by the registry's own explanation if there is one.
// Codes that are acceptable must be filtered out by the caller beforehand.
void Check(LONG code, const std::string& path, const char* what)
{
    if (code == ERROR_SUCCESS) return;
    std::string detail = path + ": " + what + " failed (error " + std::to_string(code) + ")";
    const std::string cause = RegLastErrorDetail();
    if (!cause.empty()) detail += ": " + cause;
    throw RegistryFailure {code, detail};
}

// Closes a key handle on every way out.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    // For a call that opens a key. It does not close a handle already held, so use it once per
    // object.
    HKEY* put() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

void DeleteTreeIfThere(HKEY parent, const std::string& name, const std::string& path)
{
    const LONG code = RegDeleteTree(parent, name);
    if (code != ERROR_FILE_NOT_FOUND) Check(code, path, "deleting the key");
}

// An empty name stands for the key's default value.
void SetValue(HKEY key, const std::string& name, const ScriptValue& value, const std::string& path)
{
    Check(RegSetValueEx(key, name, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                        static_cast<DWORD>(value.data.size())),
          path + (name.empty() ? "" : " " + name), "writing the value");
}

void Register(HKEY parent, const ScriptKey& key, const std::string& parentPath)
{
    const std::string path = parentPath + "\\" + key.name;
    // ForceRemove has to delete before the key is created below, so that nothing from an earlier
    // registration survives in it.
    if (key.flag == ScriptKey::Delete || key.flag == ScriptKey::ForceRemove) DeleteTreeIfThere(parent, key.name, path);
    if (key.flag == ScriptKey::Delete) return;
    OpenKey opened;
    Check(RegCreateKeyEx(parent, key.name, KEY_READ | KEY_WRITE, opened.put(), nullptr), path, "creating the key");
    if (key.defaultValue) SetValue(opened.get(), "", *key.defaultValue, path);
    for (const auto& [name, value] : key.values) SetValue(opened.get(), name, value, path);
    // Subkeys are created relative to this key's handle, which stays open until the recursion
    // returns.
    for (const ScriptKey& subkey : key.subkeys) Register(opened.get(), subkey, path);
}

// Undoes Register for one key, working from the bottom up: subkeys, then named values, then the
// key itself. It can be run again after a partial removal, because missing keys and values are
// passed over.
void Unregister(HKEY parent, const ScriptKey& key, const std::string& parentPath)
{
    if (key.flag == ScriptKey::Delete) return;
    const std::string path = parentPath + "\\" + key.name;
    if (key.flag == ScriptKey::ForceRemove) {
        DeleteTreeIfThere(parent, key.name, path);
        return;
    }
    {
        // The inner scope closes this handle before the key is deleted through its parent.
        OpenKey opened;
        const LONG code = RegOpenKeyEx(parent, key.name, KEY_READ | KEY_WRITE, opened.put());
        if (code == ERROR_FILE_NOT_FOUND) return;
        Check(code, path, "opening the key");
        // Subkeys go first; the key itself can be deleted only once none is left below it.
        for (const ScriptKey& subkey : key.subkeys) Unregister(opened.get(), subkey, path);
        // Only values named with val are deleted one by one; a default value goes when its key
        // goes.
        for (const auto& value : key.values) {
            const LONG deleted = RegDeleteValue(opened.get(), value.first);
            if (deleted != ERROR_FILE_NOT_FOUND) Check(deleted, path + " " + value.first, "deleting the value");
        }
    }
    if (key.flag == ScriptKey::NoRemove) return;
    // A key that still has subkeys holds what others registered: it stays.
    const LONG code = RegDeleteKey(parent, key.name);
    // Access denied is the answer for a key with subkeys left, and not found means it is already
    // gone; neither stops the run.
    if (code != ERROR_ACCESS_DENIED && code != ERROR_FILE_NOT_FOUND) Check(code, path, "deleting the key");
}

} // namespace

HRESULT CRegistrar::AddReplacement(std::string_view key, std::string_view item)
{
    // An empty name could never be used, since %% already means a percent sign.
    if (key.empty()) return E_INVALIDARG;
    replacements_[AsciiLower(key)] = std::string(item);
    return S_OK;
}

HRESULT CRegistrar::StringRegister(std::string_view script) { return Run(script, true); }

HRESULT CRegistrar::StringUnregister(std::string_view script) { return Run(script, false); }

// Serves both directions, which differ only in the walk chosen for each key. Roots and keys are
// handled in script order, and the first failure ends the run; changes made before it are not
// rolled back.
HRESULT CRegistrar::Run(std::string_view script, bool registering)
{
    // Cleared first, so that a successful run does not show the reason of an earlier failure.
    detail_.clear();
    std::vector<ScriptRoot> roots;
    try {
        roots = Parser(Split(script), replacements_).Script();
    } catch (const ScriptError& error) {
        detail_ = error.detail;
        return DISP_E_EXCEPTION;
    }
    try {
        for (const ScriptRoot& root : roots) {
            for (const ScriptKey& key : root.keys) {
                if (registering) Register(root.root, key, root.name);
                else Unregister(root.root, key, root.name);
            }
        }
    } catch (const RegistryFailure& failure) {
        detail_ = failure.detail;
        return HResultFromWin32(static_cast<std::uint32_t>(failure.code));
    }
    return S_OK;
}
