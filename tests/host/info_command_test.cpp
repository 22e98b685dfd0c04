/*
 * Runs the host program's info command against a local test server and checks exit status, output
 * and error text, first for a page with frames, then for addresses that cannot be loaded.
 */
#include "tests/support/run_program.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace {

using testing_support::HostProgram;
using testing_support::RunProgram;

TEST(InfoCommand, PrintsThePageInfoDocument)
{
    testing_support::TestServer server;
    server.ServeFolder("/", testing_support::SourceDir() + "/tests/fixtures/sites");
    auto result = RunProgram(HostProgram(), {"info", server.Url("/frames/index.html")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Searching backwards from position 0 can match only at the start, so 0 means the output
    // begins with this text.
    EXPECT_EQ(result.out.rfind("<?xml version='1.0'?>", 0), 0u);
    EXPECT_NE(result.out.find("<frame src=\"left.html\">"), std::string::npos);
    EXPECT_NE(result.out.find("<frame src=\"inner.html\" iframe=\"\">"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST(InfoCommand, BadAddressesGiveOneLineAndAFailureStatus)
{
    testing_support::TestServer server;
    server.Serve("/gone.html", "missing", "text/html", 404);
    const std::vector<std::string> addresses = {
        "http://127.0.0.1:1/",            // nothing listens
        server.Url("/gone.html"),         // an error status
        "no such page",                   // neither an address nor a file
        "ftp://example.invalid/a.html",   // a scheme the browser does not load
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        auto result = RunProgram(HostProgram(), {"info", address});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("pagestower: ", 0), 0u) << result.err;
        // The first newline must also be the last character. On empty text both sides would be
        // npos and agree; the prefix check above rules that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // one line
    }
    // A missing address is a usage error with its own status, 2.
    EXPECT_EQ(RunProgram(HostProgram(), {"info"}).exitCode, 2);
}

} // namespace
