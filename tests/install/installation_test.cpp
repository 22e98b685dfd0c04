// The build installed as `cmake --install` installs it, into a prefix of its
// own that is then moved elsewhere: the installed program runs from there,
// reaches its own module and data relative to itself, and saves a page from
// another working folder.
#include "pagestower/version.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadFileBytes;
using testing_support::RunOnPath;
using testing_support::RunProgram;
using testing_support::TempDir;

// The RUNPATH entry of an ELF file, "" when it has none.
std::string RunPath(const fs::path& file)
{
    const ProgramResult dynamic = RunOnPath("readelf", {"-d", file.string()});
    const std::size_t at = dynamic.out.find("(RUNPATH)");
    if (at == std::string::npos) return "";
    const std::size_t open = dynamic.out.find('[', at), close = dynamic.out.find(']', at);
    return dynamic.out.substr(open + 1, close - open - 1);
}

class InstalledProgram : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path staged = root.Path() / "staged";
        const ProgramResult install =
            RunProgram(PAGESTOWER_CMAKE, {"--install", PAGESTOWER_BUILD_DIR, "--prefix", staged.string()});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        // Nothing may lead to the place it was installed to.
        fs::rename(staged, prefix);
    }

    ProgramResult Run(const std::vector<std::string>& args)
    {
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        options.folder = work.Path().string();
        return RunProgram(Program(), args, options);
    }

    std::string Program() const { return (prefix / "bin/pagestower").string(); }
    fs::path Data() const { return prefix / "share/pagestower"; }

    TempDir root;
    const fs::path prefix = root.Path() / "moved";
    TempDir work;    // the working folder the program is run in
    TempDir config;  // its settings
};

TEST_F(InstalledProgram, FindsItsOwnPartsRelativeToItself)
{
    const fs::path libraries = prefix / PAGESTOWER_INSTALL_LIBDIR;
    for (const fs::path& file : {fs::path(Program()), libraries / "libzopagestow.so",
                                 libraries / "libpagestower-platform.so", libraries / "libpagestower-xml.so",
                                 libraries / "libpagestower-mhtml.so", libraries / "libpagestower-gtk.so",
                                 Data() / "saved.htm",
                                 Data() / "sample/index.htm", prefix / "share/man/man1/pagestower.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(ReadFileBytes(prefix / "share/bash-completion/completions/pagestower"),
              ReadFileBytes(testing_support::SourceDir() + "/completion/pagestower.bash"));

    EXPECT_EQ(RunPath(Program()), "$ORIGIN/" PAGESTOWER_LIBDIR_FROM_PROGRAM);
    EXPECT_EQ(RunPath(libraries / "libzopagestow.so"), "$ORIGIN");
    EXPECT_EQ(RunPath(libraries / "libpagestower-platform.so"), "");
    EXPECT_EQ(RunPath(libraries / "libpagestower-xml.so"), "$ORIGIN");
    EXPECT_EQ(RunPath(libraries / "libpagestower-mhtml.so"), "$ORIGIN");
    EXPECT_EQ(RunPath(libraries / "libpagestower-gtk.so"), "$ORIGIN");

    EXPECT_EQ(Run({"--version"}).out, "pagestower " PAGESTOWER_VERSION "\n");
    // Registration names the module it loaded: the installed one.
    const ProgramResult registered = Run({"register"});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, "registered " + (libraries / "libzopagestow.so").string() + "\n");

    // The browser extension, unpacked, and the native host the browsers
    // start: the link beside the program, which the manifests register
    // writes name, answering in native messaging's frames.
    for (const char* file : {"manifest.json", "background.js", "dom_serializer.js"})
        EXPECT_TRUE(fs::is_regular_file(Data() / "extension" / file)) << file;
    const std::string host = (prefix / "bin/pagestower-native-host").string();
    EXPECT_EQ(fs::read_symlink(host), "pagestower");
    EXPECT_EQ(Run({"register", "--browser", "chromium", "--quiet"}).exitCode, 0);
    EXPECT_NE(ReadFileBytes(config.Path() / "chromium/NativeMessagingHosts/com.tarvolen.pagestower.json")
                  .find("\"path\": \"" + host + "\""),
              std::string::npos);
    const std::string version = R"({"command": "version"})";
    const auto length = static_cast<std::uint32_t>(version.size());
    ProgramOptions framed;
    framed.input = std::string(reinterpret_cast<const char*>(&length), sizeof length) + version;
    const ProgramResult served = RunProgram(host, {"chrome-extension://" PAGESTOWER_CHROMIUM_EXTENSION_ID "/"}, framed);
    EXPECT_NE(served.out.find("\"version\":\"" PAGESTOWER_VERSION "\""), std::string::npos) << served.err;
}

TEST_F(InstalledProgram, SavesTheInstalledSampleSiteIntoTheWorkingFolder)
{
    testing_support::TestServer server;
    server.ServeFolder("/", (Data() / "sample").string());
    server.Serve("/counter.php", ReadFileBytes(Data() / "sample/images/counter.gif"), "image/gif");

    const ProgramResult save = Run({"save", server.Url("/index.htm"), "-o", "harbour"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const fs::path page = work.Path() / "harbour.htm";
    const fs::path folder = work.Path() / "harbour_files";
    EXPECT_EQ(save.out, "saved " + page.string() + "\n  with its files in " + folder.string() + "\n");
    EXPECT_EQ(save.err, "");

    // The frames, the inline frame, both logos (their names collide), the
    // counter served from a .php address, the sheets and the script.
    const std::vector<std::string> expected {"counter.gif", "latest.htm", "logo.gif", "logo1.gif", "main.htm",
                                             "nav.htm",     "print.css",  "site.css", "site.js"};
    EXPECT_EQ(pipeline_testing::FilesBelow(folder), expected);
    // Every saved document loads what it shows from the folder; only links
    // to pages not saved and the form lead back to the site.
    std::vector<fs::path> documents {page};
    for (const auto& name : expected)
        if (name.ends_with(".htm")) documents.push_back(folder / name);
    for (const auto& document : documents) {
        const std::string html = pipeline_testing::ReadSavedHtml(document);
        ASSERT_FALSE(html.empty()) << document;
        for (const auto& link : pipeline_testing::LinksOf(html)) {
            SCOPED_TRACE(document.filename().string() + ": <" + link.element + " " + link.attribute + "=" +
                         link.value + ">");
            if (link.value.rfind(server.Url("/"), 0) == 0) {
                EXPECT_TRUE(link.element == "a" || link.element == "form");
                continue;
            }
            EXPECT_TRUE(fs::is_regular_file(document.parent_path() / link.value));
        }
    }
}

TEST_F(InstalledProgram, WritesArchivesWithItsWriterAndOffersNoneWithout)
{
    testing_support::TestServer server;
    server.Serve("/page.htm", "<html><head><title>Tide tables</title></head><body>low water</body></html>");

    const ProgramResult archive = Run({"save", server.Url("/page.htm"), "-o", "tides", "--type", "mht", "-q"});
    ASSERT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_NE(ReadFileBytes(work.Path() / "tides.mht").find("low water"), std::string::npos);

    // Without the writer module the archive is not offered; complete pages
    // save as before.
    fs::remove(prefix / PAGESTOWER_INSTALL_LIBDIR / "libpagestower-mhtml.so");
    const ProgramResult refused = Run({"save", server.Url("/page.htm"), "-o", "again", "--type", "mht", "-q"});
    EXPECT_EQ(refused.exitCode, 2);
    const std::string why = "the web-archive objects are not available (The module of the class could not be loaded)";
    EXPECT_EQ(refused.err, "pagestower save: the type 'mht' is not offered for this page: " + why + "\n");
    EXPECT_FALSE(fs::exists(work.Path() / "again.mht"));
    // A name ending in .mht gets no complete page either.
    const ProgramResult named = Run({"save", server.Url("/page.htm"), "-o", "again.mht", "-q"});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err, "Pagestower: No web archive can be made of this page: " + why + ".\n");
    EXPECT_FALSE(fs::exists(work.Path() / "again.mht"));
    EXPECT_FALSE(fs::exists(work.Path() / "again_files"));
    EXPECT_EQ(Run({"save", server.Url("/page.htm"), "-o", "again", "--type", "htm", "-q"}).exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(work.Path() / "again.htm"));
}

TEST_F(InstalledProgram, ItsDialogOpensTheInstalledHelp)
{
    testing_support::TestServer server;
    server.Serve("/page.htm", "<html><head><title>Tide tables</title></head><body>low water</body></html>");
    // No desktop: the help's place is told, not opened.
    testing_support::TerminalSession terminal(
        Program(), {"save", server.Url("/page.htm")}, work.Path().string(),
        {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(terminal.WaitFor("File name:")) << terminal.Screen();
    terminal.SendKeys({"Tab", "Tab", "Tab", "Tab", "Space"});
    ASSERT_TRUE(terminal.WaitFor("The help topic is ")) << terminal.Screen();
    EXPECT_NE(terminal.Screen().find((Data() / "saved.htm").string()), std::string::npos) << terminal.Screen();
    terminal.SendKeys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("File name:")) << terminal.Screen();
    terminal.SendKeys({"Escape"});
    EXPECT_EQ(terminal.WaitForExit(), 130) << terminal.Screen();
    EXPECT_FALSE(fs::exists(work.Path() / "Tide tables.htm"));
}

} // namespace
