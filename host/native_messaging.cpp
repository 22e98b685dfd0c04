/*
 * Carries JSON messages over a pair of file descriptors, each message behind its length. Reading
 * takes the length, then exactly that many bytes, then parses them; sending goes the same way in
 * reverse. A refused message is still consumed whole, so the next read starts at a length again.
 * After Ended the place in the stream is unknown, and reading must stop.
 */
#include "host/native_messaging.h"

#include "host/json_text.h"

#include <boost/json/parse.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A write to a pipe may take only part of the data, so it goes on from where the last one stopped;
// a signal's interruption is no failure.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Whole units, rounded down: 67,108,864 bytes give "64 MiB".
std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Far deeper than any message of the extension's nests.
constexpr std::size_t kMostDepth = 1000;

} // namespace

// End of input and a read error both give false, even when part of the data has already arrived.
bool NativeMessageChannel::ReadExactly(char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = read(in_, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads past a message that is not kept, so that the next one is read
// from its start.
bool NativeMessageChannel::Skip(std::uint64_t size)
{
    char chunk[65536];
    while (size > 0) {
        // 150,000 bytes are read as 65,536, 65,536 and 18,928.
        const std::size_t part = size < sizeof chunk ? static_cast<std::size_t>(size) : sizeof chunk;
        if (!ReadExactly(chunk, part)) return false;
        size -= part;
    }
    return true;
}

NativeMessageChannel::Read NativeMessageChannel::Next(boost::json::object& message, std::string& problem)
{
    std::uint32_t length = 0;
    if (!ReadExactly(reinterpret_cast<char*>(&length), sizeof length)) return Read::Ended;
    // Checked before the text is allocated, so an excessive length costs no memory.
    if (length > kMostIncoming) {
        problem = "a message of " + std::to_string(length) + " bytes is longer than the " + Megabytes(kMostIncoming) +
                  " one may have";
        return Skip(length) ? Read::Refused : Read::Ended;
    }
    std::string text(length, '\0');
    if (!ReadExactly(text.data(), text.size())) return Read::Ended;
    boost::system::error_code failed;
    boost::json::parse_options options;
    // Boost's default limit of 32 levels would refuse deeper messages that are valid JSON.
    options.max_depth = kMostDepth;
    boost::json::value parsed = boost::json::parse(text, failed, {}, options);
    if (failed) problem = "a message is no JSON";
    else if (!parsed.is_object()) problem = "a message is no JSON object";
    else message = std::move(parsed.get_object());
    // The result hangs on problem alone, so the caller must pass it in empty: text left from an
    // earlier message would make a good one count as refused. A length of zero ends up here as no
    // JSON.
    return problem.empty() ? Read::Message : Read::Refused;
}

bool NativeMessageChannel::Send(const boost::json::object& message)
{
    std::string text = JsonText(message, JsonKeys::Sorted);
    // The limit is held against the JSON text without its four length bytes. The replacement is
    // short enough to pass.
    if (text.size() > kMostOutgoing)
        text = JsonText(boost::json::object {{"type", "error"}, {"message", "the answer is too long to send"}},
                        JsonKeys::Sorted);
    const auto length = static_cast<std::uint32_t>(text.size());
    return WriteAll(out_, reinterpret_cast<const char*>(&length), sizeof length) &&
           WriteAll(out_, text.data(), text.size());
}
