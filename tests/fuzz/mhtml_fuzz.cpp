// Fuzzes the MHTML writer with any bytes: the input gives a subject, a
// part's address and media type, and its body, written once as a text part
// and once as a binary part. The archive is read back by GMime's parser:
// it must be one multipart/related message of two parts whose bodies are
// the ones given (binary byte for byte, text in its canonical form), its
// sender as given, whatever the subject, address and type texts hold.
#include "platform/cdo/mhtml_writer.h"
#include "tests/support/archive_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>

namespace {

void Expect(bool condition)
{
    if (!condition) std::abort();
}

std::shared_ptr<const net::CachedBody> Body(std::string_view bytes)
{
    net::BodyWriter writer;
    writer.Append(bytes.data(), bytes.size());
    return writer.Finish();
}

// The next line of `rest` (up to '\n'), and `rest` moves past it.
std::string NextLine(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    cdo::MhtmlHeaders headers {"<Saved by Tarvolen Pagestower>", NextLine(rest), 0};
    const std::string location = NextLine(rest);
    const std::string subtype = NextLine(rest);
    const std::vector<cdo::MhtmlPart> parts = {
        {"http://h/text" + location, "text/" + (subtype.empty() ? "html" : subtype), "UTF-8", Body(rest)},
        {"http://h/bin" + location, "image/png", "", Body(rest)},
    };
    shell::FileHandle file(memfd_create("mhtml-fuzz", 0));
    Expect(file.IsValid());
    Expect(cdo::WriteMhtml(headers, parts, file));
    const testing_support::Archive archive = testing_support::ReadArchive("/proc/self/fd/" + std::to_string(file.Fd()));

    Expect(archive.parsed);
    Expect(archive.parts.size() == 2);
    Expect(archive.headers.at("From") == headers.from);
    Expect(archive.parts[1].bytes == rest);
    Expect(archive.parts[0].bytes == testing_support::CanonicalText(std::string(rest)));
    return 0;
}
