// The bytes a complete save writes, held fixed: fixture pages saved from a
// loopback server, every file of each save (the page, its frame files, the
// companion folder) listed with the SHA-256 of its bytes, the server's port
// masked, and compared with data/saved_bytes.sha256. A change that makes
// saving faster or leaner must leave what it writes as it was; one that
// means to change it writes the list anew with PAGESTOWER_UPDATE_EXPECTED=1
// and shows the new list in its diff.
#include "pipelines/complete_page_pipeline.h"

#include "platform/net/download_cache.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace pipeline_testing;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::TestServer;

const fs::path kSites = fs::path(SourceDir()) / "tests/fixtures/sites";
const fs::path kDigests = fs::path(SourceDir()) / "tests/pipelines/data/saved_bytes.sha256";

// The pages saved: between them every kind of file, frames within frames,
// a base address, broken sheets and missing files.
const char* const kPages[] = {
    "resources/index.html", "resources/broken.html", "resources/module.html",
    "fidelity/manual.html", "fidelity/based/page.html",
    "frames/index.html",    "images/index.html",     "styles/index.html",
    "scripts/index.html",   "players/index.html",    "self_frame/index.html",
};

std::string Sha256(const std::string& bytes)
{
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size()),
        g_free);
    return digest.get();
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SavedBytesTest : public ::testing::Test {
protected:
    SavedBytesTest() { server_.ServeFolder("/", kSites.string()); }
    void SetUp() override { net::DownloadCache::Instance().Clear(); }
    void TearDown() override { net::DownloadCache::Instance().Clear(); }

    // "<page> <file> <sha256>" for every file the save of `page` wrote, the
    // files in name order.
    std::string DigestsOfSave(const std::string& page)
    {
        TempDir dir;
        SaveCompletePage(LoadDocument(server_.Url("/" + page)), dir / "page.htm");
        const std::string port = "127.0.0.1:" + std::to_string(server_.Port());
        std::string lines;
        for (const std::string& file : FilesBelow(dir.Path())) {
            const std::string bytes = ReplaceAll(ReadFileBytes(dir.Path() / file), port, "127.0.0.1:PORT");
            lines += page + " " + file + " " + Sha256(bytes) + "\n";
        }
        return lines;
    }

    TestServer server_;
    TempDir configDir_;
    ScopedEnv config_ {"XDG_CONFIG_HOME", configDir_.Path().string()};
};

TEST_F(SavedBytesTest, EverySavedFileKeepsItsBytes)
{
    std::string actual;
    for (const char* page : kPages) actual += DigestsOfSave(page);
    if (std::getenv("PAGESTOWER_UPDATE_EXPECTED")) {
        testing_support::WriteFileBytes(kDigests, actual);
        return;
    }
    // Line by line, so that a failure names the files that changed.
    std::istringstream wanted(ReadFileBytes(kDigests)), got(actual);
    for (;;) {
        std::string wantedLine, gotLine;
        const bool more = static_cast<bool>(std::getline(wanted, wantedLine));
        if (!std::getline(got, gotLine) && !more) break;
        EXPECT_EQ(gotLine, wantedLine);
    }
}

} // namespace
