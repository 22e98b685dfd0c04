#include "platform/html/dom_tree.h"

#include "platform/base/text.h"

namespace html {

const std::wstring* Node::Attr(std::wstring_view wanted) const
{
    for (const Attribute& attribute : attributes)
        if (EqualIgnoringAsciiCase(attribute.name, wanted)) return &attribute.value;
    return nullptr;
}

std::wstring_view DomTree::Intern(std::wstring_view name)
{
    return *names_.emplace(name).first;
}

DomTree::DomTree()
{
    nodes_.emplace_back().type = NodeType::Document;
}

Node& DomTree::Append(Node& parent, NodeType type)
{
    Node& node = nodes_.emplace_back();
    node.type = type;
    node.parent = &parent;
    // A template's content is inert, but for a declarative shadow root's:
    // what a shadow root shows is part of the page.
    node.inert = parent.inert || (parent.IsHtml(L"template") && !parent.Attr(L"shadowrootmode"));
    parent.children.push_back(&node);
    if (type == NodeType::Element && !node.inert) elements_.push_back(&node);
    return node;
}

const Node* DomTree::DocumentElement() const
{
    for (const Node* child : Document().children)
        if (child->IsElement()) return child;
    return nullptr;
}

} // namespace html
