// What the resource savers have saved so far: "src" to the path of its copy,
// so that a resource named by several items is fetched and stored once.
#pragma once

#include "platform/xml/xml_dom.h"

#include <map>
#include <string>

class CSavedPaths {
public:
    // When `src` was saved before, writes its path to `element` as
    // "savedPath" and returns true; otherwise returns false.
    bool Reuse(IXMLDOMElement* element, const std::wstring& src) const;
    // Records `path` as the copy of `src` and writes it to `element` as
    // "savedPath".
    void Record(IXMLDOMElement* element, const std::wstring& src, const std::string& path);

private:
    // Addresses compare code unit by code unit: two different addresses
    // never share a file.
    std::map<std::wstring, std::wstring> paths_;
};
