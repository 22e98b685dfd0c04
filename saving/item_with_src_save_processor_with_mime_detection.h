// Saves each resource (images, movies) under a name whose extension follows
// the content type detected from its bytes, recording the path in
// "savedPath".
#pragma once

#include "saving/file_naming.h"
#include "saving/node_processor.h"
#include "saving/saved_paths.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CItemWithSrcSaveProcessorWithMimeDetection : public CXPathNodeProcessor {
public:
    // `folder` is the companion folder (copied).
    CItemWithSrcSaveProcessorWithMimeDetection(std::wstring expression, std::string folder);

    // For an element with a string "src": the "savedPath" of an earlier
    // item with the same "src", or: read the start of the resource (at most
    // 1 MiB), detect its type from it, take the extension registered for it
    // (HKEY_CLASSES_ROOT "MIME\Database\Content Type\<type>", value
    // "Extension"), name the file after the address with that extension (or
    // the address's own name when the type or its extension is unknown), and
    // write the bytes unchanged, the rest copied as it is read: the resource
    // is never held whole in memory. An item whose resource cannot be
    // fetched, named or written whole gets no "savedPath" and leaves no
    // file, and its address and the reason are recorded; a later item with
    // the same "src" shares that outcome within a batch (see Process) and
    // tries again in a later one.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // ProcessNode for every selected node, with the same results in the
    // same order, but the reading, detecting and writing of the resources
    // spread over a few threads (saving/concurrent_work.h): the nodes go
    // in batches, each read and detected together, named in document
    // order, written together, then recorded in document order.
    void Process(ComPtr<IXMLDOMNode> context) override;

    // Process, but the files of the last batch are still being written when
    // it returns, on threads of their own, so that the caller can go on with
    // work that only needs their names: those items are recorded as saved
    // at once. Finish waits for the writes and takes back the record of each
    // item whose file could not be written after all; false when there was
    // one. Finish rethrows what stopped the writes; destroying the saver
    // waits for them too.
    void Start(ComPtr<IXMLDOMNode> context);
    bool Finish();
    // Detects now, on threads of its own while the caller goes on, the
    // types of the resources that a Start to come would select from
    // `context`: an earlier form of its tree, whose addresses are not yet
    // in their final, canonical form. Only what the download cache holds is
    // read, and nothing is fetched for it. Start takes each answer whose
    // address it meets instead of detecting it again, and lets the others
    // go. A local page's resources are left to Start, which reads them a
    // few at a time.
    void DetectAhead(ComPtr<IXMLDOMNode> context);

    // Whether a file name was given to a file that Start left writing: a
    // saver naming files in the same folder meanwhile counts it as taken.
    bool NameGiven(const std::string& path) const;

    ~CItemWithSrcSaveProcessorWithMimeDetection();

    // What was saved and what failed so far (after Finish, for Start).
    const CSavedPaths& SavedPaths() const { return savedPaths_; }

private:
    struct Item;
    struct Resource;
    struct Writing;
    struct Ahead;
    // Gives `resource` what DetectAhead found for its address; false when
    // it found nothing.
    bool TakeDetectedAhead(Resource& resource);
    // Reads, detects and names the resources of `items` (a batch), the
    // names counted in `names`.
    std::vector<Resource> Prepare(std::vector<Item>& items, NamesInFolder& names);
    // Saves the resources of `items` (a batch) and records the results.
    void SaveBatch(std::vector<Item>& items);
    // Records the outcome of each item of a batch, in document order.
    void Record(const std::vector<Item>& items, const std::vector<Resource>& resources);
    // The extension registered for the detected type; empty when none.
    const std::string& ExtensionFor(const std::wstring& mimeType);

    CSavedPaths savedPaths_;
    std::string folder_;
    std::unique_ptr<Writing> writing_;   // the batch Start left writing
    std::unique_ptr<Ahead> ahead_;       // what DetectAhead detects, until Start
    std::unordered_map<std::wstring, std::string> extensions_;   // registered extension by type
};
