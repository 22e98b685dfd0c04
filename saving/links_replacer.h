// Link rewriting of one document's HTML text, with its companion
// CSrcRelSrcToSrcReplacer.
//
// Processing gathers: with the frame element as context, every resource and
// child frame of the document that has an address enters the document's
// link targets (a hash map from address to file): with its local copy, or,
// when it has none (it could not be loaded or saved), as an address whose
// relatively written links get the full address, so that the copy still
// finds it on the web. The text
// is rewritten once, in one pass over it (CLinkRewritePass), when it is
// first asked for: every candidate attribute is read once, resolved against
// the document's base as frame source resolution resolved the items, and
// pointed at the local copy, relative to the file the text will be written
// to, when there is one.
#pragma once

#include "saving/link_rewrite_pass.h"
#include "saving/link_targets.h"
#include "saving/node_processor.h"

#include <string>

class CLinksReplacer : public CXPathNodeProcessor {
public:
    // `text` is the HTML to rewrite, `fromPath` the full path of the file it
    // will be written to. Process with the frame element as context.
    CLinksReplacer(std::wstring text, std::wstring fromPath);
    // The same with the text as UTF-8, which the rewriting reads.
    CLinksReplacer(std::string utf8Text, std::wstring fromPath);
    ~CLinksReplacer() = default;

    // Takes the document's address ("src") and base ("base") from the frame
    // element `context`, then gathers its items and the documents of the
    // whole save (every "frame" with a reserved file), so that an anchor
    // naming one of them leads to its file.
    void Process(ComPtr<IXMLDOMNode> context) override;
    // Enters one item's address ("src") and local copy ("savedPath", else
    // "reservedPath") into the targets; one without a copy as unsaved.
    void ProcessNode(ComPtr<IXMLDOMNode> node) override;

    // The rewritten text. The pass runs at the first call, with every target
    // gathered until then (CSrcRelSrcToSrcReplacer adds the anchors' and
    // forms'); later calls give its result again.
    std::wstring GetText();
    // The rewritten text appended to `out` as UTF-8, for the file it goes
    // to; the replacer lets go of its own text. GetText is empty afterwards.
    void TakeText(std::string& out);

    // For the rewriters' hooks and for CSrcRelSrcToSrcReplacer.
    CLinkRewritePass& Pass() { return pass; }
    CLinkTargets& Targets() { return targets; }

private:
    std::string text;   // UTF-8: a byte a character for most pages
    std::wstring fromPath;
    CLinkTargets targets;
    CLinkRewritePass pass;
    bool rewritten = false;
};
