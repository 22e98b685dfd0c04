// pagestower native-host: the native messaging host of the browser
// extension (extension/). The browser starts it for a save from the
// toolbar button or the context menu, by the name pagestower-native-host
// (main.cpp), and speaks native messaging on its standard input and output
// (native_messaging.h). It serves the Pagestower extension only: Chromium
// names the caller's origin as the first argument, Firefox the host's
// manifest and the caller's id.
//
// One connection is one save:
// 1. {"command": "save", ...} names the way, the page, its frames and the
//    cookies of its origins (handed_page.h); answered {"type": "ready"}
//    once the desktop's windows are there to ask where to save.
// 2. {"command": "part", "frame": N, "text": ...}, as many as it takes:
//    frame N's serialisation, in order (a page larger than one message
//    comes in parts).
// 3. {"command": "end"}: the save runs, with the desktop's windows, and is
//    answered {"type": "outcome", "status": N, "file": ..., "message": ...};
//    then the host ends.
// {"command": "version"} is answered {"type": "version", "version": ...} at
// any time. Any message that is too long, no JSON object, of an unknown
// command or out of turn is answered {"type": "error", "message": ...} and
// changes nothing; the host goes on reading.
#include "host/commands.h"

#include "host/command_usage.h"
#include "host/exit_status.h"
#include "host/extension_identity.h"
#include "host/handed_page.h"
#include "host/native_messaging.h"
#include "pagestower/version.h"
#include "platform/html/json_members.h"
#include "platform/net/content_limits.h"
#include "platform/ui/desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

namespace json = boost::json;

// The whole number of no sign `value` holds; nullopt for any other value.
std::optional<std::uint64_t> Unsigned(const json::value* value)
{
    if (value && value->is_uint64()) return value->get_uint64();
    if (value && value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
    return std::nullopt;
}

// Whether the browser started the host for the Pagestower extension.
bool FromOwnExtension(const CommandArgs& args)
{
    if (!args.empty() && args[0] == kChromiumExtensionOrigin) return true;
    return args.size() >= 2 && args[1] == kFirefoxExtensionId;
}

// Moves the browser's descriptor `fd` to a new number for the channel, and
// puts `replacement` in its place: nothing else may read the browser's
// messages or write among them (the save prints its closing lines, which
// go to standard error with the rest).
int TakeForChannel(int fd, int replacement)
{
    const int channel = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    dup2(replacement, fd);
    return channel;
}

class HostSession {
public:
    explicit HostSession(NativeMessageChannel& channel) : channel_(channel) {}

    // Serves until the save is done or the browser closes the channel;
    // the host's exit status.
    int Serve();

private:
    // Each answers one message; true once the session is over.
    bool OnSave(const json::object& message);
    bool OnPart(const json::object& message);
    bool OnEnd();
    bool Error(const std::string& text)
    {
        channel_.Send({{"type", "error"}, {"message", text}});
        return false;
    }

    NativeMessageChannel& channel_;
    std::optional<HandedPage> page_;
    int status_ = kExitFailed;
};

int HostSession::Serve()
{
    for (;;) {
        json::object message;
        std::string problem;
        switch (channel_.Next(message, problem)) {
        case NativeMessageChannel::Read::Ended:
            return status_;
        case NativeMessageChannel::Read::Refused:
            Error(problem);
            continue;
        case NativeMessageChannel::Read::Message:
            break;
        }
        const std::string name = html::JsonString(message, "command");
        bool over = false;
        if (name == "version") channel_.Send({{"type", "version"}, {"version", PAGESTOWER_VERSION}});
        else if (name == "save") over = OnSave(message);
        else if (name == "part") over = OnPart(message);
        else if (name == "end") over = OnEnd();
        else Error(name.empty() ? "a message names no command" : "unknown command '" + name + "'");
        if (over) return status_;
    }
}

bool HostSession::OnSave(const json::object& message)
{
    if (page_) return Error("a save has begun already");
    std::string problem;
    auto page = ReadHandedPage(message, problem);
    if (!page) return Error(problem);
    if (!UseDesktopWindows())
        return Error("no desktop to show the save dialog on (the browser's DISPLAY or WAYLAND_DISPLAY opens none)");
    page_ = std::move(page);
    channel_.Send({{"type", "ready"}});
    return false;
}

bool HostSession::OnPart(const json::object& message)
{
    if (!page_) return Error("a part came before its save");
    const std::optional<std::uint64_t> frame = Unsigned(message.if_contains("frame"));
    const json::value* text = message.if_contains("text");
    if (!frame || *frame >= page_->frames.size()) return Error("a part names no frame of the save");
    if (!text || !text->is_string()) return Error("a part has no text");
    std::string& html = page_->frames[*frame].html;
    const std::string_view more = text->get_string();
    const std::uint64_t bound = net::CurrentContentLimits().maxTextBytes;
    if (html.size() + more.size() > bound) {
        page_.reset();
        return Error("frame " + std::to_string(*frame) + "'s document is longer than " +
                     std::to_string(bound >> 20) + " MB: the page is not saved");
    }
    html += more;
    return false;
}

bool HostSession::OnEnd()
{
    if (!page_) return Error("no save has begun");
    const PageReport report = SaveHandedPage(std::move(*page_));
    page_.reset();
    status_ = report.status;
    channel_.Send({{"type", "outcome"}, {"status", report.status}, {"file", report.file}, {"message", report.reason}});
    return true;
}

} // namespace

int RunNativeHostCommand(const CommandArgs& args)
{
    if (!FromOwnExtension(args)) {
        std::fprintf(stderr, "pagestower native-host: serves the Pagestower browser extension only, which its "
                             "browser starts it for; refused\n");
        PrintUsageLine(stderr, UsageOf("native-host"));
        return kExitUsage;
    }
    // A browser that goes away must not end a save with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    NativeMessageChannel channel(TakeForChannel(STDIN_FILENO, null), TakeForChannel(STDOUT_FILENO, STDERR_FILENO));
    return HostSession(channel).Serve();
}
