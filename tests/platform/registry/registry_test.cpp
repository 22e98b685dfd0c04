/*
 * Checks the registry functions against the text files that hold the keys, one file for each root,
 * in a temporary configuration folder. Most tests write through the fixture's helpers and read
 * back through Query, which turns type, bytes or error into one string to compare; others read or
 * write the file directly to pin its format. Where two processes matter, a test forks, and the
 * child reports by exit status because gtest failures recorded there would not reach the parent.
 * Changes are made under a lock file beside the root's file, and a file that cannot be understood
 * is refused and left as it is.
 */
#include "platform/registry/registry.h"

#include "platform/shell/file_lock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Several levels deep, so creating it also has to create each key above it.
const char kSettings[] = "Software\\Tarvolen\\Plugins\\Internet Explorer\\Pagestower";

// Gives each test a configuration folder of its own, so the tests start without registry files and
// cannot touch the user's settings.
class RegistryTest : public ::testing::Test {
protected:
    // Declared before xdg_, which takes its path while being initialized.
    TempDir config_;
    ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.Path().string()};

    // Only names the file. The folder above it appears with the first write through the registry
    // functions, so tests that write the file by hand create the folder first.
    std::string UserFile() const { return config_ / "pagestower/HKEY_CURRENT_USER.reg"; }

    // Uses EXPECT rather than ASSERT because ASSERT can only stand in a function returning void.
    // On failure the test goes on with a null key. The caller closes the handle.
    static HKEY Create(const std::string& path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Passes the four bytes as they lie in memory, which is also how Dword() builds the expected
    // text.
    static void SetDword(HKEY key, const std::string& name, DWORD value)
    {
        EXPECT_EQ(RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    // The size counts the terminating null, so Query later shows one byte more than the visible
    // text. REG_SZ data is stored with the terminator the caller counts in.
    static void SetString(HKEY key, const std::string& name, const std::string& text,
                          DWORD type = REG_SZ)
    {
        EXPECT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    // The value's type and bytes, or "missing"/"error N".
    static std::string Query(HKEY root, const std::string& path, const std::string& name)
    {
        HKEY key = nullptr;
        // A key that cannot be opened gives "error 2" when it does not exist, while "missing"
        // means that the key is there but the value is not. Tests rely on this difference.
        if (LONG r = RegOpenKeyEx(root, path, KEY_READ, &key)) return "error " + std::to_string(r);
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer the call reports only type and size; the second call then fills a string
        // of exactly that size.
        LONG r = RegQueryValueEx(key, name, &type, nullptr, &size);
        std::string bytes(size, '\0');
        if (r == ERROR_SUCCESS)
            r = RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        RegCloseKey(key);
        if (r == ERROR_FILE_NOT_FOUND) return "missing";
        if (r != ERROR_SUCCESS) return "error " + std::to_string(r);
        return std::to_string(type) + ":" + bytes;
    }
};

// The expected data part of a Query result for a REG_DWORD. It copies the number's own bytes, so
// the comparison holds whatever the machine's byte order.
std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body)
{
    const pid_t pid = fork();
    // _exit skips destructors and exit handlers, so the child neither removes the parent's
    // temporary folder nor flushes output buffered before the fork a second time.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // 100 stands for a child ended by a signal, such as the one from alarm(), and so differs from
    // the small codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveARestart)
{
    // The explicit length is needed because the second byte is zero and would end a plain string
    // there.
    const std::string binary("\x01\x00\xff", 3);
    // Another process writes and ends; this one has never seen the values.
    ASSERT_EQ(InChild([&] {
                  HKEY key = nullptr;
                  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettings, KEY_WRITE, &key, nullptr)) return 1;
                  DWORD index = 2;
                  const std::string text = "C:\\dir \"quoted\" \xc3\xa9";
                  // Stored and read back as written: the query below returns "%HOME%/x" with type
                  // 2, not an expanded path.
                  const std::string expand = "%HOME%/x";
                  // Collects the results first so that the handle is closed before any of them
                  // decides the exit status.
                  const LONG results[] = {
                      RegSetValueEx(key, "FilterIndex", REG_DWORD, reinterpret_cast<BYTE*>(&index), 4),
                      RegSetValueEx(key, "Text", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>(text.size() + 1)),
                      RegSetValueEx(key, "Path", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand.c_str()),
                                    static_cast<DWORD>(expand.size() + 1)),
                      RegSetValueEx(key, "AddDateStamp", REG_BINARY,
                                    reinterpret_cast<const BYTE*>(binary.data()), 3),
                      RegSetValueEx(key, "", REG_SZ, reinterpret_cast<const BYTE*>("dflt"), 5),
                  };
                  RegCloseKey(key);
                  for (LONG r : results)
                      if (r != ERROR_SUCCESS) return 2;
                  return 0;
              }),
              0);

    // The number before the colon is the value's type: 1 is REG_SZ, 2 REG_EXPAND_SZ, 3 REG_BINARY
    // and 4 REG_DWORD.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "FilterIndex"), "4:" + Dword(2));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "filterindex"), "4:" + Dword(2)); // case ignored
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "Text"), std::string("1:C:\\dir \"quoted\" \xc3\xa9") + '\0');
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "Path"), std::string("2:%HOME%/x") + '\0');
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "AddDateStamp"), "3:" + binary);
    // An empty name addresses the key's default value. The size of 5 passed for "dflt" includes
    // its null, hence the '\0' here.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, ""), std::string("1:dflt") + '\0');
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, "Absent"), "missing");
    // Every key above the settings key exists too.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "SOFTWARE\\tarvolen", "x"), "missing");
}

TEST_F(RegistryTest, FileIsRegedit4Text)
{
    HKEY key = Create("Software\\A");
    SetDword(key, "N", 0x2a);
    SetString(key, "S", "a\"b\\c");
    SetString(key, "Multi", "line1\nline2"); // a line break needs the hex form
    const BYTE bytes[] = {1, 0xab};
    EXPECT_EQ(RegSetValueEx(key, "B", REG_BINARY, bytes, 2), ERROR_SUCCESS);
    RegCloseKey(key);
    // Each key has its own header, even Software, which holds no value. Values are sorted by name,
    // not by the order they were set. 0x2a is written with eight digits, and quotes and
    // backslashes are escaped. The hex form spells out the terminating null as a last 00, which
    // the quoted form leaves out.
    EXPECT_EQ(ReadFileBytes(UserFile()),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n[HKEY_CURRENT_USER\\Software\\A]\n"
              "\"B\"=hex:01,ab\n"
              "\"Multi\"=hex(1):6c,69,6e,65,31,0a,6c,69,6e,65,32,00\n"
              "\"N\"=dword:0000002a\n"
              "\"S\"=\"a\\\"b\\\\c\"\n");
}

TEST_F(RegistryTest, AValueSetToWhatItHoldsLeavesTheFileAlone)
{
    HKEY key = Create("Software\\A");
    SetDword(key, "N", 1);
    struct stat before {};
    // A rewrite puts a new file in the old one's place, so the inode number tells whether one
    // happened even if the text is identical.
    ASSERT_EQ(stat(UserFile().c_str(), &before), 0);

    SetDword(key, "N", 1);
    struct stat same {};
    ASSERT_EQ(stat(UserFile().c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "rewritten although nothing changed";

    // A new type, new bytes or a new spelling of the name is written.
    SetString(key, "N", "x");
    SetDword(key, "N", 1);
    // Finds the value set as "N", because case is ignored, but its data is already 1, so only the
    // new spelling makes this a change.
    SetDword(key, "n", 1);
    RegCloseKey(key);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(1));
    EXPECT_NE(ReadFileBytes(UserFile()).find("\"n\"=dword:00000001"), std::string::npos);
}

// The parent holds the lock while a child first makes calls that change nothing, which must
// finish, and then one real change, which must wait. A pipe tells the parent when the first part
// is done.
TEST_F(RegistryTest, WhatChangesNothingTakesNoLockAndAChangeWaitsForIt)
{
    HKEY key = Create("Software\\A");
    SetDword(key, "N", 1);
    RegCloseKey(key);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    auto lock = std::make_unique<shell::FileLock>(UserFile() + ".lock");
    ASSERT_TRUE(lock->Held());
    const pid_t pid = fork();
    if (pid == 0) {
        lock.reset();  // the parent's lock, held by the parent alone
        alarm(10);  // a call that waits for the lock ends the child instead
        HKEY same = nullptr;
        const DWORD one = 1, two = 2;
        const bool unchanged =
            RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\A", KEY_WRITE, &same, nullptr) == ERROR_SUCCESS &&
            RegSetValueEx(same, "N", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == ERROR_SUCCESS &&
            RegDeleteValue(same, "Absent") == ERROR_FILE_NOT_FOUND;
        // Sent before the change is tried, so the parent can check the file while the child is
        // waiting for the lock.
        if (write(told[1], unchanged ? "y" : "n", 1) != 1) _exit(2);
        // A change waits for the lock, then is written.
        const LONG changed = RegSetValueEx(same, "N", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
        _exit(changed == ERROR_SUCCESS ? 0 : 1);
    }
    // Without this the parent would keep a write end open itself, and the read below would block
    // forever if the child ended without an answer.
    close(told[1]);
    char answer = 0;
    ASSERT_EQ(read(told[0], &answer, 1), 1) << "the calls that change nothing waited for the lock";
    close(told[0]);
    EXPECT_EQ(answer, 'y');
    // Leaves the child time to reach its change. Had it not waited for the lock, the value would
    // most likely be 2 by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(1)) << "changed without the lock";
    // Lets the child go on; its change must then be written before its alarm runs out.
    lock.reset();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(2));
}

TEST_F(RegistryTest, EachReadSeesTheFileAsItIsNow)
{
    // What this process read last is no answer once the file holds other
    // text: another process's change, or the same file rewritten in place
    // to the same size.
    HKEY key = Create("Software\\A");
    SetDword(key, "N", 1);
    RegCloseKey(key);
    // Makes this process read the file once, so that anything it kept from that read is out of
    // date when the child changes the value.
    ASSERT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(1));
    ASSERT_EQ(InChild([] {
                  HKEY other = nullptr;
                  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", KEY_WRITE, &other)) return 1;
                  const DWORD two = 2;
                  const LONG r = RegSetValueEx(other, "N", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
                  RegCloseKey(other);
                  return r == ERROR_SUCCESS ? 0 : 2;
              }),
              0);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(2));
    std::string text = ReadFileBytes(UserFile());
    const std::size_t at = text.find("dword:00000002");
    ASSERT_NE(at, std::string::npos);
    // "dword:" and eight digits are 14 characters, and the new text is just as long, so the file's
    // size cannot give the change away.
    text.replace(at, 14, "dword:00000003");
    WriteFileBytes(UserFile(), text);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\A", "N"), "4:" + Dword(3));
}

TEST_F(RegistryTest, ReadsHandWrittenFiles)
{
    std::filesystem::create_directories(config_.Path() / "pagestower");
    // Covers what the registry's own output does not use: CRLF line ends, a comment, hex data
    // continued after a backslash, and a key whose parent has no header. "Odd" has a type number
    // without a name in this test, which must come back unchanged.
    WriteFileBytes(UserFile(),
                   "REGEDIT4\r\n"
                   "; a comment\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Long]\r\n"
                   "\"Blob\"=hex:00,01,02,\\\r\n"
                   "  03,04\r\n"
                   "@=\"default\"\r\n"
                   "\"Odd\"=hex(7):61,00,00\r\n");
    // The length counts the two characters of "3:" and five data bytes; it is given because the
    // data begins with a zero.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Long", "Blob"), std::string("3:\x00\x01\x02\x03\x04", 7));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Long", ""), std::string("1:default") + '\0');
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Long", "Odd"), std::string("7:a\0\0", 5));
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverRewritten)
{
    std::filesystem::create_directories(config_.Path() / "pagestower");
    // In turn: a wrong first line, a value before any key, a dword with two digits instead of
    // eight, a quote left open, a key of another root in this root's file, and a digit that is not
    // hexadecimal.
    const std::string damaged[] = {
        "not a registry file\n",
        "REGEDIT4\n\"orphan\"=\"value\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"n\"=dword:12\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"n\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"n\"=hex:0g\n",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteFileBytes(UserFile(), text);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A", KEY_WRITE, &key, nullptr), ERROR_BADDB);
        EXPECT_NE(RegLastErrorDetail().find(UserFile()), std::string::npos);
        EXPECT_NE(RegLastErrorDetail().find("line "), std::string::npos);
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", KEY_READ, &key), ERROR_BADDB);
        // Tried on the root itself, which needs no opened key. Null data with size 0 is an empty
        // value, so the error comes from the file and not from the arguments.
        EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", REG_BINARY, nullptr, 0), ERROR_BADDB);
        // Keeping the damaged text matters because a rewrite would lose whatever could still be
        // rescued by hand.
        EXPECT_EQ(ReadFileBytes(UserFile()), text);
    }
    // The other root is unaffected.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Other", KEY_WRITE, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    // A call that succeeds clears the detail left by the failures above.
    EXPECT_EQ(RegLastErrorDetail(), "");
}

TEST_F(RegistryTest, SomethingElseInTheFilesPlaceIsReportedAtOnce)
{
    // A FIFO would block a plain open for reading until a writer came; a
    // folder cannot be read. Both are refused, and stay as they are.
    std::filesystem::create_directories(config_.Path() / "pagestower");
    ASSERT_EQ(::mkfifo(UserFile().c_str(), 0600), 0);
    // Run in a child so that a blocked open costs only that process: the alarm ends it and InChild
    // returns 100.
    const int status = InChild([this] {
        alarm(10);  // a hang fails the test instead of stalling the suite
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettings, KEY_READ, &key) != ERROR_CANTREAD) return 1;
        if (RegLastErrorDetail().find("not a regular file") == std::string::npos) return 2;
        // Creating must be refused as well, since it has to read the existing keys before it can
        // write the file.
        if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettings, KEY_WRITE, &key, nullptr) != ERROR_CANTREAD) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_fifo(UserFile()));

    std::filesystem::remove(UserFile());
    std::filesystem::create_directory(UserFile());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kSettings, KEY_READ, &key), ERROR_CANTREAD);
    EXPECT_TRUE(std::filesystem::is_directory(UserFile()));
}

// Four processes add 25 values each to the same two keys. Each change has to read the file, add to
// it and write it back as one step under the lock, or one writer would overwrite another's values.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNeither)
{
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The read below sees the end of the pipe only when no process has the write end open,
            // so each child must close the copy it inherited.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 0) _exit(3); // starts when the gate closes
            for (int v = 0; v < kValues; ++v) {
                HKEY key = nullptr;
                // Odd numbers go to a subkey, so the writers also compete in creating keys.
                const std::string path = std::string(kSettings) + (v % 2 ? "\\Odd" : "");
                if (RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_WRITE, &key, nullptr)) _exit(1);
                // Different for each writer and value: writer 2 stores 2007 as its value 7, so a
                // mixed-up entry shows as well as a lost one.
                const DWORD value = static_cast<DWORD>(w * 1000 + v);
                const std::string name = "w" + std::to_string(w) + "v" + std::to_string(v);
                if (RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4)) _exit(2);
                RegCloseKey(key);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    // Closes the last write end, which releases the waiting children together.
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int v = 0; v < kValues; ++v) {
            const std::string path = std::string(kSettings) + (v % 2 ? "\\Odd" : "");
            EXPECT_EQ(Query(HKEY_CURRENT_USER, path, "w" + std::to_string(w) + "v" + std::to_string(v)),
                      "4:" + Dword(static_cast<DWORD>(w * 1000 + v)));
        }
    // No temporary file is left beside the root's file.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(config_.Path() / "pagestower")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2); // the file and its lock
}

TEST_F(RegistryTest, TheFilesAreTheOwnersOnly)
{
    // The settings may hold the archive's password.
    HKEY key = Create(kSettings);
    SetString(key, "ArchivePassword", "secret");
    RegCloseKey(key);
    struct stat info {};
    ASSERT_EQ(::stat(UserFile().c_str(), &info), 0);
    // The mask leaves only the permission bits, dropping the file type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((UserFile() + ".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((config_.Path() / "pagestower").c_str(), &info), 0);
    // The folder needs the execute bit too, because without it the owner could not reach the files
    // inside.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, KeysOpenCreateAndDelete)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Missing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle as it was, here null.
    EXPECT_EQ(key, nullptr);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\App", KEY_ALL_ACCESS, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // Differs from the first path in letter case only, so it must open the same key and not make a
    // second one.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\APP", KEY_ALL_ACCESS, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // A subkey below the open handle; the parent cannot go while it has one.
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, "Child\\Grand", KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
    SetDword(child, "v", 1);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\App\\Child\\Grand", "v"), "4:" + Dword(1));
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\App"), ERROR_ACCESS_DENIED);
    // Deletes a key that still has an open handle. The handle can still be closed, but the write
    // through it below finds no key.
    EXPECT_EQ(RegDeleteKey(key, "Child\\Grand"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(child, "v", REG_BINARY, nullptr, 0), ERROR_FILE_NOT_FOUND); // its key is gone
    RegCloseKey(child);
    EXPECT_EQ(RegDeleteKey(key, "Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, "Child"), ERROR_FILE_NOT_FOUND);

    // Values: delete one, then the tree with everything below.
    SetDword(key, "a", 1);
    // Set as "a" and deleted as "A": names of values ignore case when deleting, too.
    EXPECT_EQ(RegDeleteValue(key, "A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "a"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyEx(key, "X\\Y", KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);
    // RegDeleteKey refused this key while it had a subkey; this call takes X and Y along and
    // leaves the parent, Software, in place.
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\App"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App\\X", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesAndAccessRights)
{
    HKEY key = Create("Software\\App");
    RegCloseKey(key);
    // Opened for reading only, so both the write and the creation of a subkey below must be
    // refused although the file itself could be written.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\App", KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 1;
    EXPECT_EQ(RegSetValueEx(key, "v", REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyEx(key, "Child", KEY_READ, &child, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS); // the roots stay usable
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // A buffer too small gets ERROR_MORE_DATA and the size needed.
    key = Create("Software\\App");
    SetString(key, "s", "twelve chars");
    BYTE small[4];
    DWORD size = sizeof small;
    // The size goes in as 4 and comes out as 13: twelve characters and the terminating null.
    EXPECT_EQ(RegQueryValueEx(key, "s", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    RegCloseKey(key);
}

// Below this path the answers come from a table of content types and not from the root's file, so
// they are there without any setup and cannot be changed.
TEST_F(RegistryTest, ContentTypeExtensionsAreServedReadOnly)
{
    const std::string base = "MIME\\Database\\Content Type\\";
    // One content type and what Query must return for its Extension value.
    struct Row {
        std::string type;
        std::string expected;
    };
    const Row rows[] = {
        {"image/jpeg", std::string("1:.jpg") + '\0'},    // conventional, not mime.types' first "jpeg"
        {"image/gif", std::string("1:.gif") + '\0'},
        {"IMAGE/PNG", std::string("1:.png") + '\0'},     // letter case ignored
        {"image/svg+xml", std::string("1:.svg") + '\0'},
        {"image/x-icon", std::string("1:.ico") + '\0'},
        {"application/x-shockwave-flash", std::string("1:.swf") + '\0'},
        {"video/mp4", std::string("1:.mp4") + '\0'},
        {"application/vnd.oasis.opendocument.text", std::string("1:.odt") + '\0'}, // from /etc/mime.types
        {"image/x-unheard-of", "error 2"},
        {"", "missing"},  // the table's own key exists but has no Extension
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The empty type stands for the table's own key, so the trailing backslash of base is cut
        // off.
        const std::string path = row.type.empty() ? base.substr(0, base.size() - 1) : base + row.type;
        EXPECT_EQ(Query(HKEY_CLASSES_ROOT, path, "Extension"), row.expected);
    }

    HKEY key = nullptr;
    // Asking for full access succeeds here; the refusal comes only when something is written or
    // deleted through the handle.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, base + "image/gif", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Extension", REG_SZ, reinterpret_cast<const BYTE*>(".x"), 3), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "Extension"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, base + "image/new", KEY_WRITE, &created, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, base + "image/gif"), ERROR_ACCESS_DENIED);
    // Neither the reads nor the refused changes may leave a file for this root behind.
    EXPECT_FALSE(std::filesystem::exists(config_.Path() / "pagestower/HKEY_CLASSES_ROOT.reg"));
}

} // namespace
