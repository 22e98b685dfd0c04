// The one pass of link rewriting over a document's HTML text.
//
// Every start tag is read once, the way the HTML standard's tokenizer reads
// it (comments, bogus comments, end tags and the text of raw-text elements
// such as <script> and <style> hold no tags; values may be double-quoted,
// single-quoted, unquoted or missing). Each attribute the candidate table
// names (link_candidates.h) has its value, character references decoded,
// handed to the handling of its kind; a value that changes is written back
// in double quotes, a removed attribute goes with the blanks before it, and
// every other byte of the text is copied as it was. The cost is linear in
// the length of the text.
//
// Seams: a hook per kind replaces the built-in handling of that kind (and
// gives new kinds theirs); the text of raw-text elements (<style>) goes to
// the text hook, by default RewriteText.
#pragma once

#include "saving/link_candidates.h"
#include "saving/link_targets.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What becomes of one attribute.
struct LinkEdit {
    enum class Action { kKeep, kReplace, kRemove };
    Action action = Action::kKeep;
    std::wstring value;   // kReplace: the new value, not yet escaped

    static LinkEdit Keep() { return {}; }
    static LinkEdit Replace(std::wstring value) { return {Action::kReplace, std::move(value)}; }
    static LinkEdit Remove() { return {Action::kRemove, {}}; }
};

// One start tag as the pass read it: its name and attributes in lower case,
// values with their character references decoded. A repeated attribute
// counts once, as in the document: the first one.
class CStartTag {
public:
    struct Attribute {
        std::wstring name;
        std::wstring value;
        bool hasValue = false;
        std::size_t start = 0;        // where the name begins
        std::size_t valueStart = 0;   // where the value begins, its quote included
        std::size_t end = 0;          // just after the value (or the name, without one)
        bool repeated = false;        // an earlier attribute has the name
    };

    std::wstring_view Name() const { return name_; }
    const std::vector<Attribute>& Attributes() const { return attributes_; }
    // The value of the attribute named `name` (lower case); null when the tag
    // has none.
    const std::wstring* Value(std::wstring_view name) const;

private:
    friend class CLinkRewritePass;
    std::wstring name_;
    std::vector<Attribute> attributes_;
};

// One candidate attribute, as a hook sees it.
struct LinkAttribute {
    const CStartTag& tag;
    std::wstring_view name;     // lower case
    const std::wstring& value;  // character references decoded
    LinkKind kind;
};

class CLinkRewritePass {
public:
    using AttributeHook = std::function<LinkEdit(const LinkAttribute&, const CLinkTargets&)>;
    // The text of a raw-text or escapable raw-text element (style, script,
    // xmp, iframe, noembed, noframes, plaintext, textarea, title) as it
    // stands between its tags, with the element's lower-case name. Returns
    // the text to write in its place, or nullopt to keep it; the caller
    // sees to it that the text does not end the element early.
    using TextHook = std::function<std::optional<std::wstring>(std::wstring_view element, std::wstring_view text,
                                                               const CLinkTargets&)>;

    // Replaces the handling of `kind` (the built-in one is Rewrite).
    void SetHook(LinkKind kind, AttributeHook hook) { hooks_[kind] = std::move(hook); }
    void SetTextHook(TextHook hook) { textHook_ = std::move(hook); }

    // `html` with its links rewritten for `targets`.
    std::wstring Run(std::wstring_view html, const CLinkTargets& targets) const;
    // The same over UTF-8 text, appended to `out` as UTF-8: a large
    // document is read and rewritten at about a byte a character, not a
    // wide string's four.
    void RunInto(std::string_view html, const CLinkTargets& targets, std::string& out) const;

    // The built-in handling of the kinds of link_candidates.h.
    static LinkEdit Rewrite(const LinkAttribute& attribute, const CLinkTargets& targets);
    // The built-in handling of raw text: a <style> element's sheet has its
    // references rewritten as a saved sheet's are; other text is kept.
    static std::optional<std::wstring> RewriteText(std::wstring_view element, std::wstring_view text,
                                                   const CLinkTargets& targets);

    // `value` with its character references (numeric ones and &amp; &lt;
    // &gt; &quot; &apos; &nbsp;) decoded as in an attribute value; others are
    // left as they stand.
    static std::wstring DecodeCharacterReferences(std::wstring_view value);

private:
    std::map<LinkKind, AttributeHook> hooks_;
    TextHook textHook_ = RewriteText;
};
