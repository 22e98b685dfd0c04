// serve_sample: serves the bundled sample site on 127.0.0.1 for the README's
// first command and for trying the program out.
//
//   serve_sample [--port N] [FOLDER]
//
// Serves FOLDER (default: the sample folder beside this program's sources)
// on port N (default: any free port), prints the site's address on one line
// of standard output once it listens, and serves until it is stopped. The
// visitor counter at /counter.php is a GIF, as such counters are: it is
// served from images/counter.gif with the type image/gif.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef SAMPLE_SITE_DIR
#define SAMPLE_SITE_DIR "sample"
#endif

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: serve_sample [--port N] [FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = SAMPLE_SITE_DIR;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) return Usage();
            port = static_cast<int>(value);
        } else if (!arg.empty() && arg[0] != '-') {
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "serve_sample: no folder %s\n", folder.c_str());
        return 1;
    }

    httplib::Server server;
    if (!server.set_mount_point("/", folder)) return 1;
    const std::string counter = (std::filesystem::path(folder) / "images/counter.gif").string();
    server.Get("/counter.php", [counter](const httplib::Request&, httplib::Response& response) {
        std::ifstream in(counter, std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && body.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(body, "image/gif");
    });

    if (port == 0) port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "serve_sample: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("http://127.0.0.1:%d/\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
