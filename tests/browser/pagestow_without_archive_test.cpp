// A browser command object on a system without the web-archive objects:
// a process of its own, since the class stays replaced for its life.
#include "tests/browser/browser_object_fixture.h"

namespace {

using namespace browser_testing;

TEST_F(BrowserObject, WithoutTheArchiveObjectsTheButtonStillSavesButOnlyComplete)
{
    RegisterPlatformClass(CLSID_Message, "", [](REFIID, void** out) {
        *out = nullptr;
        return REGDB_E_CLASSNOTREG;
    });
    auto object = NewObject();
    GiveSite(object, server.Url("/page.htm"));
    EXPECT_EQ(ButtonState(object), OLECMDF_ENABLED);
    const SaveRequestOutcome typed = Press(object, Answers("page", "mht"));
    EXPECT_EQ(typed.kind, Kind::NoFileChosen);
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::TypeNotOffered);
    EXPECT_EQ(typed.archiveUnavailable, "the web-archive objects are not available (Class not registered)");
    // A name asking for an archive gets no complete page in its place.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Press(object, Answers("page.mht")).kind, Kind::ArchiveUnavailable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Pagestower: No web archive can be made of this page: " + typed.archiveUnavailable + ".\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_EQ(Press(object, Answers("page")).complete, SaveOutcome::PageWritten);
}

} // namespace
