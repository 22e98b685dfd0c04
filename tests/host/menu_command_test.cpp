// The context-menu way through the program: pagestower menu needs the
// module registered (pagestower register) and saves the page through the
// module's script call; and the name the dialog proposes, on a terminal.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_session.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(MenuCommand, NeedsTheModuleRegisteredAndSavesTheMenusPage)
{
    TempDir config;
    TempDir out;
    ScopedEnv configHome {"XDG_CONFIG_HOME", config.Path().string()};
    testing_support::TestServer server;
    server.Serve("/page.htm", "<html><head><title>Menu</title></head><body><p>hello</p></body></html>");
    const std::string page = server.Url("/page.htm");
    const std::string module = fs::canonical(testing_support::ModuleFile()).string();

    ProgramResult missing = RunProgram(HostProgram(), {"menu", page, "-o", out / "x"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Pagestower: Module ZoPagestow.Pagestow not installed\n");
    EXPECT_TRUE(fs::is_empty(out.Path()));

    ProgramResult registered = RunProgram(HostProgram(), {"register"});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, "registered " + module + "\n");
    EXPECT_TRUE(fs::is_regular_file(config.Path() / "pagestower/HKEY_CLASSES_ROOT.reg"));

    ProgramResult saved = RunProgram(HostProgram(), {"menu", page, "-o", out / "x"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    // A page of no resources: no folder beside it.
    EXPECT_EQ(saved.out, "saved " + (out / "x.htm") + "\n");
    EXPECT_FALSE(fs::exists(out / "x_files"));
    // The script's object never gets a site: the archive is not offered,
    // and a name that asks for one gets nothing else.
    ProgramResult archive = RunProgram(HostProgram(), {"menu", page, "-o", out / "y", "--type", "mht"});
    EXPECT_EQ(archive.exitCode, 2);
    EXPECT_EQ(archive.err,
              "pagestower menu: the type 'mht' is not offered for this page: the context menu saves complete pages "
              "only\n");
    ProgramResult named = RunProgram(HostProgram(), {"menu", page, "-o", out / "y.mht"});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err,
              "Pagestower: No web archive can be made of this page: the context menu saves complete pages only.\n");
    EXPECT_FALSE(fs::exists(out / "y.mht"));
    EXPECT_FALSE(fs::exists(out / "y_files"));

    EXPECT_EQ(RunProgram(HostProgram(), {"unregister", "--quiet"}).out, "");
    ProgramResult gone = RunProgram(HostProgram(), {"menu", page, "-o", out / "z"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "Pagestower: Module ZoPagestow.Pagestow not installed\n");
    EXPECT_EQ(RunProgram(HostProgram(), {"register", "now"}).exitCode, 2);
}

// The title has 59 + 2 + 4 = 65 characters. The cut keeps 59 x and the first two-byte character:
// 60 characters in 61 bytes, before the extension is added.
TEST(ProposedName, TheTitleIsCutAtSixtyCharactersBetweenCharacters)
{
    TempDir config;
    TempDir out;
    testing_support::TestServer server;
    // Characters 60 and 61 take two bytes each: a cut by bytes would split
    // the sixtieth.
    const std::string title = std::string(59, 'x') + "\xc3\xa9\xc3\xa9" + "tail";
    server.Serve("/page.htm", "<html><head><meta charset=utf-8><title>" + title + "</title></head><body>x</body></html>");
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.Path().string(), "DISPLAY="};
    // No -o is given, so the dialog has to propose the name; the file is then looked for in the
    // folder handed to the session.
    testing_support::TerminalSession terminal(HostProgram(), {"save", server.Url("/page.htm")}, out.Path().string(),
                                              environment, 120);
    ASSERT_TRUE(terminal.WaitFor("Save Web Page - Tarvolen Pagestower")) << terminal.Screen();
    // Enter accepts the proposed name unedited, so the file written carries exactly the cut title.
    terminal.SendKeys({"Enter"});
    EXPECT_EQ(terminal.WaitForExit(), 0) << terminal.Screen();
    const std::string expected = std::string(59, 'x') + "\xc3\xa9.htm";
    EXPECT_TRUE(fs::is_regular_file(out.Path() / expected)) << terminal.Screen();
}

} // namespace
