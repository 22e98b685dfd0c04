// The registrar over the real registry files: what a script writes, what
// its unregistration removes and keeps, and scripts that cannot be run.
#include "platform/registry/registrar.h"

#include "platform/registry/registry.h"
#include "tests/support/registry_tree.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using testing_support::RegistryTree;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Points XDG_CONFIG_HOME at a temporary folder of its own, so a test starts with an empty registry
// and the user's real one is left alone. gtest builds a new fixture for each test, so nothing
// carries over between them.
class Registrar : public testing::Test {
protected:
    // Creates the key with its missing parents and closes the handle at once, as only the key's
    // presence matters. A failed ASSERT here leaves this helper only, not the test that called it.
    static void CreateKey(const std::string& path)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Must be declared before xdg, whose initializer reads its path; members are also destroyed in
    // reverse, so the variable is dealt with before the folder.
    TempDir config;
    ScopedEnv xdg {"XDG_CONFIG_HOME", config.Path().string()};
    CRegistrar registrar;
};

TEST_F(Registrar, WritesKeysAndValuesOfEveryTypeWithItsReplacements)
{
    // An item holding quotes, braces and a percent sign stays one value.
    registrar.AddReplacement("Item", "/opt/it's {odd} 100%");
    // Within quotes, '' stands for one quote and %% for one percent sign, so 'it''s 100%%' is
    // stored as it's 100%. The text after a key's "=" becomes its default value, while "val"
    // writes a named one. %ITEM% finds the replacement added as "Item", so letter case does not
    // matter.
    const char script[] =
        "HKCU\n"
        "{\n"
        "  Test = s 'default'\n"
        "  {\n"
        "    val Text = s 'it''s 100%%'\n"
        "    val Count = d '42'\n"
        "    val Mask = d '0x10'\n"
        "    val Bytes = b '00ff10'\n"
        "    Sub\n"
        "    {\n"
        "      {6D5140C1-7436-11CE-8034-00AA006009FA} = s '%ITEM%'\n"
        "    }\n"
        "  }\n"
        "}\n";
    // The tree lists values by name, not in the script's order, and shows numbers in decimal, so
    // '0x10' appears as 16. Sub has a line but no "@", since the script gives it no value.
    const std::string written =
              "Test\n"
              "  @ = default\n"
              "  Bytes = hex:00ff10\n"
              "  Count = dword:42\n"
              "  Mask = dword:16\n"
              "  Text = it's 100%\n"
              "Test\\Sub\n"
              "Test\\Sub\\{6D5140C1-7436-11CE-8034-00AA006009FA}\n"
              "  @ = /opt/it's {odd} 100%\n";
    ASSERT_EQ(registrar.StringRegister(script), S_OK) << registrar.ErrorDetail();
    EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER), written);
    // Registering again changes nothing.
    ASSERT_EQ(registrar.StringRegister(script), S_OK);
    EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER), written);
}

TEST_F(Registrar, UnregisteringRemovesWhatTheScriptNamesAndKeepsWhatOthersPutThere)
{
    // These keys stand before the script runs. The first two lie below keys the script shares and
    // must survive; the last two lie below keys it clears and must go.
    CreateKey("Shared\\Theirs");
    CreateKey("Mine\\Theirs");
    CreateKey("Forced\\Stale");
    CreateKey("Old\\Child");
    const char script[] =
        "HKCU\n"
        "{\n"
        "  NoRemove Shared { Ours = s 'x' { val V = s '1' } }\n"
        "  Mine = s 'm' { Sub = s 's' }\n"
        "  ForceRemove Forced { Inner = s 'i' }\n"
        "  Delete Old\n"
        "}\n";
    ASSERT_EQ(registrar.StringRegister(script), S_OK) << registrar.ErrorDetail();
    // ForceRemove made its key anew, Delete removed its key; others' keys stay.
    EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER),
              "Forced\n"
              "Forced\\Inner\n"
              "  @ = i\n"
              "Mine\n"
              "  @ = m\n"
              "Mine\\Sub\n"
              "  @ = s\n"
              "Mine\\Theirs\n"
              "Shared\n"
              "Shared\\Ours\n"
              "  @ = x\n"
              "  V = 1\n"
              "Shared\\Theirs\n");

    // Sub goes although Mine stays, and Mine keeps its default value "m" because the key itself
    // could not be removed.
    ASSERT_EQ(registrar.StringUnregister(script), S_OK) << registrar.ErrorDetail();
    // Mine keeps a subkey of someone else's, so it stays; NoRemove stays.
    EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER),
              "Mine\n"
              "  @ = m\n"
              "Mine\\Theirs\n"
              "Shared\n"
              "Shared\\Theirs\n");

    // What is missing already is no failure; a key left empty goes.
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Mine\\Theirs"), ERROR_SUCCESS);
    // Mine has no subkey left this time, so it is removed along with its value; a value alone does
    // not hold a key back.
    ASSERT_EQ(registrar.StringUnregister(script), S_OK) << registrar.ErrorDetail();
    EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER), "Shared\nShared\\Theirs\n");
}

TEST_F(Registrar, AScriptWithAMistakeChangesNothing)
{
    struct Row {
        const char* script;  // after a first root that is fine
        const char* detail;  // ErrorDetail() begins so
    };
    const Row rows[] = {
        {"HKLM { A }", "line 2: the root key \"HKLM\" is not offered"},
        {"HKCU { A = s 'x }", "line 2: a quoted text has no closing quote"},
        {"HKCU {\n A = q 'x'\n}", "line 3: unknown value type \"q\""},
        {"HKCU { A = d '4294967296' }", "line 2: \"4294967296\" is not a number of 32 bits"},
        {"HKCU { A = b 'abc' }", "line 2: binary data needs pairs"},
        {"HKCU { A = s '%NOPE%' }", "line 2: no replacement for %NOPE%"},
        {"HKCU { A = s '50% off' }", "line 2: a % without its closing %"},
        {"HKCU { A { val B s 'x' } }", "line 2: \"=\" is expected, not \"s\""},
        {"HKCU {\n A {\n", "line 4: the block of \"A\" is not closed"},
        // A brace must stand apart: "A{" is a name, and the block's end is one too many.
        {"HKCU { A{ B } }", "line 2: a root key (HKCR or HKCU) is expected, not \"}\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // The block in front is correct and would create Written if the script were carried out
        // while being read. The empty tree below shows that the whole script is checked before the
        // first write.
        const std::string script = std::string("HKCU { Written }\n") + row.script;
        EXPECT_EQ(registrar.StringRegister(script), DISP_E_EXCEPTION);
        // rfind with position 0 can match only at the very start, which makes this a prefix test;
        // the rest of the message is free to change.
        EXPECT_EQ(registrar.ErrorDetail().rfind(row.detail, 0), 0u) << registrar.ErrorDetail();
        EXPECT_EQ(RegistryTree(HKEY_CURRENT_USER), "");
    }
}

TEST_F(Registrar, ARegistryThatCannotBeWrittenGivesItsErrorAndNamesTheKey)
{
    ASSERT_TRUE(std::filesystem::create_directories(config.Path() / "pagestower"));
    // The text lacks the REGEDIT4 first line, so reading the root's file fails with ERROR_BADDB
    // before the key can be made.
    testing_support::WriteFileBytes(config.Path() / "pagestower/HKEY_CURRENT_USER.reg", "not a registry file\n");
    // A registry error comes back as its own code in an HRESULT, whereas a mistake in the script
    // gives DISP_E_EXCEPTION.
    EXPECT_EQ(registrar.StringRegister("HKCU { Key = s 'v' }"), HResultFromWin32(ERROR_BADDB));
    EXPECT_EQ(registrar.ErrorDetail().rfind("HKEY_CURRENT_USER\\Key: creating the key failed", 0), 0u)
        << registrar.ErrorDetail();
    EXPECT_NE(registrar.ErrorDetail().find("HKEY_CURRENT_USER.reg"), std::string::npos) << registrar.ErrorDetail();
}

} // namespace
