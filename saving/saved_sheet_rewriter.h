// Rewrites the saved copy of each linked and imported style sheet, so that
// what it names leads to the local copies: the saved copies are written
// from the page-info document (the sheet's text as the browser read it, in
// the item's text, and its "charset" and "base") after the resources were
// saved.
//
// For each sheet, once per saved file: every reference resolved against the
// sheet's own address ("base", else "src") leads to the local copy relative
// to the sheet's saved place, or, when that was not saved and the sheet
// wrote it relatively, to its full address (CssLinkFor). The text goes back
// in the sheet's own encoding, declared in the copy where a reader of the
// saved page could not know it any more (the HTTP charset, or the encoding
// of the page that linked it, are gone): a byte-order mark for UTF-8 and
// UTF-16, an @charset rule for the others. A sheet with nothing to change
// keeps the bytes served: a reserved file (SetReserved) gets them then.
#pragma once

#include "saving/link_targets.h"
#include "saving/node_processor.h"

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

class CSavedSheetRewriter : public CXPathNodeProcessor {
public:
    // `expression` selects the sheet items; the links may lead to any saved
    // item of the document.
    explicit CSavedSheetRewriter(std::wstring expression);

    // Gathers every saved copy of the document, then rewrites the sheets.
    void Process(ComPtr<IXMLDOMNode> context) override;
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // The saved sheets that could not be written back; they keep the bytes
    // served, and their links the web's.
    const std::vector<std::wstring>& GetFailedPaths() const { return failedPaths_; }

    // Files reserved empty for sheets (CItemWithSrcSaveProcessor::WriteLater):
    // path to the address served. Each gets its rewritten text, or the bytes
    // served when there is nothing to rewrite, in Process; none stays empty.
    void SetReserved(std::map<std::string, std::string> reserved) { reserved_ = std::move(reserved); }

    // A reserved file that could not get the bytes served: it is gone.
    struct Unwritten {
        std::string path;
        std::string url;
        std::string reason;
    };
    const std::vector<Unwritten>& UnwrittenFiles() const { return unwritten_; }

    // The bytes a sheet's text is written back as, in `encoding`: with the
    // byte-order mark it had (`hadMark`) or that declares it, or an @charset
    // rule, when `declare` asks for a declaration. Exposed for tests.
    static std::string SheetBytes(const std::wstring& text, const std::string& encoding, bool hadMark, bool declare);

private:
    // Writes the sheet's text back; false when it did not (nothing to
    // change, or a failure, recorded in failedPaths_). `served` is the
    // address of a reserved file's bytes, empty for a written copy.
    bool WriteBack(const ComPtr<IXMLDOMNode>& node, IXMLDOMElement* item, const std::wstring& savedPath,
                   const std::string& served);
    void WriteServed(const std::string& path, const std::string& url);

    CLinkTargets targets_;
    std::unordered_set<std::wstring> done_;   // saved files written back or left as they are
    std::vector<std::wstring> failedPaths_;
    std::map<std::string, std::string> reserved_;
    std::vector<Unwritten> unwritten_;
};
