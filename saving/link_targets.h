// What the links of one document lead to once it is saved: the addresses
// of the saved copies (a hash map to their files) and of the pages its
// anchors and forms name, with the document's own address, its base and
// the file it is written to.
//
// Addresses are compared in the form the page-info document records them
// (frame source resolution: resolved against the base, canonical, escapes
// that keep the meaning decoded) and without their fragment, so that every
// spelling of one address in the page meets its item.
#pragma once

#include <boost/regex.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CLinkTargets {
public:
    CLinkTargets() = default;

    // The document: its address, its base address ("" for none: the
    // document's own address is the base) and the file it is written to.
    void SetDocument(std::wstring address, std::wstring base, std::wstring fromPath);

    // `path` (a file) is the local copy of `address`. The first copy of an
    // address stays; an empty address or path is ignored.
    void AddLocalCopy(std::wstring_view address, const std::wstring& path);
    // `address` names a resource that was not saved (it could not be had):
    // links to it that the page wrote relatively get its full address. A
    // local copy of it, added before or after, wins.
    void AddUnsaved(std::wstring_view address);
    // `address` is a page that elements whose name matches `elementPattern`
    // (a regular expression over lower-case names, "[aA]") link to and that
    // is written relatively: such links get its full address. Raises
    // boost::regex_error for a pattern the library refuses.
    void AddPageLink(std::wstring_view address, const std::wstring& elementPattern);

    // The address `value` (an attribute value as the page wrote it) names:
    // resolved against the base and canonical, without its fragment; ""
    // when it names none.
    std::wstring Resolve(std::wstring_view value) const;
    // The link from the written file to the local copy of `address` (a
    // Resolve result): a relative path whose '"', '#', '%' and '?' are
    // percent-encoded; nullopt when no copy was saved.
    std::optional<std::wstring> LocalLink(const std::wstring& address) const;
    // True when `address` is the document itself.
    bool IsDocument(const std::wstring& address) const { return address == document_; }
    // True when `address` was added as unsaved and has no local copy.
    bool IsUnsaved(const std::wstring& address) const;
    // True when `address` was added as a page linked from `element`.
    bool IsPageLink(const std::wstring& address, std::wstring_view element) const;

    // A local path as a link in HTML: the characters that would end the
    // attribute value or start a query, fragment or escape ('"', '?', '#',
    // '%') are percent-encoded.
    static std::wstring LinkForHtml(const std::wstring& path);

private:
    // Addresses and paths are kept as UTF-8: a page of many resources
    // holds a target for each.
    struct Target {
        std::string path;                     // the local copy; "" for none
        bool unsaved = false;                 // a resource that could not be had
        std::vector<std::size_t> pageLinks;   // indexes into patterns_
        mutable std::optional<std::string> link;   // the relative link, made on first use
    };

    std::wstring AddressOf(std::wstring_view value) const;
    const Target* Find(const std::wstring& address) const;

    std::wstring document_;     // the document's address, as Resolve gives it
    std::optional<std::wstring> base_;
    std::wstring fromPath_;
    std::unordered_map<std::string, Target> targets_;
    std::vector<std::wstring> patternTexts_;
    std::vector<boost::wregex> patterns_;
    // Resolutions made so far: a page names the same address many times.
    mutable std::unordered_map<std::string, std::string> resolved_;
};
