// The URL extractors: collectors of the movie addresses that a page's
// player controls are showing, for the web archive, which fetches each
// movie into the archive. They write no XML; each keeps a sorted set of
// addresses.
//
// The archive save wires them so: four movie extractors for the tag
// "OBJECT" and one for "EMBED" in one CURLExtractorGroup, the group as the
// inner extractor of a CLinkedFrameURLExtractor, whose per-document
// operation runs over the page's document and fills its found-forms map:
// for each full movie address, the forms the players gave it in.
//
// Ownership: the caller builds every extractor and keeps it alive for the
// run; groups and the linked-frame extractor point at their members and do
// not own them. Everything runs on the save's thread.
#pragma once

#include "analysis/info_extractor_group.h"

#include <map>
#include <set>
#include <string>

namespace ZoUrlExtractors {

using ZoInfoExtractors::CInfoExtractor;

// Addresses are narrow (UTF-8) strings, ordered byte by byte.
using UrlSet = std::set<std::string>;

class CURLExtractor : public CInfoExtractor {
public:
    // Empties the address set; every subclass's run starts with it.
    void Process(ComPtr<IHTMLDocument2> document) override;
    virtual void AddUrl(const std::string& url);
    virtual void AddUrls(const UrlSet& urls);

    const UrlSet& Urls() const { return urls; }

protected:
    CURLExtractor() = default;
    ~CURLExtractor() = default;

    UrlSet urls;
};

// Visits every element of one tag name.
class CFromAllUrlExtractor : public CURLExtractor {
public:
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Reads one element's address, if it has one, into the set.
    virtual void ProcessElement(IDispatch* element) = 0;

protected:
    explicit CFromAllUrlExtractor(std::string tagName) : tagName(std::move(tagName)) {}
    ~CFromAllUrlExtractor() = default;

    std::string tagName;
};

// The movie extractors: an element counts when it is an object element
// whose classid, upper-cased, is the player's, and whose running control
// answers the player's dispatch identifier with a string.
class CFlushURLExtractor : public CFromAllUrlExtractor {
public:
    explicit CFlushURLExtractor(std::string tagName) : CFromAllUrlExtractor(std::move(tagName)) {}
    void ProcessElement(IDispatch* element) override;
};

class CQuickTimeURLExtractor : public CFromAllUrlExtractor {
public:
    explicit CQuickTimeURLExtractor(std::string tagName) : CFromAllUrlExtractor(std::move(tagName)) {}
    void ProcessElement(IDispatch* element) override;
};

class CRealPlayerURLExtractor : public CFromAllUrlExtractor {
public:
    explicit CRealPlayerURLExtractor(std::string tagName) : CFromAllUrlExtractor(std::move(tagName)) {}
    void ProcessElement(IDispatch* element) override;
};

class CMediaPlayerURLExtractor : public CFromAllUrlExtractor {
public:
    explicit CMediaPlayerURLExtractor(std::string tagName) : CFromAllUrlExtractor(std::move(tagName)) {}
    void ProcessElement(IDispatch* element) override;
};

// The movies of <embed> elements, which have no classid: the browser runs
// a player's control for an embed of the player's type, and the address is
// what that control reports through its player's dispatch identifier.
class CEmbedURLExtractor : public CFromAllUrlExtractor {
public:
    explicit CEmbedURLExtractor(std::string tagName) : CFromAllUrlExtractor(std::move(tagName)) {}
    void ProcessElement(IDispatch* element) override;
};

// Runs its members and unites the address sets of those that are URL
// extractors.
class CURLExtractorGroup : public CURLExtractor {
public:
    void Process(ComPtr<IHTMLDocument2> document) override;
    // Adds a member to the member group (which does not own it).
    virtual void AddExtractor(CInfoExtractor* member) { group.AddExtractor(member); }

    ZoInfoExtractors::CInfoExtractorGroup group;
};

// Holds an inner extractor (not owned), set by the user before a run.
class CFrameURLExtractor : public CURLExtractor {
public:
    CURLExtractor* inner = nullptr;

protected:
    CFrameURLExtractor() = default;
    ~CFrameURLExtractor() = default;
};

class CLinkedFrameURLExtractor : public CFrameURLExtractor {
public:
    // Full address to the forms it was found in.
    using FoundForms = std::map<std::string, UrlSet>;

    CLinkedFrameURLExtractor() = default;

    // Runs the per-document operation over the document of each of the
    // document's frames (one level; the document itself is not run over).
    void Process(ComPtr<IHTMLDocument2> document) override;

    // Runs the inner extractor over `document`, makes every address it found
    // full against the document's address (an absolute path stays as it is),
    // records each form under its full address and adds the full addresses
    // to the set. The map keeps what earlier calls found.
    virtual void ProcessDocument(ComPtr<IHTMLDocument2> document);

    const FoundForms& Forms() const { return forms; }

protected:
    FoundForms forms;
};

} // namespace ZoUrlExtractors
