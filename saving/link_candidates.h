// Which attributes of which start tags the link rewriting reads, and what
// kind of value each holds: the one table of it.
//
// To rewrite one more attribute, add a row; to rewrite one more kind of
// value (a candidate list such as srcset, a style sheet text), add a kind
// and give the rewriting pass a hook for it (CLinkRewritePass::SetHook).
#pragma once

#include <span>
#include <string_view>

enum class LinkKind {
    // The address of a resource or frame document: its local copy when one
    // was saved.
    kResource,
    // A script's address: as a resource's, but its local copy keeps the
    // query written in the page, which the script may read from its own
    // address ("MathJax.js?config=TeX-AMS_HTML"); opening a file: address
    // ignores it.
    kScript,
    // A link to a page: its local copy when one was saved, "#fragment" when
    // it leads into the document itself, its full address when the page
    // wrote it relatively and the page-info lists it among the anchors.
    kAnchor,
    // A form's target: its local copy when saved, else its full address
    // when written relatively and listed among the forms.
    kForm,
    // <base href>: removed, since the saved file is read from its own place
    // and its links were resolved against the base already.
    kBase,
    // <meta charset>: says "utf-8", the encoding of the saved file.
    kCharset,
    // <meta http-equiv="Content-Type" content>: its charset says "utf-8".
    kContentType,
    // A srcset candidate list (WHATWG HTML): each candidate's address is a
    // resource's, rewritten in place, its descriptors kept.
    kSrcset,
    // A style attribute: the declarations' url() references, rewritten as
    // in a saved style sheet (css_rewriter.h).
    kStyle,
};

struct LinkCandidate {
    std::wstring_view element;    // lower case; "*" for any element
    std::wstring_view attribute;  // lower case
    LinkKind kind;
};

// Every row, in no particular order.
std::span<const LinkCandidate> LinkCandidates();

// The row for an attribute of an element (both lower case): the row of the
// element itself, else a "*" row; null when the attribute holds no link.
const LinkCandidate* FindLinkCandidate(std::wstring_view element, std::wstring_view attribute);
