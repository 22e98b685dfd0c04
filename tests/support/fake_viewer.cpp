/*
 * Puts a script named xdg-open first on PATH that writes its arguments, one to a line, to a file
 * in a temporary folder, where Opened waits for them.
 */
#include "tests/support/fake_viewer.h"

#include "tests/support/eventually.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

std::string PathWith(const std::filesystem::path& folder)
{
    const char* path = std::getenv("PATH");
    // An unset or empty PATH still gets the system folders, where the script finds mv.
    return folder.string() + ":" + (path && *path ? path : "/usr/bin:/bin");
}

} // namespace

FakeViewer::FakeViewer()
    : path_("PATH", PathWith(dir_.Path() / "bin")), display_("DISPLAY", ":9")
{
    std::filesystem::create_directory(dir_.Path() / "bin");
    const std::string script = (dir_.Path() / "bin" / "xdg-open").string();
    // Written aside and renamed, so that a reader never sees half of it.
    WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir_ / "opened.tmp") +
                               "\"\nmv \"" + (dir_ / "opened.tmp") + "\" \"" + (dir_ / "opened") + "\"\n");
    chmod(script.c_str(), 0755);
}

std::string FakeViewer::Opened()
{
    // The wait ends after about ten seconds; an empty result then means that no call was recorded.
    if (!Eventually([&] { return std::filesystem::exists(dir_ / "opened"); })) return "";
    return ReadFileBytes(dir_ / "opened");
}

} // namespace testing_support
