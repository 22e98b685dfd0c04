// The DevTools protocol spoken with a browser over a pipe: the browser is
// started with --remote-debugging-pipe, reads commands on its descriptor 3
// and writes answers and events on its descriptor 4, each message one JSON
// object followed by a NUL byte. No port is opened.
//
// One thread drives a pipe: it sends commands (each with an id of its own)
// and pumps what comes back, which calls the answer given for each command
// and the event handler for each event. Commands addressed to a target the
// browser attached (flat mode) carry its session id.
//
// The browser process lives as long as its DevToolsPipe, and no longer than
// the thread that started it (platform/shell/child_process.h).
#pragma once

#include "platform/html/json_members.h"
#include "platform/shell/child_process.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// The browser failed: it could not be started, ended, stopped answering,
// or answered a command with an error. what() is one line.
class DevToolsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The browser answered a command with an error (a frame that has gone, a
// node no longer there); the browser itself runs on.
class DevToolsRefused : public DevToolsError {
public:
    using DevToolsError::DevToolsError;
};

// The browser gave no answer in time.
class DevToolsTimeout : public DevToolsError {
public:
    using DevToolsError::DevToolsError;
};

// The thread's transfers were cancelled (net/transfer_cancel.h) while the
// pipe waited.
class DevToolsCancelled : public std::runtime_error {
public:
    DevToolsCancelled() : std::runtime_error("cancelled") {}
};

class DevToolsPipe {
public:
    // Called with a command's result, or with the protocol's error message
    // (result empty) when the browser refused it.
    using Answer = std::function<void(const boost::json::object& result, const std::string& error)>;
    // Called for each event: its method, parameters and session ("" for
    // the browser's own).
    using EventHandler =
        std::function<void(std::string_view method, const boost::json::object& params, const std::string& session)>;

    // How long Call waits for an answer unless told otherwise.
    static constexpr std::chrono::seconds kCallLimit {30};

    // Starts `arguments` (the browser and its switches, which must include
    // --remote-debugging-pipe) with the pipe on its descriptors 3 and 4,
    // its output into `outputFile`, and `environment`'s variables
    // ("NAME=value") set. Raises DevToolsError when it cannot be started.
    static std::unique_ptr<DevToolsPipe> Start(const std::vector<std::string>& arguments,
                                               const std::string& outputFile,
                                               const std::vector<std::string>& environment = {});

    // Kills the browser (its whole process group).
    ~DevToolsPipe();
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    void SetEventHandler(EventHandler handler) { onEvent_ = std::move(handler); }

    // Sends a command; `answer` (may be empty) hears how it went, from a
    // later Pump or Call.
    void Send(std::string_view method, boost::json::object params, const std::string& session, Answer answer);

    // Sends a command and pumps until its answer comes; returns its result.
    // Raises DevToolsRefused when the browser refuses it (the protocol's
    // message), DevToolsTimeout when no answer comes within `limit`,
    // DevToolsError when the browser ends, DevToolsCancelled on a cancel.
    boost::json::object Call(std::string_view method, boost::json::object params = {},
                             const std::string& session = {}, std::chrono::milliseconds limit = kCallLimit);

    // Reads and dispatches what arrives within `wait` (at least one poll).
    // Raises DevToolsError when the browser has ended, DevToolsCancelled on
    // a cancel of this thread's transfers.
    void Pump(std::chrono::milliseconds wait);

    // Answers still awaited.
    std::size_t Pending() const { return answers_.size(); }

    // Ends the browser now.
    void Kill();

private:
    DevToolsPipe(std::unique_ptr<shell::ChildProcess> child, int commands, int replies, std::string outputFile);

    void Flush();
    bool ReadSome();
    void Dispatch(std::string_view message);
    [[noreturn]] void Ended();

    std::unique_ptr<shell::ChildProcess> child_;
    int commands_;  // we write, the browser reads (its descriptor 3)
    int replies_;   // the browser writes, we read (its descriptor 4)
    std::string outputFile_;
    std::string outgoing_;
    std::string incoming_;
    std::size_t incomingStart_ = 0;   // first byte not yet dispatched
    std::size_t scanned_ = 0;         // bytes past incomingStart_ known to hold no NUL
    std::int64_t nextId_ = 1;
    std::map<std::int64_t, Answer> answers_;
    EventHandler onEvent_;
};

// The last line a program wrote to its output file `file`, without the
// prefix Chromium's log puts before each ("[0104/000856.268:ERROR:file.cc:12]
// "); "" when it wrote none.
std::string LastOutputLine(const std::string& file);

// The value of `expression` evaluated in the target `session` (in the
// execution context `context`; 0: its main frame's own world), returned
// by value, awaited when it is a promise and `awaitPromise`. Raises
// DevToolsRefused when the expression throws, and what Call raises.
boost::json::value Evaluate(DevToolsPipe& pipe, const std::string& expression, const std::string& session,
                            int context = 0, std::chrono::milliseconds limit = DevToolsPipe::kCallLimit,
                            bool awaitPromise = false);

} // namespace html
