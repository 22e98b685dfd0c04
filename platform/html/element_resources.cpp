/*
 * Turns one element into the list of file addresses it names, each tagged with the kind of element
 * that loads it. ElementFiles turns away non-elements and inert template content, sends HTML
 * elements through CollectHtml and handles the SVG image element itself. Both read attributes
 * through a Collector bound to that one element, which gathers the addresses in the order they are
 * asked for. The addresses stay as written; HtmlDocument::AddElementLoads resolves them and drops
 * repeats.
 */
#include "platform/html/element_resources.h"

#include "platform/base/text.h"
#include "platform/html/player_controls.h"
#include "platform/html/srcset.h"

namespace html {
namespace {

class Collector {
public:
    // Keeps a reference, not a copy, so the node must outlive the collector.
    explicit Collector(const Node& element) : element_(element) {}

    void Attribute(std::wstring_view name, const wchar_t* initiator)
    {
        if (const std::wstring* value = element_.Attr(name)) Add(*value, initiator);
    }

    void Srcset(const wchar_t* initiator)
    {
        const std::wstring* value = element_.Attr(L"srcset");
        if (!value) return;
        // A candidate's begin and end are offsets into this same attribute value, end exclusive,
        // so the address is cut from the string that was parsed.
        for (const SrcsetCandidate& candidate : ParseSrcset(*value))
            Add(value->substr(candidate.begin, candidate.end - candidate.begin), initiator);
    }

    // Moves the list out and leaves the collector spent, so call it last.
    std::vector<ElementFile> Result() { return std::move(files_); }

private:
    void Add(const std::wstring& address, const wchar_t* initiator)
    {
        if (!address.empty()) files_.push_back({address, initiator});
    }

    const Node& element_;
    std::vector<ElementFile> files_;
};

bool ParentIs(const Node& element, std::wstring_view name)
{
    return element.parent && element.parent->IsHtml(name);
}

// The link types whose target a browser loads as an icon.
bool IsIconLink(const std::wstring& rel)
{
    return HasAsciiToken(rel, L"icon") || HasAsciiToken(rel, L"apple-touch-icon")
           || HasAsciiToken(rel, L"apple-touch-icon-precomposed");
}

// The elements whose background attribute (old HTML) names an image.
constexpr const wchar_t* kBackgroundOwners[] = {L"body", L"table", L"td", L"th"};

void CollectHtml(const Node& element, Collector& files)
{
    const std::wstring_view name = element.name;
    // The src of an img is left out here because LoadOf in html_document.cpp gives it an Image
    // record of its own.
    if (name == L"img") {
        files.Srcset(L"img");
    } else if (name == L"source") {
        // The direct parent decides: a source wrapped in a div inside a video yields nothing.
        if (ParentIs(element, L"picture")) files.Srcset(L"img");
        else if (ParentIs(element, L"video")) files.Attribute(L"src", L"video");
        else if (ParentIs(element, L"audio")) files.Attribute(L"src", L"audio");
    } else if (name == L"video") {
        files.Attribute(L"poster", L"video");
        files.Attribute(L"src", L"video");
    } else if (name == L"audio") {
        files.Attribute(L"src", L"audio");
    } else if (name == L"track") {
        files.Attribute(L"src", L"track");
    } else if (name == L"input") {
        const std::wstring* type = element.Attr(L"type");
        if (type && AsciiLower(*type) == L"image") files.Attribute(L"src", L"input");
    } else if (name == L"link") {
        const std::wstring* rel = element.Attr(L"rel");
        if (!rel) return;
        // Preload is tested first, so rel="preload icon" gives one entry, reported as "preload".
        if (HasAsciiToken(*rel, L"preload") || HasAsciiToken(*rel, L"modulepreload"))
            files.Attribute(L"href", L"preload");
        else if (IsIconLink(*rel))
            files.Attribute(L"href", L"icon");
    } else if (name == L"object") {
        // A player's movie is the objects group's; anything else an object
        // shows (an SVG drawing, an image) is a file like the others.
        if (PlayerOf(element) == PlayerKind::None) files.Attribute(L"data", L"object");
    } else {
        // The owner's name doubles as the initiator; it points to a string literal, so the pointer
        // stays valid after the collector is gone.
        for (const wchar_t* owner : kBackgroundOwners)
            if (name == owner) files.Attribute(L"background", owner);
    }
}

} // namespace

std::vector<ElementFile> ElementFiles(const Node& element)
{
    Collector files(element);
    if (!element.IsElement() || element.inert) return {};
    if (element.ns == Namespace::Html) {
        CollectHtml(element, files);
    } else if (element.ns == Namespace::Svg && element.name == L"image") {
        // SVG 2's href wins over the older xlink:href.
        if (element.Attr(L"href")) files.Attribute(L"href", L"image");
        else files.Attribute(L"xlink:href", L"image");
    }
    return files.Result();
}

} // namespace html
