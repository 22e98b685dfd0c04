// Saves each resource (images, movies) under a name whose extension follows
// the content type detected from its bytes, recording the path in
// "savedPath".
#pragma once

#include "saving/node_processor.h"
#include "saving/saved_paths.h"

#include <string>

class CItemWithSrcSaveProcessorWithMimeDetection : public CXPathNodeProcessor {
public:
    // `folder` is the companion folder (copied).
    CItemWithSrcSaveProcessorWithMimeDetection(std::wstring expression, std::string folder);

    // For an element with a string "src": the "savedPath" of an earlier
    // item with the same "src", or: fetch the first bytes of the resource
    // (kSniffBytes, all that type detection reads), detect its type, take
    // the extension registered for it (HKEY_CLASSES_ROOT
    // "MIME\Database\Content Type\<type>", value "Extension"), name the file
    // after the address with that extension (or the address's own name when
    // the type or its extension is unknown), and copy the bytes unchanged
    // into it, streaming: the resource is never held whole in memory. An
    // item whose resource cannot be fetched, named or written whole gets no
    // "savedPath", and its address and the reason are recorded; a later
    // item with the same "src" tries again.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // What was saved and what failed so far.
    const CSavedPaths& SavedPaths() const { return savedPaths_; }

    // How many bytes of a resource its type is told from (libmagic reads no
    // more by default).
    static constexpr std::size_t kSniffBytes = 1024 * 1024;

private:
    CSavedPaths savedPaths_;
    std::string folder_;
};
