// Native messaging as the browsers speak it with a host they start: each
// message, either way, is its length in 32 bits in the machine's byte
// order, then that many bytes of JSON (UTF-8).
#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

class NativeMessageChannel {
public:
    // The longest message the host reads: Chromium sends at most 64 MiB.
    static constexpr std::uint32_t kMostIncoming = std::uint32_t {64} << 20;
    // The longest message the host may send: Chromium takes at most 1 MB.
    static constexpr std::size_t kMostOutgoing = 1024 * 1024;

    // Reads from `in` and writes to `out`, which it does not own.
    NativeMessageChannel(int in, int out) : in_(in), out_(out) {}

    enum class Read {
        Message,  // `message` holds a JSON object
        Refused,  // a message was read whole but is too long, no JSON or no object; `problem` says why
        Ended,    // the browser closed the channel (mid-message too)
    };
    Read Next(boost::json::object& message, std::string& problem);

    // Sends `message`, its members in the order of their names (one
    // longer than kMostOutgoing is sent as an error saying so); false when
    // the browser has gone.
    bool Send(const boost::json::object& message);

private:
    bool ReadExactly(char* data, std::size_t size);
    bool Skip(std::uint64_t size);

    int in_;
    int out_;
};
