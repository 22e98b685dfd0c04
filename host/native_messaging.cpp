#include "host/native_messaging.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

} // namespace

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
        const std::size_t part = size < sizeof chunk ? static_cast<std::size_t>(size) : sizeof chunk;
        if (!ReadExactly(chunk, part)) return false;
        size -= part;
    }
    return true;
}

NativeMessageChannel::Read NativeMessageChannel::Next(nlohmann::json& message, std::string& problem)
{
    std::uint32_t length = 0;
    if (!ReadExactly(reinterpret_cast<char*>(&length), sizeof length)) return Read::Ended;
    if (length > kMostIncoming) {
        problem = "a message of " + std::to_string(length) + " bytes is longer than the " + Megabytes(kMostIncoming) +
                  " one may have";
        return Skip(length) ? Read::Refused : Read::Ended;
    }
    std::string text(length, '\0');
    if (!ReadExactly(text.data(), text.size())) return Read::Ended;
    message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded()) problem = "a message is no JSON";
    else if (!message.is_object()) problem = "a message is no JSON object";
    return problem.empty() ? Read::Message : Read::Refused;
}

bool NativeMessageChannel::Send(const nlohmann::json& message)
{
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > kMostOutgoing)
        text = nlohmann::json {{"type", "error"}, {"message", "the answer is too long to send"}}.dump();
    const auto length = static_cast<std::uint32_t>(text.size());
    return WriteAll(out_, reinterpret_cast<const char*>(&length), sizeof length) &&
           WriteAll(out_, text.data(), text.size());
}
