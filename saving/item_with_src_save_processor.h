// Saves each resource straight to a file named after its address (style
// sheets and scripts), recording the copy's path in "savedPath".
#pragma once

#include "saving/node_processor.h"
#include "saving/saved_paths.h"

#include <map>
#include <string>
#include <vector>

class CItemWithSrcSaveProcessor : public CXPathNodeProcessor {
public:
    // `folder` is the companion folder (copied).
    CItemWithSrcSaveProcessor(std::wstring expression, std::string folder);

    // For an element with a string "src": the "savedPath" of an earlier
    // item with the same "src", or a new file named after the address (name
    // and extension of its last path component) holding the fetched
    // resource. An item whose resource cannot be named or fetched whole gets
    // no "savedPath", and its address and the reason are recorded; a later
    // item with the same "src" tries again.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // The items of these groups (the names of their parent elements: "css",
    // "cssimports") are written later, by whoever writes their final text:
    // a download is checked and gets an empty file under its name
    // (FetchOrReserve), so that each body reaches the disk once. The empty
    // files and the addresses they wait for are in Reserved().
    void WriteLater(std::vector<std::wstring> groups) { laterGroups_ = std::move(groups); }
    // The items of these groups are named with `extension` (".css") in
    // place of their address's own, as a browser reading the copy from disk
    // knows a file's type by its name's extension alone: a sheet from
    // /style.php is saved as style.css.
    void NameWith(std::string extension, std::vector<std::wstring> groups)
    {
        extension_ = std::move(extension);
        extensionGroups_ = std::move(groups);
    }

    // What was saved and what failed so far.
    const CSavedPaths& SavedPaths() const { return savedPaths_; }
    // Path of each empty file reserved for a group written later, and the
    // address whose bytes it waits for (FillReservation).
    const std::map<std::string, std::string>& Reserved() const { return reserved_; }

private:
    CSavedPaths savedPaths_;
    std::string folder_;
    std::vector<std::wstring> laterGroups_;
    std::string extension_;
    std::vector<std::wstring> extensionGroups_;
    std::map<std::string, std::string> reserved_;
};
