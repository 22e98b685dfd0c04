// The frames of a page the live engine loaded, wherever their documents
// live (the page's target, or a target of their own for a frame of another
// site), read and serialised after the page's scripts ran.
//
// 1. Collect: the frame trees of the page's target and of its frames'
//    targets make one tree.
// 2. Read: in each frame, a world of its own holds the serialiser
//    (dom_serializer.js), unseen by the page's scripts; the frame's fonts
//    are waited for and its document's address, type and encoding read.
// 3. Serialise: each frame is given the address its document is kept at
//    (the one the browser ended on; one made up beside its parent for a
//    frame that has none of its own to load from: about:blank, srcdoc, a
//    document its parent wrote), then each HTML document is serialised
//    with its frame elements naming their documents' addresses, its closed
//    shadow roots handed in and the fonts its scripts added.
// 4. The serialisations are taken out for the documents to be made of them
//    (frame_documents.h).
//
// A frame that goes away meanwhile is left out. Everything runs on the
// thread that drives the pipe.
#pragma once

#include "platform/html/devtools_pipe.h"
#include "platform/html/frame_documents.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace html {

struct LiveFrame {
    std::string id;
    std::string session;    // of the target the frame's document lives in
    std::string parent;     // "" for the page's own
    std::vector<std::string> children;
    int world = 0;          // the serialiser's execution context there
    std::string url;        // the document's address, as the browser has it
    std::string contentType;
    std::string characterSet;
    std::string address;    // where its document is kept
    std::string html;       // the serialisation; "" when it is no HTML
};

// True for a type the serialiser writes: an HTML or XHTML document.
bool IsHtmlDocumentType(const std::string& contentType);

class LiveFrames {
public:
    // The page's frame (its target's id) and the address it was loaded
    // from. Does not own the pipe.
    LiveFrames(DevToolsPipe& pipe, std::string pageFrame, std::string pageUrl)
        : pipe_(pipe), pageFrame_(std::move(pageFrame)), pageUrl_(std::move(pageUrl))
    {
    }

    // Step 1 over the targets `sessions`, the page's `pageSession` among
    // them. Raises DevToolsError when the browser fails.
    void Collect(const std::set<std::string>& sessions, const std::string& pageSession);
    // Step 2; false when the page's own document cannot be read or is no
    // HTML (the built-in engine is then to load it).
    bool Read();
    // Step 3; `pageWorlds` gives, by frame id, the page's own world there
    // (where its scripts' fonts are known).
    void Serialise(const std::map<std::string, int>& pageWorlds);

    // Step 4: the serialisations of the frames that hold HTML documents,
    // taken out (every address is one document's: GiveAddresses).
    std::vector<SerialisedFrame> TakeSerialisations();

    // By frame id.
    const std::map<std::string, LiveFrame>& All() const { return frames_; }
    const LiveFrame& Page() const { return frames_.at(pageFrame_); }

private:
    void AddFrameTree(const boost::json::object& tree, const std::string& session);
    void ReadFrame(LiveFrame& frame);
    void GiveAddresses(LiveFrame& frame, std::set<std::string>& used);
    void SerialiseFrame(LiveFrame& frame, const std::map<std::string, int>& pageWorlds);
    std::map<std::string, std::vector<long>> ClosedShadowRoots(const std::string& session);
    std::string ObjectIn(long backendNodeId, int world, const std::string& session);

    DevToolsPipe& pipe_;
    const std::string pageFrame_;
    const std::string pageUrl_;
    std::map<std::string, LiveFrame> frames_;
    std::map<std::string, std::map<std::string, std::vector<long>>> closedRoots_;  // by session, then frame
};

} // namespace html
