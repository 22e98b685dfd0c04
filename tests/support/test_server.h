// A real HTTP server on 127.0.0.1 for the tests, on a free port, serving
// fixed responses, fixture folders and handlers of the test's own.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// A self-signed certificate for 127.0.0.1 and localhost with its key, made
// afresh (by the openssl program) in a temporary folder that goes with it.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The PEM files: the certificate a client is told to trust, and its key.
    const std::string& CertificateFile() const { return certificate_; }
    const std::string& KeyFile() const { return key_; }

private:
    std::string folder_, certificate_, key_;
};

class TestServer {
public:
    // `setup` may register handlers of its own before the server starts
    // (for responses that need control over timing or connection state).
    // With `tls`, the server speaks https with that certificate, which
    // must outlive it.
    explicit TestServer(std::function<void(httplib::Server&)> setup = {},
                        const TestCertificate* tls = nullptr);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for a TLS server) followed by `path`
    // (which starts with "/").
    std::string Url(const std::string& path = "/") const;

    // Serves `body` at `path` (query ignored) with the given type and status,
    // compressed when the client accepts it and the type is text, unless
    // the body is longer than 1 MiB. May be called while the server runs.
    void Serve(const std::string& path, std::string body,
               std::string contentType = "text/html", int status = 200);
    // Serves every file below `folder` under the URL prefix `mount` ("/").
    void ServeFolder(const std::string& mount, const std::string& folder);
    // How many requests have asked for `path` so far.
    int Hits(const std::string& path) const;

private:
    struct Response {
        std::string body;
        std::string contentType;
        int status = 200;
    };

    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex lock_;
    std::map<std::string, Response> responses_;
    std::map<std::string, int> hits_;
};

// The folder of the project's sources (for fixture files).
std::string SourceDir();

} // namespace testing_support
