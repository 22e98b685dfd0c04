// The document model's own node tree, converted from the parser's output:
// the document, its elements, text and comments, attributes in page order.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace html {

enum class NodeType { Document, Element, Text, Comment };
enum class Namespace { Html, Svg, MathMl };

struct Attribute {
    // As serialised: lower case, "xlink:href" for foreign ones. Interned in
    // the tree (DomTree::Intern).
    std::wstring_view name;
    std::wstring value;
};

struct Node {
    NodeType type = NodeType::Element;
    Namespace ns = Namespace::Html;
    // Element: the local name as serialised ("img", "foreignObject"),
    // interned in the tree.
    std::wstring_view name;
    std::vector<Attribute> attributes;
    // Text and comment: their character data, as UTF-8 (a page's text is
    // most of its document: a byte a character, not a wide string's four).
    std::string data;
    Node* parent = nullptr;
    std::vector<Node*> children;   // owned by the tree, not by the node
    // Index of the element's load record in its document, -1 when none.
    std::int32_t resource = -1;
    // Inside a <template>'s content: serialised with the template, but not
    // part of the document (not in its collections, loads or DOM walk). The
    // content of a declarative shadow root (<template shadowrootmode>) is
    // not inert: it is what the page shows.
    bool inert = false;

    bool IsElement() const { return type == NodeType::Element; }
    bool IsHtml(std::wstring_view localName) const
    {
        return type == NodeType::Element && ns == Namespace::Html && name == localName;
    }
    // The attribute named `name` (ASCII case-insensitive), null when missing.
    const std::wstring* Attr(std::wstring_view name) const;
};

// Owns every node of one document. Nodes are created in document order
// (pre-order), which is the order of Elements().
// The document's <!DOCTYPE>, as the parser read it.
struct DocumentType {
    std::wstring name;      // as written, in lower case ("html")
    std::wstring publicId;  // "" when it names none
    std::wstring systemId;  // "" when it names none
};

class DomTree {
public:
    DomTree();
    DomTree(const DomTree&) = delete;
    DomTree& operator=(const DomTree&) = delete;

    Node& Document() { return nodes_.front(); }
    const Node& Document() const { return nodes_.front(); }
    // Appends a new node as the last child of `parent`.
    Node& Append(Node& parent, NodeType type);
    // Every element of the document (not of template content), in
    // document order.
    const std::vector<Node*>& Elements() const { return elements_; }
    // The root element (<html>), null when the document has none.
    const Node* DocumentElement() const;
    // A copy of `name` that lives as long as the tree; equal names share one.
    std::wstring_view Intern(std::wstring_view name);
    // The document type declaration, null when the page has none.
    const DocumentType* Doctype() const { return doctype_.has_value() ? &*doctype_ : nullptr; }
    void SetDoctype(DocumentType doctype) { doctype_ = std::move(doctype); }

private:
    std::unordered_set<std::wstring> names_;   // stable: node-based
    std::deque<Node> nodes_;          // stable addresses
    std::vector<Node*> elements_;     // does not own
    std::optional<DocumentType> doctype_;
};

} // namespace html
