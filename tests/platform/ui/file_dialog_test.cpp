// The save file dialog answered from the command line: the same dialog,
// filled in and confirmed as a user would, its hook told as for a user.
#include "platform/ui/console.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/window.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each type is a description and a pattern, both ended by a null, and the extra null closes the
// list. Types count from 1, so *.mht is type 2 in the tests below.
constexpr char kFilter[] = "Web Page (*.htm)\0*.htm\0Archive (*.mht)\0*.mht\0\0";
constexpr int kBox = 300;

// What the hook saw, in order; and whether it refuses the name.
struct HookLog {
    std::vector<std::string> events;
    bool refuse = false;
};

// Turns what the dialog tells its hook into lines of text the tests can compare. The log pointer
// is static because a WM_COMMAND carries no record to find it by; WM_INITDIALOG renews it from
// lCustData for each dialog, so that message has to come first.
UINT_PTR Hook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    static HookLog* log = nullptr;
    if (message == WM_INITDIALOG) {
        log = reinterpret_cast<HookLog*>(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
        log->events.push_back("init");
        return 0;
    }
    if (message == WM_COMMAND) log->events.push_back("command " + std::to_string(LOWORD(wParam)));
    if (message != WM_NOTIFY) return 0;
    const auto& notify = *reinterpret_cast<const OFNOTIFY*>(lParam);
    switch (notify.hdr.code) {
    case CDN_INITDONE:
        log->events.push_back("initdone");
        return 0;
    case CDN_TYPECHANGE:
        log->events.push_back("type " + std::to_string(notify.lpOFN->nFilterIndex));
        return 0;
    case CDN_FILEOK:
        // The state of the box is read at the moment of confirming, which shows that the answered
        // checks were applied before the name was offered.
        log->events.push_back(std::string("fileok ") + notify.pszFile +
                              (IsDlgButtonChecked(panel, kBox) == BST_CHECKED ? " checked" : ""));
        // The text given here is what LastFileDialogEnd reports as the detail, and the nonzero
        // return keeps the dialog from accepting the name.
        if (log->refuse) RejectFileName(panel, "refused by the hook");
        return log->refuse ? 1 : 0;
    }
    return 0;
}

class FileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // Relative names are resolved against the current folder, so the tests work inside a
        // temporary one. TearDown leaves it again before the TempDir member is destroyed.
        fs::current_path(dir.Path());
        record.lpstrFilter = kFilter;
        record.nFilterIndex = 1;
        record.lpstrFile = buffer;
        record.nMaxFile = sizeof buffer;
        record.lpstrTitle = "Save Test";
        record.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_OVERWRITEPROMPT;
        record.lpfnHook = Hook;
        // The hook writes into this fixture's own log, so events of several runs within one test
        // add up there.
        record.lCustData = reinterpret_cast<LPARAM>(&log);
        record.lpTemplate = &panel;
    }
    void TearDown() override
    {
        // Empty answers replace those of the test, so that a later dialog does not find them.
        SetConsoleFileDialogAnswers({});
        fs::current_path(previous);
    }

    // Runs the dialog once. The buffer holds the proposed name on the way in and the chosen path
    // on the way out, so it is filled anew each time; proposed must fit in it with its null. The
    // record is not reset, so a changed nFilterIndex or flag carries over to the next run.
    BOOL Run(ConsoleFileDialogAnswers answers, const char* proposed = "proposed")
    {
        std::strcpy(buffer, proposed);
        SetConsoleFileDialogAnswers(std::move(answers));
        return GetSaveFileNameA(&record);
    }

    ConsoleFileDialogAnswers Named(const std::string& name)
    {
        ConsoleFileDialogAnswers answers;
        answers.fileName = name;
        return answers;
    }

    TempDir dir;
    fs::path previous;
    testing_support::ScopedNullInput noTerminal;  // no terminal answers here
    char buffer[4096] = {};
    OPENFILENAMEA record;
    HookLog log;
    DialogTemplate panel {"", true, {{kBox, ControlKind::CheckBox, "Add a stamp"}}, 372, 20};
};

TEST_F(FileDialog, AnswersGoThroughTheDialogAsAUsersWould)
{
    auto answers = Named("page");
    answers.fileType = "mht";
    // The second check names no control of the template. The run still succeeds, and only the real
    // box produces a command event.
    answers.checks = {{"Add a stamp", true}, {"No such box", true}};
    ASSERT_TRUE(Run(answers));
    const std::string full = (dir.Path() / "page").string();
    EXPECT_EQ(buffer, full);  // a relative name, in the current folder
    EXPECT_EQ(record.nFilterIndex, 2u);
    // The offset is the index of the first character after the last slash: for /tmp/d/page the
    // slash is at 6 and the offset is 7.
    EXPECT_EQ(record.nFileOffset, full.rfind('/') + 1);
    // Zero stands for a name without an extension; answering type mht does not append one.
    EXPECT_EQ(record.nFileExtension, 0);
    EXPECT_EQ(log.events, (std::vector<std::string> {"init", "initdone", "type 2", "command " + std::to_string(kBox),
                                                      "fileok " + full + " checked"}));
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::None);
}

TEST_F(FileDialog, NamesBecomeFullPaths)
{
    // Gives the tilde a known folder to expand to. The test does not create that folder, and the
    // name is accepted all the same.
    ScopedEnv home("HOME", (dir.Path() / "home").string());
    struct Row {
        std::string typed;
        std::string path;
        DWORD type;  // chosen by the name's extension when no type is answered
    };
    // The first row shows that a/.. is folded away though no folder a is made here, the third that
    // extensions match in either case. The extension tar belongs to no type, so the last row keeps
    // type 1.
    const Row rows[] = {
        {"a/../b.htm", (dir.Path() / "b.htm").string(), 1},
        {"~/notes.mht", (dir.Path() / "home/notes.mht").string(), 2},
        {"/abs/PAGE.MHT", "/abs/PAGE.MHT", 2},
        {"archive.tar", (dir.Path() / "archive.tar").string(), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // The run before may have left type 2 in the record, which would show through in the
        // archive.tar row.
        record.nFilterIndex = 1;
        ASSERT_TRUE(Run(Named(row.typed)));
        EXPECT_EQ(buffer, row.path);
        EXPECT_EQ(record.nFilterIndex, row.type);
    }
}

TEST_F(FileDialog, ExistingFilesAreReplacedOnlyWhenAnswered)
{
    const std::string existing = (dir.Path() / "old.htm").string();
    WriteFileBytes(existing, "kept");
    EXPECT_FALSE(Run(Named("old.htm")));
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::ReplaceRefused);
    EXPECT_EQ(LastFileDialogEnd().detail, existing);
    // A refused name counts as a dialog the user cancelled, not as a failure of the dialog, so the
    // extended error stays 0.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Refused before the hook heard of the name.
    EXPECT_EQ(log.events.back(), "initdone");

    auto answers = Named("old.htm");
    answers.replaceExisting = true;
    EXPECT_TRUE(Run(answers));
    EXPECT_EQ(buffer, existing);

    record.Flags &= ~OFN_OVERWRITEPROMPT;  // not asked for: not asked
    EXPECT_TRUE(Run(Named("old.htm")));
}

TEST_F(FileDialog, WhatTheDialogCannotTake)
{
    fs::create_directory(dir.Path() / "folder");
    struct Row {
        const char* comment;
        ConsoleFileDialogAnswers answers;
        FileDialogRefusal refusal;
        std::string detail;
    };
    // Without a type the answer's fileType stays unset, which differs from answering one that is
    // not offered.
    auto typed = [&](const char* name, const char* type = nullptr) {
        auto answers = Named(name);
        if (type) answers.fileType = type;
        return answers;
    };
    // The first row has a proposed name in the buffer and is still refused: a proposal is not
    // taken as an answer. Folders are reported by their full path, the last two names as they were
    // typed.
    const Row rows[] = {
        {"no name and no terminal", {}, FileDialogRefusal::NoName, ""},
        {"a type not in the list", typed("x", "pdf"), FileDialogRefusal::TypeNotOffered, "pdf"},
        {"a folder", typed("folder"), FileDialogRefusal::NameRejected, (dir.Path() / "folder").string() + " is a folder"},
        {"a name ending in a slash", typed("new/"), FileDialogRefusal::NameRejected,
         (dir.Path() / "new").string() + "/ is a folder; give the file's name"},
        {"a control character", typed("a\nb"), FileDialogRefusal::NameRejected,
         "a\nb: a file name holds no control characters"},
        {"a name longer than a file name may be", typed(std::string(300, 'n').c_str()),
         FileDialogRefusal::NameRejected, std::string(300, 'n') + ": a part of the name is longer than a file name may be"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        EXPECT_FALSE(Run(row.answers));
        EXPECT_EQ(LastFileDialogEnd().refusal, row.refusal);
        EXPECT_EQ(LastFileDialogEnd().detail, row.detail);
    }
    // The name is acceptable this time, so the refusal can come only from the hook.
    log.refuse = true;
    EXPECT_FALSE(Run(typed("fine")));
    EXPECT_EQ(LastFileDialogEnd().detail, "refused by the hook");
}

TEST_F(FileDialog, AProposedNameThatNamesNoFileFailsAtOnce)
{
    // The tab makes the proposed name invalid before the answers matter. Unlike a refusal this
    // sets an extended error, which the next successful run puts back to 0.
    EXPECT_FALSE(Run(Named("fine"), "bad\tname"));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
    EXPECT_TRUE(log.events.empty());  // nothing was made
    EXPECT_TRUE(Run(Named("fine"), "Untitled"));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(FilterExtension, TheExtensionOfEachType)
{
    // The first type has two patterns and the first one counts; a bare * has no extension. Indexes
    // 0 and 4 lie outside the three types and give an empty string, as does a null filter.
    constexpr char filter[] = "Pages\0*.htm;*.html\0Anything\0*\0Text\0*.txt\0\0";
    EXPECT_EQ(FilterExtension(filter, 1), ".htm");
    EXPECT_EQ(FilterExtension(filter, 2), "");
    EXPECT_EQ(FilterExtension(filter, 3), ".txt");
    EXPECT_EQ(FilterExtension(filter, 4), "");
    EXPECT_EQ(FilterExtension(filter, 0), "");
    EXPECT_EQ(FilterExtension(nullptr, 1), "");
}

} // namespace
