// Reserves an empty ".htm" file in the companion folder for each frame
// document before any frame is written, so that links to frames can be
// rewritten before the frame files get their content.
#pragma once

#include "saving/file_naming.h"
#include "saving/node_processor.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CItemFileReserver : public CXPathNodeProcessor {
public:
    // `folder` is the companion folder (copied).
    CItemFileReserver(std::wstring expression, std::string folder);

    // For an element with a string "src": the same "reservedPath" as an
    // earlier frame with the same "src", or a new empty file named after the
    // address with the extension ".htm". A frame whose file cannot be named
    // or created gets no "reservedPath", and a later one with the same
    // "src" tries again.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // Names to count as taken besides those on disk: files another saver
    // has named but may not have written yet.
    void AlsoTaken(NameTaken taken) { alsoTaken_ = std::move(taken); }

    // The files reserved so far, in the order they were made.
    const std::vector<std::string>& ReservedFiles() const { return reservedFiles_; }
    // The frame addresses that got no file, with the reason.
    const std::map<std::wstring, std::string>& Failures() const { return failures_; }

private:
    // "src" to the reserved path. Addresses compare code unit by code unit:
    // two different addresses never share a file.
    std::unordered_map<std::wstring, std::wstring> savedPaths_;
    std::vector<std::string> reservedFiles_;
    std::map<std::wstring, std::string> failures_;
    std::string folder_;
    NameTaken alsoTaken_;
};
