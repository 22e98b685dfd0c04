/*
 * Gathers PEM certificates from a file and a hashed folder, then has certutil build an NSS
 * database of them. The certificates meet in one sorted set, are written out as numbered files in
 * the scratch folder, and are imported through a single batch. Certutil runs twice in a fixed
 * order, first to create the empty database and then to fill it, and the finished files are copied
 * to the target folder last. Failures on the way are raised as DevToolsError, so a failed import
 * copies nothing.
 */
#include "platform/html/nss_trust.h"

#include "platform/html/devtools_pipe.h"
#include "platform/net/transfer_cancel.h"
#include "platform/shell/child_process.h"
#include "platform/shell/process.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace html {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
// The files certutil makes a database of.
constexpr const char* kDatabaseFiles[] = {"cert9.db", "key4.db", "pkcs11.txt"};
// certutil takes milliseconds a certificate.
constexpr std::chrono::seconds kCertutilLimit {60};

// Adds each PEM certificate of `text` (from its BEGIN line to its END line)
// that `into` lacks.
void AddCertificates(const std::string& text, std::set<std::string>& into)
{
    // Text outside the markers, such as the comments in a bundle, is dropped. A BEGIN without a
    // later END stops the search, and the certificates found before it are kept.
    for (std::size_t begin = text.find(kBegin); begin != std::string::npos; begin = text.find(kBegin, begin + 1)) {
        const std::size_t end = text.find(kEnd, begin);
        if (end == std::string::npos) break;
        // The set compares the exact text, so an identical block met twice, or in both sources, is
        // stored once.
        into.insert(text.substr(begin, end + kEnd.size() - begin) + "\n");
    }
}

bool ReadText(const fs::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    // An empty file counts as read and gives empty text; the caller decides whether that is an
    // error.
    return !in.bad() && in.is_open();
}

// A name OpenSSL looks certificates up by in a hashed folder: the subject's
// hash in eight hexadecimal digits, a dot, a number.
bool HashedName(const std::string& name)
{
    // Ten is the shortest form, eight digits, a dot and one digit: "0a1b2c3d.0" passes, while
    // "0a1b2c3d." is too short. Upper-case hexadecimal digits are refused.
    if (name.size() < 10 || name[8] != '.') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (i != 8 && !(i < 8 ? hex : c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Runs certutil to its end, blocking the calling thread but checking for a cancel between polls.
// Returning normally means it exited with status 0; any other ending raises an error that carries
// the last line of its output, if there is one.
void Certutil(std::vector<std::string> arguments, const std::string& log)
{
    if (shell::FindProgram("certutil").empty())
        throw DevToolsError("certutil is not installed (the libnss3-tools package): Chromium cannot be given the "
                            "certificates to trust");
    // By convention the first argument is the program's own name, so callers pass just the
    // options.
    arguments.insert(arguments.begin(), "certutil");
    shell::ChildProcess::Options options;
    options.outputFile = log;
    std::string error;
    const auto child = shell::ChildProcess::Start(arguments, options, error);
    if (!child) throw DevToolsError(error);
    // The deadline applies to one run, so creating and filling the database get the full limit
    // each. A steady clock keeps changes of the system time out of it.
    const auto end = std::chrono::steady_clock::now() + kCertutilLimit;
    std::string how;
    while (!child->Ended(&how)) {
        if (net::TransferCancelled()) throw DevToolsCancelled();
        if (std::chrono::steady_clock::now() > end) throw DevToolsError("certutil did not finish");
        usleep(2000);
    }
    if (how != "exit status 0") {
        const std::string last = LastOutputLine(log);
        throw DevToolsError("certutil failed (" + how + ")" + (last.empty() ? "" : ": " + last));
    }
}

} // namespace

void MakeNssTrust(const std::string& folder, const std::string& file, const std::string& hashedFolder,
                  const std::string& scratch)
{
    std::set<std::string> certificates;
    if (!file.empty()) {
        std::string text;
        if (!ReadText(file, text))
            throw DevToolsError("cannot read certificates from " + file + ": " + std::strerror(errno));
        AddCertificates(text, certificates);
        // A file that was asked for must give something, whereas the hashed folder below may be
        // missing or hold nothing usable.
        if (certificates.empty()) throw DevToolsError("no certificate in " + file);
    }
    std::error_code error;
    if (!hashedFolder.empty()) {
        // The error_code overloads keep a missing folder from throwing: the loop then ends at once
        // and adds nothing.
        for (fs::directory_iterator entry(hashedFolder, error), end; !error && entry != end; entry.increment(error)) {
            std::string text;
            if (HashedName(entry->path().filename().string()) && ReadText(entry->path(), text))
                AddCertificates(text, certificates);
        }
    }
    // Leaves before anything is written, so without certificates neither the scratch files nor the
    // target folder are made.
    if (certificates.empty()) return;

    // certutil's batch names each certificate's file between quotes.
    if (scratch.find('"') != std::string::npos)
        throw DevToolsError("cannot trust certificates in a folder whose name holds a quote (" + scratch + ")");
    const std::string database = "sql:" + scratch;
    const std::string log = scratch + "/certutil.log";
    // The database must exist before the batch can add to it; the empty password keeps certutil
    // from asking for one.
    Certutil({"-N", "-d", database, "--empty-password"}, log);
    std::string batch;
    int number = 0;
    for (const std::string& certificate : certificates) {
        // The running number gives each certificate its own nickname and file name: "ca-1", "ca-2"
        // and so on.
        const std::string name = "ca-" + std::to_string(++number);
        // The temporary stream closes at the end of the statement, so the file is flushed before
        // certutil opens it.
        std::ofstream(scratch + "/" + name + ".pem", std::ios::binary) << certificate;
        // Trusted to issue servers' certificates.
        batch += "-A -n " + name + " -t C,, -i \"" + scratch + "/" + name + ".pem\"\n";
    }
    std::ofstream(scratch + "/batch.txt", std::ios::binary) << batch;
    // One batch run imports all the certificates, which spares starting a process for each.
    Certutil({"-B", "-i", scratch + "/batch.txt", "-d", database}, log);

    // The result isn't checked here; if the folder could not be made, the copy below fails and
    // reports it.
    fs::create_directories(folder, error);
    for (const char* name : kDatabaseFiles) {
        if (!fs::exists(fs::path(scratch) / name)) continue;
        // Without an overwrite option copy_file refuses an existing target, so a folder that
        // already holds a database raises an error instead of losing it.
        if (!fs::copy_file(fs::path(scratch) / name, fs::path(folder) / name, error))
            throw DevToolsError("cannot make the certificates' database in " + folder + ": " + error.message());
    }
}

} // namespace html
