/*
 * Compares two page-info texts as XML trees and brings such a text into the canonical form kept as
 * expected output. Both ways mask the local server's ports in the fresh text first, while the
 * expected text is taken as it stands and must be masked already. The comparison descends through
 * nested frames and stops at the first difference, returned as a message that begins with the path
 * to it; an empty string means equal. Order counts for frames but not for groups.
 */
#include "tests/analysis/page_info_compare.h"

#include "platform/base/text.h"
#include "platform/xml/xml_dom.h"

#include <algorithm>
#include <map>
#include <regex>
#include <vector>

namespace testing_support {
namespace {

std::string MaskPorts(const std::string& text)
{
    static const std::regex port("127\\.0\\.0\\.1:[0-9]+");
    return std::regex_replace(text, port, "127.0.0.1:0");
}

// Null when the text does not parse. `document` is handed back so that the caller can hold the
// tree while it works on its elements.
ComPtr<IXMLDOMElement> Root(const std::string& text, ComPtr<IXMLDOMDocument2>& document)
{
    document = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(Widen(text), &ok);
    ComPtr<IXMLDOMElement> root;
    if (ok == VARIANT_TRUE) document->get_documentElement(root.put());
    return root;
}

// Element children only, in document order: text and comments are passed over. The list is
// complete before it is returned, so SortGroups can move the nodes while walking it.
std::vector<ComPtr<IXMLDOMElement>> Children(IXMLDOMNode* node)
{
    std::vector<ComPtr<IXMLDOMElement>> children;
    ComPtr<IXMLDOMNodeList> list;
    node->selectNodes(L"*", list.put());
    ComPtr<IXMLDOMNode> child;
    while (list && list->nextNode(child.put()) == S_OK)
        children.push_back(QueryInterfaceAs<IXMLDOMElement>(child));
    return children;
}

std::string Name(IXMLDOMNode* node)
{
    std::wstring name;
    node->get_nodeName(&name);
    return Narrow(name);
}

std::string Xml(IXMLDOMNode* node)
{
    std::wstring xml;
    node->get_xml(&xml);
    return Narrow(xml);
}

// The start tag of an element, attributes in their order.
std::string StartTag(IXMLDOMElement* element)
{
    ComPtr<IXMLDOMNode> shallow;
    // A shallow clone has the attributes but no children, so its XML is the tag alone.
    element->cloneNode(VARIANT_FALSE, shallow.put());
    return Xml(shallow.get());
}

// Groups by name; nested frames in order. "objects" compares its
// sub-groups by name as well.
std::string CompareFrames(IXMLDOMElement* expected, IXMLDOMElement* actual, const std::string& where)
{
    if (StartTag(expected) != StartTag(actual))
        return where + ": frame is " + StartTag(actual) + ", wanted " + StartTag(expected);
    std::map<std::string, ComPtr<IXMLDOMElement>> wantedGroups, gotGroups;
    std::vector<ComPtr<IXMLDOMElement>> wantedFrames, gotFrames;
    // Groups are keyed by name, a later one replacing an earlier one of the same name; frames keep
    // their positions.
    auto split = [](IXMLDOMElement* frame, auto& groups, auto& frames) {
        for (auto& child : Children(frame)) {
            if (Name(child.get()) == "frame") frames.push_back(child);
            else groups[Name(child.get())] = child;
        }
    };
    split(expected, wantedGroups, wantedFrames);
    split(actual, gotGroups, gotFrames);
    for (auto& [name, group] : wantedGroups) {
        auto found = gotGroups.find(name);
        if (found == gotGroups.end()) return where + ": group " + name + " missing";
        if (name == "objects") {
            std::string inner = CompareFrames(group.get(), found->second.get(), where + "/objects");
            if (!inner.empty()) return inner;
        } else if (Xml(group.get()) != Xml(found->second.get())) {
            return where + ": group " + name + " is\n" + Xml(found->second.get()) + "\nwanted\n" +
                   Xml(group.get());
        }
    }
    // Each wanted group was found above, so a different count here means extra ones.
    if (gotGroups.size() != wantedGroups.size()) return where + ": unexpected groups";
    // Must come before the loop, which indexes both lists by the wanted count.
    if (gotFrames.size() != wantedFrames.size())
        return where + ": " + std::to_string(gotFrames.size()) + " nested frames, wanted " +
               std::to_string(wantedFrames.size());
    for (std::size_t i = 0; i < wantedFrames.size(); ++i) {
        std::string inner = CompareFrames(wantedFrames[i].get(), gotFrames[i].get(),
                                          where + "/frame[" + std::to_string(i + 1) + "]");
        if (!inner.empty()) return inner;
    }
    return {};
}

void SortGroups(IXMLDOMElement* frame)
{
    auto children = Children(frame);
    // Groups sort by name ahead of all frames. Two frames compare as equal, so the stable sort
    // keeps their order: frame A, scripts, frame B, images becomes images, scripts, frame A, frame
    // B.
    std::stable_sort(children.begin(), children.end(), [](auto& a, auto& b) {
        const std::string na = Name(a.get()), nb = Name(b.get());
        if ((na == "frame") != (nb == "frame")) return nb == "frame";
        return na != "frame" && na < nb;
    });
    for (auto& child : children) {
        frame->appendChild(child.get(), nullptr);  // re-appending moves it last
        const std::string name = Name(child.get());
        if (name == "frame" || name == "objects") SortGroups(child.get());
    }
}

} // namespace

std::string ComparePageInfo(const std::string& expected, const std::string& actual)
{
    ComPtr<IXMLDOMDocument2> wantedDocument, gotDocument;
    auto wanted = Root(expected, wantedDocument);
    auto got = Root(MaskPorts(actual), gotDocument);
    if (!wanted) return "expected text is not well-formed";
    if (!got) return "actual text is not well-formed:\n" + actual;
    if (Name(got.get()) != "frame") return "outermost element is " + Name(got.get());
    return CompareFrames(wanted.get(), got.get(), "frame");
}

// Empty when `xml` is not well-formed.
std::string CanonicalPageInfo(const std::string& xml)
{
    ComPtr<IXMLDOMDocument2> document;
    auto root = Root(MaskPorts(xml), document);
    if (!root) return {};
    SortGroups(root.get());
    return Xml(root.get());
}

} // namespace testing_support
