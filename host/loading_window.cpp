/*
 * Runs a page load while a status window shows how far it has come. Each progress call is turned
 * into a line and reported to the window; in the other direction, the cancel scope asks the window
 * whether the user has cancelled. Both callbacks refer to the local window, so they must not be
 * used once the load has returned.
 */
#include "host/loading_window.h"

#include "host/status_window.h"
#include "platform/net/transfer_cancel.h"

#include <cstdio>

namespace {

// "1.4 MB", or "12 KB" below a tenth of a megabyte.
std::string Amount(std::uint64_t bytes)
{
    char text[32];
    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // The switch comes at 104,858 bytes, shown as "0.1 MB". Kilobytes are rounded up, so a single
    // byte shows as "1 KB" and only zero as "0 KB".
    if (megabytes >= 0.1) std::snprintf(text, sizeof text, "%.1f MB", megabytes);
    else std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
    return text;
}

} // namespace

std::string LoadedSoFar(const net::TransferProgress& progress)
{
    std::string line = "Loading the page: " + std::to_string(progress.finished) + " of " +
                       std::to_string(progress.requested) + " files, " + Amount(progress.bytes);
    // While files still come and every one has announced its size.
    const std::uint64_t whole = progress.bytes + progress.remainingBytes;
    // With 700 bytes here and 300 to come, whole is 1000 and the line ends in "(70%)", rounded
    // down. The test of whole prevents a division by zero.
    if (progress.sizesKnown && progress.finished < progress.requested && whole > 0)
        line += " (" + std::to_string(progress.bytes * 100 / whole) + "%)";
    return line;
}

void LoadShowingProgress(const std::function<void(const html::LoadOptions&)>& load, html::LoadOptions options)
{
    auto window = StatusWindow::Start("Loading...", "Loading the page");
    // Closes the window when the load throws, too, as it does on a cancel. Being declared before
    // the cancel scope, it runs after that scope has ended.
    struct Closer {
        StatusWindow& window;
        ~Closer() { window.Close(); }
    } closer {*window};
    net::TransferCancelScope cancel([&window] { return window->CancelRequested(); });
    options.progress = [&window](const net::TransferProgress& progress) { window->Report(LoadedSoFar(progress)); };
    load(options);
}
