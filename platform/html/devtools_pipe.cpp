/*
 * Runs a browser as a child process and exchanges NUL-terminated JSON messages with it over two
 * non-blocking pipes. Send queues a command in outgoing_ and files its answer under the command's
 * id in answers_; Pump waits with poll, writes what is queued and lets ReadSome gather bytes in
 * incoming_, from which Dispatch takes one message at a time. Call joins the two and pumps until
 * its own answer has run, so other answers and events can run inside it. A lost connection ends in
 * Ended, which raises an error with the browser's last line of output.
 */
#include "platform/html/devtools_pipe.h"

#include "platform/net/transfer_cancel.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace html {
namespace {

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel test.
constexpr std::chrono::milliseconds kCancelPoll {50};
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kMaxJsonDepth = 1 << 16;

const json::object kEmpty;

// Entries still at -1 are skipped, so this also serves when the first pipe was made and the second
// was not.
void CloseBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

} // namespace

std::string LastOutputLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    // Only a line that starts with "[" and has a later "] " loses its prefix; any other is kept
    // whole. A file that cannot be opened gives "".
    if (!last.empty() && last.front() == '[') {
        const std::size_t end = last.find("] ");
        if (end != std::string::npos) last.erase(0, end + 2);
    }
    while (!last.empty() && (last.back() == '\r' || last.back() == ' ')) last.pop_back();
    return last;
}

std::unique_ptr<DevToolsPipe> DevToolsPipe::Start(const std::vector<std::string>& arguments,
                                                  const std::string& outputFile,
                                                  const std::vector<std::string>& environment)
{
    int commands[2] = {-1, -1};  // [0] the browser reads, [1] we write
    int replies[2] = {-1, -1};   // [0] we read, [1] the browser writes
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
        // Read before CloseBoth, whose close calls may change errno.
        const std::string why = std::strerror(errno);
        CloseBoth(commands);
        CloseBoth(replies);
        throw DevToolsError("cannot make the pipe to the browser: " + why);
    }
    shell::ChildProcess::Options options;
    options.descriptors = {{3, commands[0]}, {4, replies[1]}};
    options.outputFile = outputFile;
    options.environment = environment;
    std::string error;
    auto child = shell::ChildProcess::Start(arguments, options, error);
    // The child's ends must be closed here. While this process held the write end of the replies,
    // read would never report the end of the stream after the browser has gone.
    close(commands[0]);
    close(replies[1]);
    if (!child) {
        close(commands[1]);
        close(replies[0]);
        throw DevToolsError(error);
    }
    // ReadSome reads until EAGAIN and Flush writes until EAGAIN; on blocking descriptors both
    // could hang.
    fcntl(commands[1], F_SETFL, fcntl(commands[1], F_GETFL) | O_NONBLOCK);
    fcntl(replies[0], F_SETFL, fcntl(replies[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<DevToolsPipe>(new DevToolsPipe(std::move(child), commands[1], replies[0], outputFile));
}

DevToolsPipe::DevToolsPipe(std::unique_ptr<shell::ChildProcess> child, int commands, int replies,
                           std::string outputFile)
    : child_(std::move(child)), commands_(commands), replies_(replies), outputFile_(std::move(outputFile))
{
}

DevToolsPipe::~DevToolsPipe()
{
    Kill();
    close(commands_);
    close(replies_);
}

void DevToolsPipe::Kill() { child_->Kill(); }

void DevToolsPipe::Send(std::string_view method, json::object params, const std::string& session, Answer answer)
{
    json::object message;
    const std::int64_t id = nextId_++;
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    if (!session.empty()) message["sessionId"] = session;
    outgoing_ += json::serialize(message);
    // The serialized text holds no NUL of its own, since JSON escapes control characters in
    // strings, so this byte marks the end of the message.
    outgoing_.push_back('\0');
    // Filed even when `answer` is empty, so Pending counts the command until the browser replies.
    answers_.emplace(id, std::move(answer));
    Flush();
}

json::object DevToolsPipe::Call(std::string_view method, json::object params, const std::string& session,
                                std::chrono::milliseconds limit)
{
    bool answered = false;
    std::string error;
    json::object result;
    Send(method, std::move(params), session, [&](const json::object& r, const std::string& e) {
        answered = true;
        result = r;
        error = e;
    });
    const auto end = Clock::now() + limit;
    // One Pump may return after events or the answers to other commands, so the flag set by the
    // lambda decides, not the return.
    while (!answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            // The answer, should it come, finds nobody waiting.
            answers_.erase(nextId_ - 1);
            // Rounds up to whole seconds: a limit of 1500 ms gives (1500 + 999) / 1000 = 2 s, and
            // a short one never reads as 0 s.
            throw DevToolsTimeout("the browser did not answer " + std::string(method) + " within " +
                                  std::to_string((limit.count() + 999) / 1000) + " s");
        }
        Pump(std::min(left, kCancelPoll));
    }
    if (!error.empty()) throw DevToolsRefused(std::string(method) + ": " + error);
    return result;
}

void DevToolsPipe::Flush()
{
    std::size_t written = 0;
    while (written < outgoing_.size()) {
        const ssize_t n = write(commands_, outgoing_.data() + written, outgoing_.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The pipe is full. The rest stays in outgoing_, and Pump goes on with it when poll
        // reports room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Ended();  // EPIPE: the browser has closed its end
    }
    outgoing_.erase(0, written);
}

void DevToolsPipe::Pump(std::chrono::milliseconds wait)
{
    const auto end = Clock::now() + wait;
    for (;;) {
        if (net::TransferCancelled()) throw DevToolsCancelled();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd fds[2] = {{replies_, POLLIN, 0}, {commands_, static_cast<short>(outgoing_.empty() ? 0 : POLLOUT), 0}};
        // The lower bound matters because poll takes a negative timeout as no limit, the upper one
        // so that a cancel is noticed within about 50 ms. A wait of 120 ms polls for about 50, 50
        // and 20 ms, then once more with 0.
        const int timeout = static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kCancelPoll).count());
        // With nothing to send only the replies are watched, and the second entry keeps its
        // revents of 0, so Flush is not called.
        const int ready = poll(fds, outgoing_.empty() ? 1 : 2, timeout);
        if (ready < 0 && errno != EINTR) Ended();
        if (ready > 0 && (fds[1].revents & (POLLOUT | POLLERR))) Flush();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!ReadSome()) Ended();
            return;
        }
        // `left` was taken before the poll, so a wait of 0 still polls once.
        if (left.count() <= 0) return;
    }
}

bool DevToolsPipe::ReadSome()
{
    for (;;) {
        const std::size_t had = incoming_.size();
        incoming_.resize(had + kReadBlock);
        const ssize_t n = read(replies_, incoming_.data() + had, kReadBlock);
        // Cuts the block back to the bytes that arrived; a failed read returns -1 and must count
        // as 0.
        incoming_.resize(had + std::max<ssize_t>(n, 0));
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Everything that has arrived is now in incoming_, and the messages can be taken out.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
    }
    // Each complete message; a NUL is looked for only in bytes not yet
    // searched, so a long message arriving in many reads costs one scan.
    for (;;) {
        const std::size_t from = incomingStart_ + scanned_;
        const std::size_t nul = incoming_.find('\0', from);
        if (nul == std::string::npos) {
            scanned_ = incoming_.size() - incomingStart_;
            break;
        }
        const std::string_view message(incoming_.data() + incomingStart_, nul - incomingStart_);
        // Moved on before Dispatch, because a handler may use Call and come back into this method.
        // The nested run then starts at the next message, and an exception does not leave this one
        // to be dispatched twice.
        incomingStart_ = nul + 1;
        scanned_ = 0;
        Dispatch(message);
    }
    // Erasing only when at least half is dispatched keeps the copying small: with 600 of 1000
    // bytes done, 400 are moved; with 300 done, nothing is. scanned_ counts from incomingStart_
    // and stays right.
    if (incomingStart_ > 0 && incomingStart_ * 2 >= incoming_.size()) {
        incoming_.erase(0, incomingStart_);
        incomingStart_ = 0;
    }
    return true;
}

void DevToolsPipe::Dispatch(std::string_view text)
{
    boost::system::error_code failed;
    json::parse_options options;
    // A document tree nests as deep as the page (twice: each node's
    // children are an array); the parser keeps its own stack.
    options.max_depth = kMaxJsonDepth;
    json::value parsed = json::parse(json::string_view(text.data(), text.size()), failed, {}, options);
    if (failed || !parsed.is_object()) throw DevToolsError("the browser sent a message that is no JSON object");
    const json::object& message = parsed.as_object();
    if (const json::value* id = message.if_contains("id")) {
        // Ids start at 1, so -1 matches no command, and an id that is not an integer is ignored
        // like one nobody waits for.
        const auto waiting = answers_.find(id->is_int64() ? id->as_int64() : -1);
        if (waiting == answers_.end()) return;
        // Taken out of the map before it runs, since the answer may send further commands and so
        // change answers_.
        Answer answer = std::move(waiting->second);
        answers_.erase(waiting);
        if (!answer) return;
        if (const json::value* error = message.if_contains("error"); error && error->is_object())
            answer(kEmpty, JsonString(error->as_object(), "message", "error"));
        else
            answer(JsonObject(message, "result"), "");
        return;
    }
    // A message without an id is an event.
    if (onEvent_) onEvent_(JsonString(message, "method"), JsonObject(message, "params"), JsonString(message, "sessionId"));
}

void DevToolsPipe::Ended()
{
    // The pipe closes a moment before the process is gone.
    std::string how = "ended";
    // Waits at most 40 * 5 ms = 200 ms for the process to end, so that the error can say how it
    // did.
    for (int i = 0; i < 40 && !child_->Ended(&how); ++i) usleep(5000);
    const std::string last = LastOutputLine(outputFile_);
    throw DevToolsError("the browser " + (how == "ended" ? how : "ended (" + how + ")") +
                        (last.empty() ? "" : ": " + last));
}

json::value Evaluate(DevToolsPipe& pipe, const std::string& expression, const std::string& session, int context,
                     std::chrono::milliseconds limit, bool awaitPromise)
{
    json::object params {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", awaitPromise}};
    if (context) params["contextId"] = context;
    const json::object result = pipe.Call("Runtime.evaluate", std::move(params), session, limit);
    // A script that throws still gets a successful protocol answer, with the exception inside the
    // result, so Call does not raise it.
    if (result.contains("exceptionDetails")) {
        const json::object& details = JsonObject(result, "exceptionDetails");
        throw DevToolsRefused("the page's script failed: " +
                              JsonString(JsonObject(details, "exception"), "description", JsonString(details, "text")));
    }
    // An undefined result comes without a "value" and is returned as JSON null.
    const json::value* value = JsonObject(result, "result").if_contains("value");
    return value ? *value : json::value();
}

} // namespace html
