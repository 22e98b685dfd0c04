/*
 * Turns an MHT file into the plain Archive struct that tests compare with. ReadArchive parses the
 * file, copies a few top-level headers and hands each child of a multipart/related body to
 * ReadPart, which copies its headers and decoded bytes. The results are copies, so they outlive
 * the GMime objects. The parsed flag is set last: a result without it may still hold headers, but
 * no parts.
 */
#include "tests/support/archive_reader.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace testing_support {
namespace {

// For objects whose reference the caller owns, such as new streams and the parsed message. What
// the GMime getters used here return is borrowed and must not go into a Ptr, or it would be
// released twice.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ptr = std::unique_ptr<T, Unref>;

std::string Text(const char* text) { return text ? text : ""; }

// A header's value as written, unfolded as RFC 2557 unfolds an address:
// the line breaks and the whitespace around them removed, nothing decoded.
std::string UnfoldedAddress(GMimeObject* object, const char* name)
{
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    const std::string raw = Text(header ? g_mime_header_get_raw_value(header) : nullptr);
    std::string value;
    for (char c : raw)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') value += c;
    return value;
}

ArchivePart ReadPart(GMimeObject* object)
{
    ArchivePart part;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    part.mediaType = Text(g_mime_content_type_get_media_type(type)) + "/"
        + Text(g_mime_content_type_get_media_subtype(type));
    part.charset = Text(g_mime_content_type_get_parameter(type, "charset"));
    part.location = UnfoldedAddress(object, "Content-Location");
    part.encoding = Text(g_mime_object_get_header(object, "Content-Transfer-Encoding"));
    // A nested multipart is no leaf part: it comes back with its headers and empty bytes.
    if (!GMIME_IS_PART(object)) return part;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    Ptr<GMimeStream> decoded(g_mime_stream_mem_new());
    // Writing the wrapper out undoes the transfer encoding, so base64 text arrives as the original
    // bytes.
    if (content) g_mime_data_wrapper_write_to_stream(content, decoded.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    part.bytes.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return part;
}

} // namespace

const ArchivePart* Archive::Find(const std::string& location) const
{
    // The first match wins; Count tells whether there are more. The pointer leads into parts and
    // is valid only as long as that vector is unchanged.
    for (const ArchivePart& part : parts)
        if (part.location == location) return &part;
    return nullptr;
}

int Archive::Count(const std::string& location) const
{
    int count = 0;
    for (const ArchivePart& part : parts) count += part.location == location;
    return count;
}

Archive ReadArchive(const std::string& path)
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    Archive archive;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return archive;
    // The stream takes over the FILE and closes it when released, so there is no fclose here.
    Ptr<GMimeStream> stream(g_mime_stream_file_new(file));
    Ptr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Ptr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) return archive;
    for (const char* name : {"From", "Subject", "Date", "MIME-Version"})
        archive.headers[name] = Text(g_mime_object_get_header(GMIME_OBJECT(message.get()), name));
    archive.headers["Subject"] = Text(g_mime_message_get_subject(message.get()));
    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    if (!body || !GMIME_IS_MULTIPART(body)) return archive;
    GMimeContentType* type = g_mime_object_get_content_type(body);
    if (Text(g_mime_content_type_get_media_subtype(type)) != "related") return archive;
    archive.rootType = Text(g_mime_content_type_get_parameter(type, "type"));
    GMimeMultipart* related = GMIME_MULTIPART(body);
    for (int i = 0; i < g_mime_multipart_get_count(related); ++i)
        archive.parts.push_back(ReadPart(g_mime_multipart_get_part(related, i)));
    archive.parsed = true;
    return archive;
}

std::string CanonicalText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\nb\r\n" becomes "a\r\nb\r\n": a pair that is there already is not doubled. Testing i
        // == 0 first keeps text[i - 1] within the string.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace testing_support
