/*
 * Converts page text into a DomTree: wide text is narrowed to UTF-8, its nesting is bounded, and
 * gumbo parses the result. A single loop then walks gumbo's tree and appends a matching Node for
 * each element, text and comment, reading only the parse output and writing only the new tree.
 * Names interns element and attribute names in that tree, so the name views it hands out depend on
 * the tree staying alive.
 */
#include "platform/html/dom_builder.h"

#include "platform/base/text.h"
#include "platform/html/gumbo.h"
#include "platform/html/nesting_guard.h"

#include <utility>

namespace html {

namespace {

Namespace NamespaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
    default: return Namespace::Html;
    }
}

// The element's local name as the serialiser writes it: lower case, with
// the camel case SVG uses for some of its elements ("foreignObject").
std::wstring ElementName(const GumboElement& element)
{
    // Gumbo keeps no name for an unknown tag, so the name is cut from the source text: for
    // "<My-Tag a=1>" the piece shrinks to "My-Tag", which is put in lower case below. The piece is
    // a local copy and not null-terminated, hence the explicit length.
    std::string name;
    if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece piece = element.original_tag;
        gumbo_tag_from_original_text(&piece);
        name.assign(piece.data ? piece.data : "", piece.data ? piece.length : 0);
    } else {
        name = gumbo_normalized_tagname(element.tag);
    }
    name = AsciiLower(name);
    // The lookup gives null for names without a special SVG spelling; those keep their lower case.
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        GumboStringPiece piece {name.data(), name.size()};
        if (const char* svgName = gumbo_normalize_svg_tagname(&piece)) name = svgName;
    }
    return Widen(name);
}

// Gumbo splits the prefix of a foreign attribute off into its namespace, so "xlink:href" arrives
// as "href" and gets its prefix back here. A plain "xmlns" is in the XMLNS namespace too and must
// not become "xmlns:xmlns".
std::wstring AttributeName(const GumboAttribute& attribute)
{
    std::wstring local = Widen(attribute.name);
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return L"xlink:" + local;
    case GUMBO_ATTR_NAMESPACE_XML: return L"xml:" + local;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return local == L"xmlns" ? local : L"xmlns:" + local;
    default: return local;
    }
}

// Interns element and attribute names; HTML elements of known tags, the
// most of a page, are looked up by tag without hashing.
class Names {
public:
    explicit Names(DomTree& tree) : tree_(tree) {}

    std::wstring_view Element(const GumboElement& element)
    {
        // Only HTML elements may use the table, because in SVG the same tag can need a camel-case
        // spelling. The tag is also the array index, so it is checked against the bound first.
        const bool known = element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace == GUMBO_NAMESPACE_HTML
                           && element.tag < GUMBO_TAG_LAST;
        if (known && !byTag_[element.tag].empty()) return byTag_[element.tag];
        std::wstring_view name = tree_.Intern(ElementName(element));
        if (known) byTag_[element.tag] = name;
        return name;
    }

    std::wstring_view Attribute(const GumboAttribute& attribute)
    {
        return tree_.Intern(AttributeName(attribute));
    }

private:
    DomTree& tree_;
    // Views of names interned in tree_; an empty one means that the tag has not been met yet.
    std::wstring_view byTag_[GUMBO_TAG_LAST + 1] {};
};

// An attribute that holds script: an event handler ("onload").
bool IsEventHandler(const GumboAttribute& attribute)
{
    // Each attribute without a namespace that begins with "on" counts, whether or not such an
    // event exists. For an empty name the first test fails on the terminator, so name[1] is not
    // read.
    const char* name = attribute.name;
    return attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && (name[0] == 'o' || name[0] == 'O') &&
           (name[1] == 'n' || name[1] == 'N');
}

// Fills in the element's own data only; its children are left to the walk in BuildDomTree.
void CopyElement(const GumboElement& from, Node& to, Names& names, bool withScripts)
{
    to.ns = NamespaceOf(from.tag_namespace);
    to.name = names.Element(from);
    to.attributes.reserve(from.attributes.length);
    for (unsigned i = 0; i < from.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(from.attributes.data[i]);
        if (!withScripts && IsEventHandler(*attribute)) continue;
        to.attributes.push_back({names.Attribute(*attribute), Widen(attribute->value)});
    }
}

bool IsScript(const GumboNode& node)
{
    return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_SCRIPT;
}

// The node's type tells which member of the union `v` is valid, so it must be tested before any
// child list is read. Text and comments give null.
const GumboVector* ChildrenOf(const GumboNode& node)
{
    switch (node.type) {
    case GUMBO_NODE_DOCUMENT: return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node.v.element.children;
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<DomTree> BuildDomTree(std::wstring_view page, bool withScripts)
{
    return BuildDomTree(Narrow(page), withScripts);
}

std::unique_ptr<DomTree> BuildDomTree(std::string utf8Page, bool withScripts)
{
    // The parser's output points into the text it was given.
    const std::string utf8 = BoundNesting(std::move(utf8Page));
    GumboParsePtr parse = ParseHtml(utf8);
    auto tree = std::make_unique<DomTree>();
    Names names(*tree);

    // Pre-order walk with an explicit stack: children are pushed in reverse
    // so that nodes are created in document order.
    std::vector<std::pair<const GumboNode*, Node*>> pending;
    // Children A, B, C are pushed as C, B, A; A is popped first and its own children land above B,
    // so A's subtree is finished before B starts. The stack keeps Node pointers across later
    // Append calls, so the tree must not move its nodes.
    auto pushChildren = [&pending](const GumboNode& from, Node& to) {
        const GumboVector* children = ChildrenOf(from);
        if (!children) return;
        to.children.reserve(children->length);
        for (unsigned i = children->length; i-- > 0;)
            pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), &to);
    };
    const GumboNode& document = DocumentOf(*parse);
    // The doctype is a property of gumbo's document, not one of its children, so the walk would
    // not meet it.
    if (document.v.document.has_doctype)
        tree->SetDoctype({Widen(document.v.document.name), Widen(document.v.document.public_identifier),
                          Widen(document.v.document.system_identifier)});
    pushChildren(document, tree->Document());

    while (!pending.empty()) {
        auto [from, parent] = pending.back();
        pending.pop_back();
        switch (from->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            // The children are not pushed either, so the script's text disappears along with its
            // element.
            if (!withScripts && IsScript(*from)) break;
            Node& element = tree->Append(*parent, NodeType::Element);
            CopyElement(from->v.element, element, names, withScripts);
            pushChildren(*from, element);
            break;
        }
        // White space between tags is kept as text nodes. The data stays in UTF-8 and is widened
        // by those who read it.
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
            Node& text = tree->Append(*parent, NodeType::Text);
            text.data = from->v.text.text;
            break;
        }
        case GUMBO_NODE_COMMENT: {
            Node& comment = tree->Append(*parent, NodeType::Comment);
            comment.data = from->v.text.text;
            break;
        }
        case GUMBO_NODE_DOCUMENT:
            break;
        }
    }
    return tree;
}

} // namespace html
