/*
 * Plays back prepared bytes over plain sockets on a loopback port. The constructor binds the
 * listener and starts the acceptor thread, which gives each client a thread of its own to read the
 * request head, look up the path, send the reply and wait out its hold. Replies, hit counts, the
 * stop flag and the list of threads are shared under lock_. The destructor raises the flag, wakes
 * the holds and joins the threads before it closes the listener.
 */
#include "tests/support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {
namespace {

// The most a request's head may take: larger ones are cut off.
constexpr std::size_t kMostRequestBytes = 64 * 1024;
// How long the acceptor and a reader wait before they look at the end.
constexpr int kPollMilliseconds = 50;

// Sends all of `bytes`; false once the client has gone.
bool SendAll(int connection, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL turns
        // a write to a gone client into an error instead of a SIGPIPE, which would end the test
        // process.
        const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

const char* StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

RawServer::RawServer()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still zero, so bind lets the system choose a free one, and
    // getsockname writes it back for Url.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw server: no loopback port");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

RawServer::~RawServer()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    ending_.notify_all();
    // The acceptor goes first because it alone adds to connections_; after that the list can be
    // walked without lock_, which the connection threads still need to finish.
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
}

void RawServer::Answer(const std::string& path, std::string bytes, std::chrono::milliseconds hold)
{
    std::lock_guard guard(lock_);
    replies_[path] = {std::move(bytes), hold};
}

std::string RawServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int RawServer::Hits(const std::string& path) const
{
    std::lock_guard guard(lock_);
    auto found = hits_.find(path);
    return found == hits_.end() ? 0 : found->second;
}

std::string RawServer::Http(const std::string& body, const std::string& type, int status, const std::string& headers)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    if (!type.empty()) head += "Content-Type: " + type + "\r\n";
    // A test can announce a false length: with "Content-Length: 100\r\n" in `headers` and a body
    // of 2 bytes, no second length is added.
    if (headers.find("Content-Length:") == std::string::npos && headers.find("Transfer-Encoding:") == std::string::npos)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + headers + "Connection: close\r\n\r\n" + body;
}

void RawServer::Accept()
{
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stop_) return;
        }
        pollfd waiting {listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard guard(lock_);
        connections_.emplace_back([this, connection] {
            Serve(connection);
            ::close(connection);
        });
    }
}

void RawServer::Serve(int connection)
{
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMostRequestBytes) {
        pollfd waiting {connection, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kPollMilliseconds);
        {
            // Looked at after each poll, so a client that sends nothing holds up the destructor
            // for about 50 ms at most.
            std::lock_guard guard(lock_);
            if (stop_) return;
        }
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path?query HTTP/1.1"
    const std::size_t start = request.find(' ') + 1;
    // Without a space, find gives npos and adding 1 wraps start to 0, which marks a request
    // without a path. For "GET /a?x=1 HTTP/1.1" start is 4 and end is 6, so the path is "/a".
    const std::size_t end = request.find_first_of(" ?", start);
    const std::string path = start == 0 || end == std::string::npos ? "" : request.substr(start, end - start);
    Reply reply {Http("not found", "text/plain", 404), std::chrono::milliseconds(0)};
    {
        std::lock_guard guard(lock_);
        ++hits_[path];
        auto found = replies_.find(path);
        if (found != replies_.end()) reply = found->second;
    }
    if (SendAll(connection, reply.bytes)) Hold(reply.hold);
}

void RawServer::Hold(std::chrono::milliseconds hold)
{
    std::unique_lock guard(lock_);
    // The wait releases lock_ and tests stop_ before sleeping, so a hold that begins after the
    // destructor's notify returns at once.
    ending_.wait_for(guard, hold, [this] { return stop_; });
}

} // namespace testing_support
