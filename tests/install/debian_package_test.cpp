// The Debian package cpack makes of this build: its fields, its files under
// /usr, the packages it depends on (every library its files link, by the
// package that holds it), and its files working once unpacked.
#include "pagestower/version.h"
#include "platform/shell/process.h"
#include "tests/pipelines/complete_page_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::RunOnPath;
using testing_support::RunProgram;
using testing_support::TempDir;

std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// A field of the package's control file.
std::string Field(const fs::path& package, const std::string& name)
{
    return Trimmed(RunOnPath("dpkg-deb", {"--field", package.string(), name}).out);
}

// The shared libraries an ELF file asks for (its NEEDED entries).
std::vector<std::string> Needed(const fs::path& file)
{
    static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    const std::string dynamic = RunOnPath("readelf", {"-d", file.string()}).out;
    std::vector<std::string> names;
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The installed packages that hold a file named `soname`.
std::set<std::string> Owners(const std::string& soname)
{
    std::set<std::string> owners;
    std::istringstream lines(RunOnPath("dpkg-query", {"--search", "*/" + soname}).out);
    for (std::string line; std::getline(lines, line);) {
        const std::string owner = line.substr(0, line.find(": "));
        if (owner.find(',') == std::string::npos) owners.insert(owner.substr(0, owner.find(':')));
    }
    return owners;
}

// The packages a Depends field names, without their versions.
std::set<std::string> PackagesOf(const std::string& depends)
{
    std::set<std::string> packages;
    static const std::regex name(R"((^|[,|]\s*)([a-z0-9][a-z0-9+.-]+))");
    for (std::sregex_iterator it(depends.begin(), depends.end(), name), end; it != end; ++it)
        packages.insert((*it)[2]);
    return packages;
}

TEST(DebianPackage, HoldsTheInstallationUnderUsrAndDependsOnWhatItLinks)
{
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg-query", "file", "readelf"})
        if (shell::FindProgram(tool).empty())
            GTEST_SKIP() << "no Debian package can be made or read here: " << tool
                         << " is missing (scripts/install-deps.sh installs it)";
    if (!fs::exists(PAGESTOWER_CPACK)) GTEST_SKIP() << "no Debian package can be made here: no cpack";

    TempDir out;
    ProgramOptions packing;
    packing.timeLimitSeconds = 600;
    const ProgramResult pack = RunProgram(
        PAGESTOWER_CPACK, {"-G", "DEB", "-B", out.Path().string(), "--config", PAGESTOWER_BUILD_DIR "/CPackConfig.cmake"},
        packing);
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    const std::string architecture = Trimmed(RunOnPath("dpkg", {"--print-architecture"}).out);
    const fs::path package = out.Path() / ("pagestower_" PAGESTOWER_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << pack.out;

    EXPECT_EQ(Field(package, "Package"), "pagestower");
    for (const char* recommended : {"chromium", "libnss3-tools"})
        EXPECT_TRUE(PackagesOf(Field(package, "Recommends")).contains(recommended)) << Field(package, "Recommends");
    EXPECT_EQ(Field(package, "Version"), PAGESTOWER_VERSION);
    EXPECT_EQ(Field(package, "Architecture"), architecture);
    EXPECT_EQ(Field(package, "Section"), "web");
    EXPECT_NE(Field(package, "Maintainer").find('<'), std::string::npos);

    // Its files: the program, its five libraries, the man page, the
    // completion, the help and the sample site, the browser extension,
    // all below /usr; and the native host's manifests where the browsers
    // look for them.
    std::set<std::string> expected {
        "./usr/bin/pagestower",
        "./usr/" PAGESTOWER_INSTALL_LIBDIR "/libzopagestow.so",
        "./usr/" PAGESTOWER_INSTALL_LIBDIR "/libpagestower-platform.so",
        "./usr/" PAGESTOWER_INSTALL_LIBDIR "/libpagestower-xml.so",
        "./usr/" PAGESTOWER_INSTALL_LIBDIR "/libpagestower-mhtml.so",
        "./usr/" PAGESTOWER_INSTALL_LIBDIR "/libpagestower-gtk.so",
        "./usr/share/man/man1/pagestower.1.gz",
        "./usr/share/bash-completion/completions/pagestower",
        "./usr/share/pagestower/saved.htm",
        "./usr/bin/pagestower-native-host",
        "./usr/share/pagestower/extension/manifest.json",
        "./usr/share/pagestower/extension/background.js",
        "./usr/share/pagestower/extension/dom_serializer.js",
        "./etc/chromium/native-messaging-hosts/com.tarvolen.pagestower.json",
        "./usr/lib/mozilla/native-messaging-hosts/com.tarvolen.pagestower.json",
    };
    const std::string sample = testing_support::SourceDir() + "/examples/sample";
    for (const auto& file : pipeline_testing::FilesBelow(sample)) expected.insert("./usr/share/pagestower/sample/" + file);
    std::set<std::string> files;
    std::istringstream listing(RunOnPath("dpkg-deb", {"--contents", package.string()}).out);
    for (std::string line; std::getline(listing, line);) {
        if (line.empty() || line[0] == 'd') continue;  // folders
        // A link's line ends "NAME -> TARGET".
        if (const std::size_t arrow = line.find(" -> "); arrow != std::string::npos) line.erase(arrow);
        files.insert(line.substr(line.rfind(' ') + 1));
        if (line.ends_with("/usr/bin/pagestower")) {
            EXPECT_EQ(line.rfind("-rwxr-xr-x root/root ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(files, expected);

    EXPECT_NE(RunOnPath("dpkg-deb", {"--info", package.string(), "conffiles"}).out.find(
                  "/etc/chromium/native-messaging-hosts/com.tarvolen.pagestower.json"),
              std::string::npos);

    TempDir root;
    ASSERT_EQ(RunOnPath("dpkg-deb", {"--extract", package.string(), root.Path().string()}).exitCode, 0);
    // The manifests name the installed host, and allow the extension alone.
    const std::string chromium =
        testing_support::ReadFileBytes(root.Path() / "etc/chromium/native-messaging-hosts/com.tarvolen.pagestower.json");
    EXPECT_NE(chromium.find("\"path\": \"/usr/bin/pagestower-native-host\""), std::string::npos) << chromium;
    EXPECT_NE(chromium.find("\"allowed_origins\": [\"chrome-extension://"), std::string::npos) << chromium;
    EXPECT_EQ(fs::read_symlink(root.Path() / "usr/bin/pagestower-native-host"), "pagestower");
    const fs::path program = root.Path() / "usr/bin/pagestower";
    const fs::path libraries = root.Path() / "usr" / PAGESTOWER_INSTALL_LIBDIR;

    // Every library the files link is the package's own or in a package it
    // depends on; nothing depends on a development package.
    const std::set<std::string> depends = PackagesOf(Field(package, "Depends"));
    EXPECT_FALSE(depends.empty());
    for (const auto& file : {program, libraries / "libzopagestow.so", libraries / "libpagestower-platform.so",
                             libraries / "libpagestower-xml.so", libraries / "libpagestower-mhtml.so",
                             libraries / "libpagestower-gtk.so"}) {
        const std::vector<std::string> needed = Needed(file);
        EXPECT_FALSE(needed.empty()) << file;
        for (const auto& soname : needed) {
            if (soname == "libpagestower-platform.so" || soname == "libpagestower-xml.so") continue;
            SCOPED_TRACE(file.filename().string() + " needs " + soname);
            const std::set<std::string> owners = Owners(soname);
            EXPECT_FALSE(owners.empty());
            EXPECT_TRUE(std::any_of(owners.begin(), owners.end(), [&](const auto& owner) {
                return depends.contains(owner);
            })) << Field(package, "Depends");
        }
        // Stripped: the debugging information stays in the build.
        EXPECT_EQ(RunOnPath("readelf", {"-S", file.string()}).out.find(".debug_info"), std::string::npos) << file;
    }
    for (const auto& name : depends) EXPECT_FALSE(name.ends_with("-dev")) << name;

    // Unpacked anywhere, its program runs and saves its sample site.
    TempDir work;
    ProgramOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + (work / "config")};
    options.folder = work.Path().string();
    EXPECT_EQ(RunProgram(program.string(), {"--version"}, options).out, "pagestower " PAGESTOWER_VERSION "\n");
    const ProgramResult save = RunProgram(
        program.string(), {"save", (root.Path() / "usr/share/pagestower/sample/index.htm").string(), "-o", "harbour", "-q"},
        options);
    EXPECT_EQ(save.exitCode, 0) << save.err;
    EXPECT_TRUE(fs::is_regular_file(work.Path() / "harbour_files/main.htm"));
    EXPECT_TRUE(fs::is_regular_file(work.Path() / "harbour_files/logo1.gif"));
    // Its archives are written by the writer module beside the environment.
    const ProgramResult archive = RunProgram(
        program.string(),
        {"save", (root.Path() / "usr/share/pagestower/sample/index.htm").string(), "-o", "harbour.mht", "-q"}, options);
    EXPECT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_TRUE(fs::is_regular_file(work.Path() / "harbour.mht"));
}

} // namespace
