// Reads a saved MHT archive back with GMime, an independent MIME parser, for
// the tests that check what an archive holds.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ArchivePart {
    // Content-Location as a browser reads it: unfolded, the whitespace of
    // folding removed (RFC 2557), RFC 2047 words left as they stand.
    std::string location;
    std::string mediaType;    // "image/png"
    std::string charset;      // "" when none
    std::string encoding;     // "base64", "quoted-printable"
    std::string bytes;        // the decoded content
};

struct Archive {
    bool parsed = false;                     // a multipart/related message
    std::map<std::string, std::string> headers;  // top-level, decoded (RFC 2047)
    std::string rootType;                    // the multipart's "type" parameter
    std::vector<ArchivePart> parts;

    // The part at `location`; null when there is none.
    const ArchivePart* Find(const std::string& location) const;
    // How many parts are at `location`.
    int Count(const std::string& location) const;
};

Archive ReadArchive(const std::string& path);

// Text with its line breaks as CRLF: a text part's canonical form (RFC 2046
// section 4.1.1), which is what a reader decodes.
std::string CanonicalText(const std::string& text);

} // namespace testing_support
