// The loopback server of load_bench.sh and batch_bench.sh: serves one folder
// on a free port of 127.0.0.1 with a pool of threads, keep-alive and no
// Nagle delay, so that it keeps up with both clients and the timing measures
// the clients; bodies go out uncompressed. With a delay, each answer waits
// that long first, as an answer from a server that far away would.
//
//   load_bench_server <folder> [delay-ms]   prints the port, then serves until killed
#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: load_bench_server <folder> [delay-ms]\n");
        return 2;
    }
    const auto delay = std::chrono::milliseconds(argc == 3 ? std::atoi(argv[2]) : 0);
    httplib::Server server;
    // Enough threads that answers waiting out their delay hold up no other.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    socket_t listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        listening = sock;
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Accepted connections inherit this from the listening socket.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
    // Serve bodies as they are, like most static file servers: compressing
    // every text response on the fly would dominate the timing on loopback
    // (and only the loader asks for it).
    server.set_pre_routing_handler([delay](const httplib::Request& request, httplib::Response&) {
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (!server.set_mount_point("/", argv[1])) {
        std::fprintf(stderr, "load_bench_server: cannot serve %s\n", argv[1]);
        return 1;
    }
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "load_bench_server: no free port\n");
        return 1;
    }
    // A backlog as real servers keep (nginx's is 511): httplib's own five
    // drop connections when a batch's processes all start at once, and
    // each dropped one waits a second for its retry.
    if (listening >= 0) ::listen(listening, 511);
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
