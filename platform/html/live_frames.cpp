#include "platform/html/live_frames.h"

#include "platform/base/text.h"
#include "platform/html/address.h"
#include "platform/html/dom_serializer_script.h"
#include "platform/net/download_cache.h"
#include "platform/net/url_functions.h"

#include <boost/json/serialize.hpp>

#include <algorithm>

namespace html {
namespace {

namespace json = boost::json;
using std::chrono::milliseconds;

// The longest a frame's fonts may take to be ready.
constexpr milliseconds kFontsLimit {5000};
// The serialiser's world in each frame, and its name there.
constexpr char kWorldName[] = "pagestower";
constexpr char kSerializer[] = "globalThis.__pagestowerDom";

bool Fetchable(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "file";
}

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

} // namespace

bool IsHtmlDocumentType(const std::string& type) { return type == "text/html" || type == "application/xhtml+xml"; }

bool LiveFrames::Read()
{
    if (!frames_.count(pageFrame_)) return false;
    for (auto& [id, frame] : frames_) {
        try {
            ReadFrame(frame);
        } catch (const DevToolsRefused&) {
            frame.contentType.clear();  // a frame that went away: not written
        }
    }
    return IsHtmlDocumentType(Page().contentType);
}

void LiveFrames::Serialise(const std::map<std::string, int>& pageWorlds)
{
    std::set<std::string> used;
    GiveAddresses(frames_.at(pageFrame_), used);
    for (auto& [id, frame] : frames_) {
        if (!IsHtmlDocumentType(frame.contentType)) continue;
        try {
            SerialiseFrame(frame, pageWorlds);
        } catch (const DevToolsRefused&) {
            frame.contentType.clear();
        }
    }
}

// Every frame of the page: the frame trees of the page's target and of the
// targets its frames of other sites run in.
void LiveFrames::Collect(const std::set<std::string>& sessions, const std::string& pageSession)
{
    frames_.clear();
    // The page first: a frame of another site is also listed there, and
    // its own target's tree, read later, tells where its document lives.
    std::vector<std::string> order(sessions.begin(), sessions.end());
    std::stable_partition(order.begin(), order.end(), [&](const std::string& s) { return s == pageSession; });
    for (const std::string& session : order) {
        try {
            AddFrameTree(JsonObject(pipe_.Call("Page.getFrameTree", {}, session), "frameTree"), session);
        } catch (const DevToolsRefused&) {
            // A frame's target that went away meanwhile.
        }
    }
    for (auto& [id, frame] : frames_) {
        const auto parent = frames_.find(frame.parent);
        if (parent != frames_.end()) parent->second.children.push_back(id);
    }
}

void LiveFrames::AddFrameTree(const json::object& tree, const std::string& session)
{
    const json::object& frame = JsonObject(tree, "frame");
    LiveFrame& record = frames_[JsonString(frame, "id")];
    record.id = JsonString(frame, "id");
    record.session = session;
    record.parent = JsonString(frame, "parentId");
    for (const json::value& child : JsonArray(tree, "childFrames"))
        if (child.is_object()) AddFrameTree(child.as_object(), session);
}

// Puts the serialiser in a world of its own in the frame, waits for the
// frame's fonts, and reads the document's address and type.
void LiveFrames::ReadFrame(LiveFrame& frame)
{
    const json::object world = pipe_.Call("Page.createIsolatedWorld",
                                           {{"frameId", frame.id}, {"worldName", kWorldName}}, frame.session);
    frame.world = static_cast<int>(JsonNumber(world, "executionContextId"));
    Evaluate(pipe_, std::string(kSerializer) + " = " + std::string(kDomSerializerScript) + "; 0", frame.session, frame.world);
    const std::string facts = "({url: document.URL, type: document.contentType, charset: document.characterSet})";
    json::value read;
    try {
        read = Evaluate(pipe_, "document.fonts.ready.then(() => " + facts + ")", frame.session, frame.world, kFontsLimit, true);
    } catch (const DevToolsTimeout&) {
        read = Evaluate(pipe_, facts, frame.session, frame.world);  // fonts that never got ready
    }
    if (!read.is_object()) throw DevToolsRefused("the frame's document cannot be read");
    frame.url = JsonString(read.as_object(), "url");
    frame.contentType = JsonString(read.as_object(), "type");
    frame.characterSet = JsonString(read.as_object(), "charset");
}

// Each frame's document is kept at the address the browser ended on, but
// one with no address of its own to load from (about:blank, srcdoc, a
// frame written by its parent's script, which takes its parent's
// address): that one is given a made-up address beside its parent, unique
// in the download cache.
void LiveFrames::GiveAddresses(LiveFrame& frame, std::set<std::string>& used)
{
    std::set<std::string> lineage;
    for (const LiveFrame* f = &frame; f; f = frames_.count(f->parent) ? &frames_[f->parent] : nullptr)
        if (f != &frame) lineage.insert(f->address);
    const std::string own = WithoutFragment(frame.url);
    if (frame.id == pageFrame_) {
        used.insert(frame.address = Fetchable(own) ? own : pageUrl_);
    } else if (Fetchable(own) && !lineage.count(own) && (!IsHtmlDocumentType(frame.contentType) || used.insert(own).second)) {
        frame.address = own;
    } else {
        const LiveFrame& parent = frames_.at(frame.parent);
        const std::string base = parent.address.substr(0, parent.address.find('?'));
        std::string stem = base.substr(base.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        if (stem.empty()) stem = "index";
        for (int n = 1;; ++n) {
            const std::string address = ResolveAddress(base, Widen(stem + "-frame-" + std::to_string(n) + ".htm"));
            if (!address.empty() && !used.count(address) && !net::DownloadCache::Instance().Lookup(address)) {
                used.insert(frame.address = address);
                break;
            }
        }
    }
    for (const std::string& child : frame.children) GiveAddresses(frames_.at(child), used);
}

// The closed shadow roots of every document the target holds, by frame id
// (their backend node ids): the page's scripts alone can reach them, but
// the protocol's document tree holds them all.
std::map<std::string, std::vector<long>> LiveFrames::ClosedShadowRoots(const std::string& session)
{
    std::map<std::string, std::vector<long>> roots;
    pipe_.Call("DOM.enable", {}, session);
    const json::object document =
        JsonObject(pipe_.Call("DOM.getDocument", {{"depth", -1}, {"pierce", true}}, session), "root");
    // The target's own frame: the one whose parent lives elsewhere.
    std::string top = JsonString(document, "frameId");
    for (const auto& [id, frame] : frames_) {
        const auto parent = frames_.find(frame.parent);
        if (top.empty() && frame.session == session && (parent == frames_.end() || parent->second.session != session))
            top = id;
    }
    std::vector<std::pair<const json::object*, std::string>> pending {{&document, top}};
    while (!pending.empty()) {
        auto [node, frame] = pending.back();
        pending.pop_back();
        for (const json::value& root : JsonArray(*node, "shadowRoots")) {
            if (!root.is_object()) continue;
            if (JsonString(root.as_object(), "shadowRootType") == "closed")
                roots[frame].push_back(static_cast<long>(JsonNumber(root.as_object(), "backendNodeId")));
            pending.emplace_back(&root.as_object(), frame);
        }
        for (const json::value& child : JsonArray(*node, "children"))
            if (child.is_object()) pending.emplace_back(&child.as_object(), frame);
        if (const json::value* content = node->if_contains("contentDocument"); content && content->is_object())
            pending.emplace_back(&content->as_object(), JsonString(*node, "frameId", frame));
    }
    return roots;
}

// A handle in the serialiser's world on the node `backendNodeId`.
std::string LiveFrames::ObjectIn(long backendNodeId, int world, const std::string& session)
{
    const json::object resolved = pipe_.Call("DOM.resolveNode",
                                              {{"backendNodeId", backendNodeId}, {"executionContextId", world}}, session);
    return JsonString(JsonObject(resolved, "object"), "objectId");
}

void LiveFrames::SerialiseFrame(LiveFrame& frame, const std::map<std::string, int>& pageWorlds)
{
    const auto call = [&](const std::string& object, const std::string& function) {
        const json::object result = pipe_.Call(
            "Runtime.callFunctionOn",
            {{"objectId", object}, {"functionDeclaration", "function () { return " + function + "; }"},
             {"returnByValue", true}},
            frame.session);
        const json::value* value = JsonObject(result, "result").if_contains("value");
        return value ? *value : json::value();
    };
    if (!closedRoots_.count(frame.session)) closedRoots_[frame.session] = ClosedShadowRoots(frame.session);
    for (long root : closedRoots_[frame.session][frame.id])
        call(ObjectIn(root, frame.world, frame.session), std::string(kSerializer) + ".knowShadowRoot(this)");

    json::array sources;
    for (const std::string& id : frame.children) {
        const LiveFrame& child = frames_.at(id);
        try {
            const json::object owner = pipe_.Call("DOM.getFrameOwner", {{"frameId", id}}, frame.session);
            const json::value index = call(ObjectIn(static_cast<long>(JsonNumber(owner, "backendNodeId")), frame.world,
                                                    frame.session),
                                           std::string(kSerializer) + ".frameIndex(this)");
            const std::int64_t at = index.is_number() ? index.to_number<std::int64_t>() : -1;
            if (at < 0 || at > 100000) continue;
            while (sources.size() <= static_cast<std::size_t>(at)) sources.push_back("");
            sources[static_cast<std::size_t>(at)] = child.address;
        } catch (const DevToolsRefused&) {
            // A frame whose element is gone: its document is not written.
        }
    }
    json::object options {{"frameSources", std::move(sources)}};
    if (const auto world = pageWorlds.find(frame.id); world != pageWorlds.end()) {
        try {
            options["extraHead"] =
                Evaluate(pipe_, std::string(kDomSerializerScript) + ".fontFaceRules()", frame.session, world->second);
        } catch (const DevToolsRefused&) {
            // The page's world went with a navigation: no fonts of its scripts.
        }
    }
    const json::value written = Evaluate(pipe_, std::string(kSerializer) + ".serialize(document, " +
                                             json::serialize(options) + ")",
                                         frame.session, frame.world);
    if (written.is_object()) frame.html = JsonString(written.as_object(), "html");
}

std::vector<SerialisedFrame> LiveFrames::TakeSerialisations()
{
    std::vector<SerialisedFrame> serialised;
    for (auto& [id, frame] : frames_)
        if (!frame.address.empty() && IsHtmlDocumentType(frame.contentType))
            serialised.push_back({frame.address, std::move(frame.html), frame.characterSet});
    return serialised;
}

} // namespace html
