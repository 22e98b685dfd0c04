// Saves each resource straight to a file named after its address (style
// sheets and scripts), recording the copy's path in "savedPath".
#pragma once

#include "saving/node_processor.h"
#include "saving/saved_paths.h"

#include <string>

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

    // What was saved and what failed so far.
    const CSavedPaths& SavedPaths() const { return savedPaths_; }

private:
    CSavedPaths savedPaths_;
    std::string folder_;
};
