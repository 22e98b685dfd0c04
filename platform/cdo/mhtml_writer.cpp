#include "platform/cdo/mhtml_writer.h"

#include "platform/cdo/gmime.h"
#include "platform/cdo/streams.h"
#include "platform/net/percent_coding.h"

#include <algorithm>

namespace cdo {
namespace {

// Holds whether char is signed or not: a byte of 0x80 or more fails one bound or the other. Tabs
// and other control characters fail too, and empty text passes.
bool IsPlainAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A header value on one line: line breaks would start a header of the
// text's own choosing.
std::string OneLine(std::string text)
{
    // Each character becomes one blank, so "a\r\nBcc: x" turns into "a  Bcc: x" with its length
    // kept.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Header lines are kept to 78 characters (RFC 5322 section 2.1.1).
constexpr std::size_t kHeaderLineLength = 78;

// Sets `name` to `value` as it stands (folded when it holds "\n\t"): GMime
// would read a From value as an address list and drop what is not an
// address, and write a long Content-Location as RFC 2047 words.
void SetRawHeader(GMimeObject* object, const char* name, const std::string& value)
{
    // The empty value only creates the entry, so that the lookup below has a header to give.
    g_mime_object_set_header(object, name, "", nullptr);
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    // A raw value is written verbatim after the colon, so it must bring its own leading blank and
    // line end: "a@b" is stored as " a@b\n".
    const std::string raw = " " + value + "\n";
    if (header) g_mime_header_set_raw_value(header, raw.c_str());
}

// A part's address as its Content-Location carries it (RFC 2557): the
// address itself, never RFC 2047 words, which browsers do not decode
// there; a byte a header may not hold (a blank, a control, non-ASCII)
// percent-encoded, as an address writes it; a long address folded with a
// tab before each further line, the whitespace that unfolding removes.
std::string LocationHeaderValue(const std::string& location)
{
    std::string address;
    for (unsigned char c : location) {
        if (c > 0x20 && c < 0x7F) address += static_cast<char>(c);
        else net::AppendPercentEscape(address, c);
    }
    // The first line also holds "Content-Location: ", each further one its tab.
    std::size_t room = kHeaderLineLength - std::string_view("Content-Location: ").size();
    std::string folded;
    for (std::size_t at = 0; at < address.size(); at += room, room = kHeaderLineLength - 1) {
        if (at > 0) folded += "\n\t";
        folded.append(address, at, room);
    }
    return folded;
}

gmime::Ptr<GMimeObject> MakePart(const MhtmlPart& part)
{
    const std::size_t slash = part.mediaType.find('/');
    const std::string type = slash == std::string::npos ? "application" : part.mediaType.substr(0, slash);
    const std::string subtype = slash == std::string::npos ? "octet-stream" : part.mediaType.substr(slash + 1);
    gmime::Ptr<GMimePart> mime(g_mime_part_new_with_type(type.c_str(), subtype.c_str()));
    GMimeObject* object = GMIME_OBJECT(mime.get());
    const bool text = type == "text";
    if (text && !part.charset.empty())
        g_mime_object_set_content_type_parameter(object, "charset", part.charset.c_str());
    SetRawHeader(object, "Content-Location", LocationHeaderValue(part.location));

    gmime::Ptr<GMimeStream> content = MakeBodyStream(part.body);
    if (!content) content.reset(g_mime_stream_mem_new());
    gmime::Ptr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(mime.get(), wrapper.get());
    g_mime_part_set_content_encoding(mime.get(), text ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                                      : GMIME_CONTENT_ENCODING_BASE64);
    return gmime::Ptr<GMimeObject>(GMIME_OBJECT(mime.release()));
}

gmime::Ptr<GMimeMessage> MakeMessage(const MhtmlHeaders& headers, const std::vector<MhtmlPart>& parts)
{
    gmime::Ptr<GMimeMessage> message(g_mime_message_new(FALSE));
    GMimeObject* object = GMIME_OBJECT(message.get());
    // Line breaks go before the ASCII test, which would otherwise reject the value and send it
    // down the encoded path.
    const std::string from = OneLine(headers.from);
    if (IsPlainAscii(from)) SetRawHeader(object, "From", from);
    else g_mime_object_set_header(object, "From", from.c_str(), "utf-8");
    g_mime_message_set_subject(message.get(), OneLine(headers.subject).c_str(), "utf-8");
    gmime::DateTime date(g_date_time_new_from_unix_local(headers.date));
    // A time that GLib cannot represent gives null, and the message then goes out without this
    // date.
    if (date) g_mime_message_set_date(message.get(), date.get());
    g_mime_object_set_header(object, "MIME-Version", "1.0", nullptr);

    // The page is the first part, so a reader needs no "start" parameter
    // (RFC 2387).
    gmime::Ptr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    // RFC 2387 wants the type of the root part here, so it is taken from the first part and not
    // assumed to be HTML.
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type",
                                             parts.empty() ? "text/html" : parts.front().mediaType.c_str());
    for (const MhtmlPart& part : parts) g_mime_multipart_add(related.get(), MakePart(part).get());
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(related.get()));
    return message;
}

} // namespace

bool WriteMhtml(const MhtmlHeaders& headers, const std::vector<MhtmlPart>& parts, shell::FileHandle& file)
{
    gmime::Initialise();
    gmime::Ptr<GMimeMessage> message = MakeMessage(headers, parts);
    gmime::FormatOptions format(g_mime_format_options_new());
    g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);

    gmime::Ptr<GMimeStream> sink = MakeFileSink(file);
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format.get(), sink.get()) < 0) return false;
    // The sink holds back its last block until flushed. Without this call a short message would
    // never reach the file, and a failure in that block would go unnoticed.
    return g_mime_stream_flush(sink.get()) == 0;
}

} // namespace cdo
