/*
 * Runs a cpp-httplib server, plain or with TLS, on a loopback port and a thread of its own. Each
 * request is counted before routing; a GET that neither a mounted folder nor a handler from
 * `setup` takes is answered from the responses stored by Serve, or with a 404. The server thread
 * and the test share the counts and responses under lock_. TestCertificate makes the short-lived
 * key and certificate that a TLS server is built with.
 */
#include "tests/support/test_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

// Bodies up to this size go out compressed when the client accepts it.
constexpr std::size_t kCompressedUpTo = 1024 * 1024;

} // namespace

TestCertificate::TestCertificate()
{
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/pagestower-tls-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("test certificate: no temporary folder");
    folder_ = pattern;
    certificate_ = folder_ + "/certificate.pem";
    key_ = folder_ + "/key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                                key_ + " -out " + certificate_ + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        // The destructor does not run when the constructor throws, so the folder is removed here.
        std::filesystem::remove_all(folder_);
        throw std::runtime_error("test certificate: openssl could not make one");
    }
}

TestCertificate::~TestCertificate()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

TestServer::TestServer(std::function<void(httplib::Server&)> setup, const TestCertificate* tls)
    : tls_(tls != nullptr),
      server_(tls ? std::make_unique<httplib::SSLServer>(tls->CertificateFile().c_str(), tls->KeyFile().c_str())
                  : std::make_unique<httplib::Server>())
{
    if (!server_->is_valid()) throw std::runtime_error("test server: the TLS certificate was not taken");
    // Counted as the request arrives: the logger would run only after the
    // response went out, when the client may already be looking.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard guard(lock_);
        ++hits_[request.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Headers and body go out in two writes; without TCP_NODELAY (inherited
    // by accepted connections) the body would wait for the client's delayed
    // acknowledgement, tens of milliseconds a response.
    server_->set_socket_options([](socket_t sock) {
        int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
    // Handlers are tried in the order they were added, so those of `setup` must come before the
    // ".*" below, which matches every path.
    if (setup) setup(*server_);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        auto found = responses_.find(request.path);
        if (found == responses_.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.status = found->second.status;
        // A body of exactly 1048576 bytes still goes this way; one byte more is streamed.
        if (found->second.body.size() <= kCompressedUpTo) {
            response.set_content(found->second.body, found->second.contentType.c_str());
            return;
        }
        // Sent as it is: compressing megabytes (the library takes brotli's
        // slowest quality) would take longer than anything a test checks.
        auto body = std::make_shared<const std::string>(found->second.body);
        // The library calls this after the handler has returned and lock_ is free, so the lambda
        // shares ownership of a copy that a later Serve cannot change.
        response.set_content_provider(body->size(), found->second.contentType,
                                      [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return sink.write(body->data() + offset,
                                                            std::min(length, body->size() - offset));
                                      });
    });
    // Binding apart from listening makes the port known, and a failure throwable, before the
    // thread starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no free port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

TestServer::~TestServer()
{
    // Stopping makes listen_after_bind return; without it the join would wait forever.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string TestServer::Url(const std::string& path) const
{
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void TestServer::Serve(const std::string& path, std::string body, std::string contentType,
                       int status)
{
    // Replaces an earlier response for `path`, also while the server runs; the next request gets
    // the new one.
    std::lock_guard guard(lock_);
    responses_[path] = Response {std::move(body), std::move(contentType), status};
}

void TestServer::ServeFolder(const std::string& mount, const std::string& folder)
{
    // For a GET the library looks in mounted folders before it tries handlers, so a file found
    // there wins over a response from Serve for the same path.
    server_->set_mount_point(mount, folder);
}

int TestServer::Hits(const std::string& path) const
{
    std::lock_guard guard(lock_);
    auto found = hits_.find(path);
    return found == hits_.end() ? 0 : found->second;
}

std::string SourceDir()
{
    const char* dir = std::getenv("PAGESTOWER_SOURCE_DIR");
    return dir ? dir : ".";
}

} // namespace testing_support
