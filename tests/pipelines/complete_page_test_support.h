// What the end-to-end tests of the complete-page save share: loading a page
// through the browser layer and reading what a save left on disk.
#pragma once

#include "platform/com/unknown.h"
#include "platform/html/document_interfaces.h"
#include "platform/html/web_browser.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pipeline_testing {

// The document the browser shows after loading a page.
using html::LoadDocument;

// A saved HTML file as text; empty when it is not the UTF-8 byte order mark
// followed by UTF-8 text that begins with a doctype or an html start tag.
std::string ReadSavedHtml(const std::filesystem::path& path);

// The values of the src, href and action attributes of `html`, in order,
// each with the name of the element it belongs to (lower case).
struct Link {
    std::string element;
    std::string attribute;
    std::string value;
};
std::vector<Link> LinksOf(const std::string& html);

// Every regular file below `folder`, as paths relative to it.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

} // namespace pipeline_testing
