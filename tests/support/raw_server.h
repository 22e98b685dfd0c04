// A hostile server on 127.0.0.1: each request is answered with bytes of the
// test's own making, sent as they stand, however broken (a body cut short,
// broken chunking, no status line, a header line of 200 KB), then the
// connection is closed. What an HTTP library would never send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawServer {
public:
    RawServer();
    // Ends every connection, held or not, and waits for them.
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Answers a request for `path` (query ignored) with `bytes`, then holds
    // the connection open for `hold` (a body announced longer than what
    // came, or one that stalls) before closing it; the server's end ends a
    // hold early. A path without an answer gets a 404.
    void Answer(const std::string& path, std::string bytes,
                std::chrono::milliseconds hold = std::chrono::milliseconds(0));

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    // How many requests have asked for `path` so far.
    int Hits(const std::string& path) const;

    // A well-formed answer: status line, Content-Type, Content-Length of
    // `body` unless `headers` gives one, `headers` ("Name: value\r\n"
    // lines), and the body.
    static std::string Http(const std::string& body, const std::string& type = "text/html", int status = 200,
                            const std::string& headers = "");

private:
    struct Reply {
        std::string bytes;
        std::chrono::milliseconds hold;
    };
    void Accept();
    void Serve(int connection);
    // Waits up to `hold` or until the server ends.
    void Hold(std::chrono::milliseconds hold);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable ending_;
    bool stop_ = false;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> hits_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testing_support
