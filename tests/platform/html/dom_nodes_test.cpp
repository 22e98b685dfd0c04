// The DOM view: node names, children, attributes, collections.
#include "document_helpers.h"

#include "platform/base/text.h"
#include "platform/html/dom_node_interfaces.h"
#include "platform/html/dom_tree.h"
#include "platform/html/nesting_guard.h"
#include "platform/html/serializer.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

using html_test::Length;
using html_test::Page;
using html_test::Tagged;

// Asks the object for IHTMLDOMNode and returns its name. An object without that interface yields a
// placeholder, so a comparison with the expected names fails with readable text instead of a call
// through null.
std::wstring NodeName(const ComPtr<IDispatch>& node)
{
    auto dom = QueryInterfaceAs<IHTMLDOMNode>(node);
    std::wstring name = L"<not a node>";
    if (dom) {
        EXPECT_EQ(dom->get_nodeName(&name), S_OK);
    }
    return name;
}

// The names of a node's children, space separated.
std::string ChildNames(IHTMLDOMNode* node)
{
    ComPtr<IDispatch> children;
    EXPECT_EQ(node->get_childNodes(children.put()), S_OK);
    auto collection = QueryInterfaceAs<IHTMLDOMChildrenCollection>(children);
    if (!collection) return "<no collection>";
    std::int32_t length = 0;
    collection->get_length(&length);
    std::string names;
    for (std::int32_t i = 0; i < length; ++i) {
        ComPtr<IDispatch> child;
        EXPECT_EQ(collection->item(i, child.put()), S_OK);
        names += (names.empty() ? "" : " ") + Narrow(NodeName(child));
    }
    // The index equal to the length must be refused, so each call also checks the upper bound; for
    // a childless node that is index 0.
    ComPtr<IDispatch> past;
    EXPECT_EQ(collection->item(length, past.put()), E_INVALIDARG);
    return names;
}

TEST(DomNodes, NamesChildrenOfEachKind)
{
    // A self-closing slash ends an element inside svg, so foreignObject and clipPath become
    // siblings there.
    auto document = Page(L"<body>text<!--c--><img><svg><foreignObject/><clipPath/></svg>"
                         L"<math><mi>x</mi></math><custom-el></custom-el><template><b>t</b></template>");
    auto body = Tagged<IHTMLDOMNode>(document, L"body");
    ASSERT_TRUE(body);
    // HTML elements report upper-case names, the custom one included, while svg and math keep
    // their own spelling.
    EXPECT_EQ(ChildNames(body.get()), "#text #comment IMG svg math CUSTOM-EL TEMPLATE");
    // The lookup with SVG finds the element that reports itself as svg, so case does not matter
    // here.
    auto svg = Tagged<IHTMLDOMNode>(document, L"SVG");
    ASSERT_TRUE(svg);
    EXPECT_EQ(ChildNames(svg.get()), "foreignObject clipPath");
    // A template's content is not among its children; a text node has none.
    EXPECT_EQ(ChildNames(Tagged<IHTMLDOMNode>(document, L"template").get()), "");
    ComPtr<IDispatch> children, text;
    body->get_childNodes(children.put());
    // Item 0 of the body is the leading text, used below as a node that has neither children nor
    // attributes.
    QueryInterfaceAs<IHTMLDOMChildrenCollection>(children)->item(0, text.put());
    auto textNode = QueryInterfaceAs<IHTMLDOMNode>(text);
    EXPECT_EQ(ChildNames(textNode.get()), "");
    ComPtr<IDispatch> attributes;
    // S_FALSE counts as success in COM, so the exact code is compared and the pointer is checked
    // to have stayed null.
    EXPECT_EQ(textNode->get_attributes(attributes.put()), S_FALSE);
    EXPECT_FALSE(attributes);
    EXPECT_FALSE(QueryInterfaceAs<IHTMLElement>(text));

    std::wstring tag;
    Tagged<IHTMLElement>(document, L"img")->get_tagName(&tag);
    EXPECT_EQ(tag, L"IMG");
}

TEST(DomNodes, AttributesInPageOrder)
{
    auto document = Page(L"<p Zeta=1 alpha='two words' data-x CLASS=c alpha=dup>x</p>");
    auto p = Tagged<IHTMLDOMNode>(document, L"p");
    ASSERT_TRUE(p);
    ComPtr<IDispatch> list;
    ASSERT_EQ(p->get_attributes(list.put()), S_OK);
    auto attributes = QueryInterfaceAs<IHTMLAttributeCollection>(list);
    ASSERT_TRUE(attributes);
    std::int32_t length = 0;
    attributes->get_length(&length);
    std::string rendered;
    for (std::int32_t i = 0; i < length; ++i) {
        VARIANT index(i);
        ComPtr<IDispatch> item;
        ASSERT_EQ(attributes->item(&index, item.put()), S_OK);
        auto attribute = QueryInterfaceAs<IHTMLDOMAttribute>(item);
        ASSERT_TRUE(attribute);
        std::wstring name;
        VARIANT value;
        VARIANT_BOOL specified = VARIANT_FALSE;
        attribute->get_nodeName(&name);
        attribute->get_nodeValue(&value);
        attribute->get_specified(&specified);
        // data-x has no value in the markup, yet it must arrive as an empty string of type
        // VT_BSTR, which is what makes reading bstrVal below valid.
        EXPECT_EQ(value.vt, VT_BSTR);
        EXPECT_EQ(specified, VARIANT_TRUE);
        rendered += Narrow(name) + "=" + Narrow(value.bstrVal) + ";";
    }
    // Names are lower-cased by the parser; a repeated attribute is dropped.
    EXPECT_EQ(rendered, "zeta=1;alpha=two words;data-x=;class=c;");

    // A name is matched without regard to case, here CLASS against the stored class.
    VARIANT byName(L"CLASS");
    ComPtr<IDispatch> item;
    EXPECT_EQ(attributes->item(&byName, item.put()), S_OK);
    EXPECT_TRUE(item);
    // The two misses differ: an unknown name gives S_FALSE, a success code, while index 7 in a
    // list of four is an argument error.
    VARIANT missing(L"nope"), outside(7);
    EXPECT_EQ(attributes->item(&missing, item.put()), S_FALSE);
    EXPECT_EQ(attributes->item(&outside, item.put()), E_INVALIDARG);
}

TEST(DomNodes, CollectionsAllAndTags)
{
    // The markup leaves out html, head and body; the parser supplies them, which is why four
    // written elements become seven.
    auto document = Page(L"<div id=one><p name=x>1</p><P>2</P><span id=x></span></div>");
    ComPtr<IHTMLElementCollection> all;
    ASSERT_EQ(document->get_all(all.put()), S_OK);
    // html head body div p p span, in document order.
    ASSERT_EQ(Length(all.get()), 7);
    std::string order;
    for (std::int32_t i = 0; i < 7; ++i) {
        ComPtr<IDispatch> item;
        ASSERT_EQ(all->item(VARIANT(i), VARIANT(0), item.put()), S_OK);
        order += Narrow(NodeName(item)) + " ";
    }
    EXPECT_EQ(order, "HTML HEAD BODY DIV P P SPAN ");
    ComPtr<IDispatch> item;
    EXPECT_EQ(all->item(VARIANT(7), VARIANT(0), item.put()), E_INVALIDARG);
    EXPECT_EQ(all->item(VARIANT(-1), VARIANT(0), item.put()), E_INVALIDARG);
    // By id or name; the index picks among equal names.
    EXPECT_EQ(all->item(VARIANT(L"x"), VARIANT(1), item.put()), S_OK);
    // Two elements answer to x: the first p by its name at index 0, the span by its id at index 1.
    EXPECT_EQ(NodeName(item), L"SPAN");
    EXPECT_EQ(all->item(VARIANT(L"none"), VARIANT(), item.put()), S_FALSE);

    for (const wchar_t* tag : {L"p", L"P"}) {
        ComPtr<IDispatch> tagged;
        ASSERT_EQ(all->tags(VARIANT(tag), tagged.put()), S_OK);
        auto ps = QueryInterfaceAs<IHTMLElementCollection>(tagged);
        ASSERT_TRUE(ps);
        EXPECT_EQ(Length(ps.get()), 2);
    }
    ComPtr<IDispatch> none;
    // An unmatched tag name still succeeds and gives an empty collection, unlike item, which
    // answers S_FALSE for an unknown name.
    EXPECT_EQ(all->tags(VARIANT(L"table"), none.put()), S_OK);
    EXPECT_EQ(Length(QueryInterfaceAs<IHTMLElementCollection>(none).get()), 0);
    EXPECT_EQ(all->tags(VARIANT(3), none.put()), E_INVALIDARG);

    ComPtr<IHTMLElement> root;
    ASSERT_EQ(QueryInterfaceAs<IHTMLDocument3>(document)->get_documentElement(root.put()), S_OK);
    std::wstring tag;
    root->get_tagName(&tag);
    EXPECT_EQ(tag, L"HTML");
}

// A hostile depth is bounded before parsing: the elements beyond it become
// siblings, and no element or text is lost.
TEST(DomNodes, DeepNestingIsBounded)
{
    constexpr std::size_t count = 20000;
    std::wstring page;
    for (std::size_t i = 0; i < count; ++i) page += L"<div>";
    page += L"deep";
    auto document = Page(page);
    ComPtr<IHTMLElementCollection> all;
    ASSERT_EQ(document->get_all(all.put()), S_OK);
    // The three extra are html, head and body: 20003 elements, so none was dropped to keep the
    // bound.
    EXPECT_EQ(Length(all.get()), static_cast<std::int32_t>(count + 3));

    std::wstring inner = html_test::InnerHtml(document, L"body");
    EXPECT_NE(inner.find(L">deep<"), std::wstring::npos);
    std::size_t depth = 0, deepest = 0, opened = 0;
    // Walks the markup from one tag to the next, counting depth up at a div and down at its end
    // tag. Two patterns are enough because the body holds just divs and text.
    for (std::size_t at = 0; (at = inner.find(L'<', at)) != std::wstring::npos; ++at) {
        if (inner.compare(at, 5, L"<div>") == 0) { ++opened; deepest = std::max(deepest, ++depth); }
        else if (inner.compare(at, 6, L"</div>") == 0) --depth;
    }
    EXPECT_EQ(opened, count);
    EXPECT_EQ(depth, 0u);
    EXPECT_LE(deepest, html::kMaxNestingDepth);
    // The lower limit shows that nesting is kept nearly up to the bound rather than flattened. The
    // html and body elements enclose this markup and are not counted in it.
    EXPECT_GE(deepest, html::kMaxNestingDepth - 2);
}

// Runs `work` on a thread with a small stack, so that a recursion per
// nesting level would overflow it.
void OnSmallStack(void (*work)())
{
    // work is a plain function pointer because it travels through the thread's single void*
    // argument; a lambda passed here must therefore capture nothing.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, [](void* w) -> void* {
        reinterpret_cast<void (*)()>(w)();
        return nullptr;
    }, reinterpret_cast<void*>(work)), 0);
    // Waiting here keeps the checks made on the thread within the test that started it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Serialising a tree deeper than any stack could recurse through.
TEST(DomNodes, SerialisingADeepTreeIterates)
{
    OnSmallStack([] {
        // 128 KiB shared among 50000 levels leaves under 3 bytes a level, so a recursive walk
        // cannot fit. The tree is local to this function, so its destruction runs on the small
        // stack too.
        constexpr std::size_t depth = 50000;
        html::DomTree tree;
        html::Node* parent = &tree.Document();
        std::wstring_view span = tree.Intern(L"span");
        // Built node by node instead of parsed, so the bound applied to parsed pages plays no
        // part. Each new element becomes the parent of the next, giving one chain.
        for (std::size_t i = 0; i < depth; ++i) {
            parent = &tree.Append(*parent, html::NodeType::Element);
            parent->name = span;
        }
        tree.Append(*parent, html::NodeType::Text).data = "deep";
        std::wstring html = html::SerializeChildren(tree.Document());
        // Each element adds 13 characters, 6 for the start tag and 7 for the end tag, and the text
        // adds 4: 650004 together.
        EXPECT_EQ(html.size(), depth * std::wstring_view(L"<span></span>").size() + 4);
        // The start tags come before the text, so it begins at 6 * 50000 = 300000.
        EXPECT_EQ(html.substr(depth * 6, 4), L"deep");
    });
}

} // namespace
