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
    EXPECT_EQ(Press(object, Answers("page", "mht")).kind, Kind::NoFileChosen);
    EXPECT_EQ(LastFileDialogEnd().refusal, FileDialogRefusal::TypeNotOffered);
    EXPECT_EQ(Press(object, Answers("page")).complete, SaveOutcome::PageWritten);
}

} // namespace
