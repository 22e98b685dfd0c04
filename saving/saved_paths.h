// What the resource savers have saved so far: "src" to the path of its copy,
// so that a resource named by several items is fetched and stored once; and
// the addresses that could not be saved, with the reason, for the save's
// closing summary.
#pragma once

#include "platform/xml/xml_dom.h"

#include <map>
#include <string>
#include <unordered_map>

class CSavedPaths {
public:
    // When `src` was saved before, writes its path to `element` as
    // "savedPath" and returns true; otherwise returns false.
    bool Reuse(IXMLDOMElement* element, const std::wstring& src) const;
    // Records `path` as the copy of `src` and writes it to `element` as
    // "savedPath". An earlier failure of `src` is forgotten.
    void Record(IXMLDOMElement* element, const std::wstring& src, const std::string& path);
    // Records that `src` could not be saved, and why. An empty reason (an
    // address that names nothing to fetch) records nothing.
    void RecordFailure(const std::wstring& src, const std::string& reason);
    // Takes back a Record whose file could not be written after all:
    // `element` loses its "savedPath" and `src` is recorded as failed.
    void TakeBack(IXMLDOMElement* element, const std::wstring& src, const std::string& reason);

    // How many addresses were saved.
    std::size_t SavedCount() const { return paths_.size(); }
    // The addresses that could not be saved, with the last reason each.
    const std::map<std::wstring, std::string>& Failures() const { return failures_; }

private:
    // Addresses compare code unit by code unit: two different addresses
    // never share a file. Looked up once per item: a hash map, of UTF-8
    // (a page of many resources holds an entry for each).
    std::unordered_map<std::string, std::string> paths_;
    std::map<std::wstring, std::string> failures_;
};
