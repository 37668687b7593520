/*
 * Exercises the key-binding tables through their public functions, with real files on disk. A
 * typical test puts a small default file under a temporary working folder, writes a user file,
 * loads both in that order and checks the effective bindings, the log lines and the bytes left on
 * disk. The tables and the per-user path belong to the whole process, so the fixture empties the
 * tables and deletes the user file around a test. The tests of the common commands and of the
 * shipped defaults read the real default file and need the repository root as working folder.
 */
#include "app/UserKeys.h"

#include "app/Input.h"
#include "core/FileSystem.h"
#include "core/Log.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qorv {
namespace {

// Binary mode keeps line ends as they are, so comparisons are exact to the byte. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary and closes at the end of the statement, so the text is in the file
// before the code under test opens it.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts the occurrences of text in what the log gained since construction.
class LogWatch {
public:
    // Remembers the log as it stands. Create the watch after any set-up whose messages should not
    // be counted.
    LogWatch() { Log::getBuffer(mBefore, false); }
    int count(const std::string& text) const
    {
        std::string now;
        Log::getBuffer(now, false);
        // The old length serves as the offset of the new text, which works as long as the log
        // grows at its end. The minimum is needed because substr throws when its start lies past
        // the end.
        const std::string added = now.substr(std::min(mBefore.size(), now.size()));
        int n = 0;
        // The search moves on by one character, so overlapping matches count as well: "aa" is
        // found twice in "aaa".
        for (size_t at = added.find(text); at != std::string::npos; at = added.find(text, at + 1))
            ++n;
        return n;
    }

private:
    std::string mBefore;
};

// Uses the parser that the files go through, so keys are named as in the JSON: "Control" here,
// while the display text says "Ctrl".
InputCommand binding(const char* modifiers, const char* action)
{
    InputCommand command;
    command.fromJSONString(modifiers, action);
    return command;
}

struct Entry {
    const char* command;
    const char* modifiers;
    const char* action;
    const char* metadata;  // JSON text of the metadata object, or null
};

// Inserts the texts without escaping, so command, modifiers and action must not contain quotes or
// backslashes. Metadata goes in as raw JSON, and null leaves the member out. For a_cmd with
// Control and S the result is {"hotkeys":
// [{"command":"a_cmd","modifiers":"Control","action":"S"}]}.
std::string hotkeyFile(std::initializer_list<Entry> entries)
{
    std::string text = "{\"hotkeys\": [";
    bool first = true;
    for (const Entry& e : entries) {
        if (!first)
            text += ",";
        first = false;
        text += std::string("{\"command\":\"") + e.command + "\",\"modifiers\":\"" + e.modifiers +
                "\",\"action\":\"" + e.action + "\"";
        if (e.metadata)
            text += std::string(",\"metadata\":") + e.metadata;
        text += "}";
    }
    return text + "]}";
}

// The result points into rows and dangles once rows is gone. Callers that pass a temporary
// therefore just compare the result with null and read the copy made in out.
const InputCommandMetadata* findRow(const std::vector<KeybindUIData>& rows, const std::string& id, KeybindUIData* out)
{
    for (const auto& row : rows)
        if (row.id == id) {
            if (out)
                *out = row;
            return &row.metadata;
        }
    return nullptr;
}

// Tables empty at the start of each test; files in a private folder, and the user file
// at its real per-user path (the test harness points the per-user folder at a temporary one).
class UserKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests may run in one process and share the tables, so each starts by emptying
        // them.
        UserKeys::clear();
        // The process id keeps parallel runs apart and the test name keeps apart the tests of one
        // run.
        mFolder = ::testing::TempDir() + "userkeys_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        FileSystem::createFolder(mFolder.c_str());
        // The test runner may run these tests side by side in separate processes that
        // share one per-user folder; give each process its own before the path is fixed.
        static const bool privateFolder = [] {
            // This is the initializer of a static, so it runs once per process. Repeating it for a
            // later test would be pointless, because getUserHotkeysPath keeps its first answer.
            std::string base;
            FileSystem::getUserDirectory(base);
            const std::string mine = base + "/" + std::to_string(getpid());
            // The last argument makes setenv replace a value that is already set; 0 means success.
            return setenv("XDG_DATA_HOME", mine.c_str(), 1) == 0;
        }();
        ASSERT_TRUE(privateFolder);
        // Must follow the change of the environment above, since the first call fixes the path for
        // the rest of the process.
        mUserPath = std::string(UserKeys::getUserHotkeysPath());
        ASSERT_FALSE(mUserPath.empty());
        // std::ofstream creates no folders, so the parent has to exist before a test writes the
        // user file.
        FileSystem::createFolder(FileSystem::getDirectoryOf(mUserPath.c_str()).c_str());
        // A leftover file would be loaded as the user's bindings by a test that expects none.
        FileSystem::deleteFile(mUserPath.c_str());
    }
    void TearDown() override
    {
        UserKeys::clear();
        FileSystem::deleteFolder(mFolder.c_str());
        FileSystem::deleteFile(mUserPath.c_str());
    }

    // Registers commands the way the default file does.
    void loadDefaults(const std::string& json)
    {
        // Kept apart from the user file, so tests can fill both layers with different content.
        const std::string path = mFolder + "/defaults.json";
        writeFile(path, json);
        loadDefaultsFrom(path);
    }

    void loadDefaultsFrom(const std::string& path);

    std::string mFolder;
    std::string mUserPath;
};

// The reader is private; reach it through a working folder that holds the file at the
// relative path loadDefaultHotkeys uses.
void UserKeysTest::loadDefaultsFrom(const std::string& path)
{
    const std::string root = mFolder + "/root";
    FileSystem::createFolder((root + "/data/gui").c_str());
    writeFile(root + "/" + std::string(UserKeys::getDefaultHotkeysPath()), readFile(path));
    char previous[4096];
    // The ASSERT macros return from the function they stand in, so this helper has to return void.
    // A failure here ends the helper but not the test that called it.
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    UserKeys::loadDefaultHotkeys();
    // Going back matters for the tests that follow in the same process: the shipped file is found
    // relative to the repository root.
    ASSERT_EQ(chdir(previous), 0);
}

// Checks both halves of the treatment of common commands: they answer lookups by KeyBind, yet they
// are absent from the rows of the hotkey editor and refuse a user binding.
TEST_F(UserKeysTest, CommonCommandsAreBoundButNeverListed)
{
    UserKeys::loadDefaultHotkeys();  // shipped file from the repository root
    const struct {
        const char* id;
        const char* display;
    } cases[] = {
        {"lmb", "LMB"}, {"rmb", "RMB"}, {"escape", "Escape"}, {"hyphen", "-"}, {"home", "Home"},
        {"copy", "Ctrl+C"}, {"cut", "Ctrl+X"}, {"select_all", "Ctrl+A"}, {"return", "Return"},
        {"insert", "Ins"}, {"forward_delete", "Del"},
    };
    const auto rows = UserKeys::getAllKeybinds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const KeyBind bind(c.id);
        EXPECT_EQ(UserKeys::getDisplay(bind), c.display);
        // The line before reads the cached text, this one formats the binding anew, so a mismatch
        // between the two tables would show.
        EXPECT_EQ(UserKeys::getInputCommand(bind).toString(), c.display);
        EXPECT_EQ(findRow(rows, c.id, nullptr), nullptr);
        // Users cannot rebind them.
        UserKeys::setUserHotkey(bind, binding("Alt", "F9"));
        // setUserHotkey reports nothing when it refuses, so the unchanged text is the evidence.
        EXPECT_EQ(UserKeys::getDisplay(bind), c.display);
    }
    // Nor can they bind a command nobody registered.
    UserKeys::setUserHotkey(KeyBind("no_such_command"), binding("Alt", "F9"));
    EXPECT_FALSE(UserKeys::getInputCommand(KeyBind("no_such_command")).isBound());
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("no_such_command")), "");
}

// The blacklist is independent of the registered commands, so no default file is loaded here.
TEST_F(UserKeysTest, Blacklist)
{
    UserKeys::registerBlacklistHotkeys();
    const struct {
        const char* modifiers;
        const char* action;
        bool blacklisted;
    } cases[] = {
        {"", "Return", true}, {"Shift+Control+Alt+Meta", "Escape", true}, {"Alt", "F2", true},
        {"Meta", "Capslock", true}, {"Control", "PageDown", true}, {"", "Tab", true},
        {"", "X", true}, {"Control", "C", true}, {"Control", "G", true},
        {"Shift+Control", "C", false}, {"Alt", "V", false}, {"", "F3", false},
        {"", "LMB", true}, {"", "RMB", true}, {"Shift", "LMB", false}, {"Control", "S", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserKeys::isBlacklisted(binding(c.modifiers, c.action)), c.blacklisted)
            << c.modifiers << " " << c.action;

    // 12 keys with all 16 modifier sets, 5 keys alone or with Control, 3 buttons.
    int count = 0;
    // Counting over types, modifiers and codes finds surplus entries that the table of cases would
    // miss. The expected sum is 12 * 16 + 5 * 2 + 3 = 192 + 10 + 3 = 205; a true result adds 1.
    for (uint32_t type = 1; type <= 2; ++type)
        for (uint32_t mods = 0; mods < 16; ++mods)
            for (uint32_t code = 1; code < Input::kKeyCount; ++code)
                count += UserKeys::isBlacklisted(InputCommand(type, mods, code));
    EXPECT_EQ(count, 205);
}

// Mixes usable entries with broken ones to show that a bad entry costs nothing but itself. Of the
// nine items, d_cmd has a numeric action, e_cmd has no modifiers, and the string and the array are
// no objects. The other five name four commands, since b_cmd occurs twice, hence four rows.
TEST_F(UserKeysTest, DefaultFileReading)
{
    LogWatch log;
    loadDefaults(R"({"other": 1, "hotkeys": [
        {"command": "a_cmd", "modifiers": "Control", "action": "S", "metadata": {"category": "File", "context": "ctx"}},
        {"command": "b_cmd", "modifiers": "", "action": "F5"},
        {"command": "b_cmd", "modifiers": "Alt", "action": "F6", "metadata": {"category": 3}},
        {"command": "c_cmd", "modifiers": "", "action": "", "metadata": {"category": "View"}},
        {"command": "d_cmd", "modifiers": "", "action": 7},
        {"command": "e_cmd", "action": "E"},
        "text",
        [1, 2],
        {"command": "f_cmd", "modifiers": "Shift", "action": "NotAKey"}
    ]})");
    const auto rows = UserKeys::getAllKeybinds();
    KeybindUIData row;

    ASSERT_NE(findRow(rows, "a_cmd", &row), nullptr);
    EXPECT_EQ(row.display, "Ctrl+S");
    EXPECT_EQ(row.category, "File");
    EXPECT_EQ(row.metadata.context, "ctx");
    EXPECT_TRUE(row.metadata.userEditable);
    EXPECT_FALSE(row.metadata.externalHotkey);

    // The last entry of an id wins; a category that is not a string reads as empty.
    ASSERT_NE(findRow(rows, "b_cmd", &row), nullptr);
    // The second b_cmd entry overwrote F5 under the same hash, and the name table still holds the
    // id once.
    EXPECT_EQ(row.display, "Alt+F6");
    EXPECT_EQ(row.category, "");

    ASSERT_NE(findRow(rows, "c_cmd", &row), nullptr);
    // Empty modifiers and an empty action are valid: the command is registered and listed, just
    // without a binding.
    EXPECT_FALSE(row.command.isBound());
    EXPECT_EQ(row.display, "");

    EXPECT_EQ(findRow(rows, "d_cmd", nullptr), nullptr);
    EXPECT_EQ(findRow(rows, "e_cmd", nullptr), nullptr);

    ASSERT_NE(findRow(rows, "f_cmd", &row), nullptr);
    // An unknown key name does not drop the entry; the command is registered and ends up unbound.
    EXPECT_FALSE(row.command.isBound());
    EXPECT_EQ(rows.size(), 4u);
    // Malformed entries are skipped without a word.
    EXPECT_EQ(log.count("UserKeys"), 0);
}

// Separates a missing user entry from an unbound one. The unbound entry hides Ctrl+S from
// getInputCommand and getDisplay, while the default stays readable underneath.
TEST_F(UserKeysTest, UnboundUserOverride)
{
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    writeFile(mUserPath, hotkeyFile({{"a_cmd", "", "", nullptr}}));
    UserKeys::loadUserHotkeys(mUserPath);
    const KeyBind a("a_cmd");
    EXPECT_EQ(UserKeys::getInputCommand(a).value, 0u);
    EXPECT_EQ(UserKeys::getDisplay(a), "");
    EXPECT_EQ(UserKeys::getDefaultInputCommand(a).toString(), "Ctrl+S");
    EXPECT_TRUE(UserKeys::isDefaultHotkey(a, binding("Control", "S")));

    // Removes the user entry, after which lookups fall through to the default again.
    UserKeys::restoreDefaultHotkey(a);
    EXPECT_EQ(UserKeys::getDisplay(a), "Ctrl+S");
}

// Follows one conflict from the load through the rewritten file to a second start. a_cmd takes
// Ctrl+S through the user file while b_cmd has it by default, so b_cmd loses it.
TEST_F(UserKeysTest, ConflictOnLoadRewritesTheUserFileOnce)
{
    loadDefaults(hotkeyFile({{"a_cmd", "", "F3", nullptr}, {"b_cmd", "Control", "S", nullptr}}));
    writeFile(mUserPath, hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    {
        // The inner block limits this watch to the first load; the second load gets a watch of its
        // own.
        LogWatch log;
        UserKeys::loadUserHotkeys(mUserPath);
        EXPECT_EQ(log.count("User keyBind conflict: a_cmd with b_cmd"), 1);
    }
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Ctrl+S");
    EXPECT_FALSE(UserKeys::getInputCommand(KeyBind("b_cmd")).isBound());
    KeybindUIData row;
    ASSERT_NE(findRow(UserKeys::getAllKeybinds(), "b_cmd", &row), nullptr);
    EXPECT_TRUE(row.metadata.conflict);

    // The rewritten file holds the loser, unbound and marked.
    const std::string written = readFile(mUserPath);
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(written.c_str()), cJSON_Delete);
    ASSERT_TRUE(root);
    const cJSON* hotkeys = cJSON_GetObjectItemCaseSensitive(root.get(), "hotkeys");
    // The file held one entry before. The second is b_cmd, which got a user entry when it lost its
    // binding.
    ASSERT_EQ(cJSON_GetArraySize(hotkeys), 2);
    bool sawB = false;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, hotkeys) {
        // Members in their fixed order.
        ASSERT_STREQ(element->child->string, "command");
        // cJSON keeps members in a linked list in file order, so child and next reveal the order
        // in which they were written.
        EXPECT_STREQ(element->child->next->string, "modifiers");
        EXPECT_STREQ(element->child->next->next->string, "action");
        EXPECT_STREQ(element->child->next->next->next->string, "metadata");
        const cJSON* meta = cJSON_GetObjectItemCaseSensitive(element, "metadata");
        // The member has to be absent and not false, because the reader takes its mere presence as
        // a yes.
        EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(meta, "externalHotkey"), nullptr);
        if (std::string(cJSON_GetObjectItemCaseSensitive(element, "command")->valuestring) == "b_cmd") {
            sawB = true;
            EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(element, "modifiers")->valuestring, "");
            EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(element, "action")->valuestring, "");
            EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(meta, "conflict")));
        } else {
            EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(meta, "conflict")));
        }
    }
    EXPECT_TRUE(sawB);

    // The next start settles nothing and leaves the file alone.
    UserKeys::clear();
    // Empty tables and the same defaults stand in for a new process; what the first run decided
    // can now come from the file alone.
    loadDefaults(hotkeyFile({{"a_cmd", "", "F3", nullptr}, {"b_cmd", "Control", "S", nullptr}}));
    LogWatch log;
    UserKeys::loadUserHotkeys(mUserPath);
    // b_cmd is now unbound by its stored entry, so the Ctrl+S of a_cmd meets no other command and
    // nothing is saved.
    EXPECT_EQ(log.count("conflict"), 0);
    EXPECT_EQ(readFile(mUserPath), written);
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Ctrl+S");
}

// Suppose a_cmd is settled first: it finds b_cmd, which is marked and unbound. When the turn of
// b_cmd comes, its binding is read afresh, is unbound and raises no conflict, hence the single log
// line.
TEST_F(UserKeysTest, LaterEntriesDoNotTakeBackALostBinding)
{
    // a and b both bind Ctrl+S in the user file; whichever is settled first wins and the
    // other stays unbound, instead of both ending up without it.
    loadDefaults(hotkeyFile({{"a_cmd", "", "F3", nullptr}, {"b_cmd", "", "F4", nullptr}}));
    writeFile(mUserPath, hotkeyFile({{"a_cmd", "Control", "S", nullptr}, {"b_cmd", "Control", "S", nullptr}}));
    LogWatch log;
    UserKeys::loadUserHotkeys(mUserPath);
    EXPECT_EQ(log.count("User keyBind conflict"), 1);
    const bool aBound = UserKeys::getInputCommand(KeyBind("a_cmd")).isBound();
    const bool bBound = UserKeys::getInputCommand(KeyBind("b_cmd")).isBound();
    // The winner depends on the walk order of a hash table, so the test demands that one of the
    // two is bound without saying which.
    EXPECT_NE(aBound, bBound);
}

// plugin_gone has no external mark in the file, so the reader does not register its name and
// conflict settling skips it, although b_cmd holds the same Ctrl+S.
TEST_F(UserKeysTest, UnregisteredUserEntryTakesNothingAway)
{
    loadDefaults(hotkeyFile({{"b_cmd", "Control", "S", nullptr}}));
    writeFile(mUserPath, hotkeyFile({{"plugin_gone", "Control", "S", nullptr}}));
    const std::string before = readFile(mUserPath);
    LogWatch log;
    UserKeys::loadUserHotkeys(mUserPath);
    EXPECT_EQ(log.count("conflict"), 0);
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("b_cmd")), "Ctrl+S");
    // No conflict was settled, so nothing was saved and the entry is still in the file.
    EXPECT_EQ(readFile(mUserPath), before);
    // The entry waits for its command: registering it later gives it the binding.
    InputCommandMetadata external;
    external.userEditable = true;
    external.externalHotkey = true;
    UserKeys::setDefaultHotkey(KeyBind("plugin_gone"), InputCommand(), external);
    // The default registered here is unbound, so the text must come from the user entry that was
    // kept under the command's hash.
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("plugin_gone")), "Ctrl+S");
}

TEST_F(UserKeysTest, ConflictContexts)
{
    loadDefaults(R"({"hotkeys": [
        {"command": "global", "modifiers": "", "action": "F7", "metadata": {"context": ""}},
        {"command": "paint", "modifiers": "", "action": "F8", "metadata": {"context": "paint"}},
        {"command": "paint2", "modifiers": "", "action": "F9", "metadata": {"context": "paint"}},
        {"command": "timeline", "modifiers": "", "action": "F10", "metadata": {"context": "timeline"}}
    ]})");
    const struct {
        const char* command;
        const char* key;
        const char* expected;  // conflicting command, or "" for none
    } cases[] = {
        {"paint", "F7", "global"},    // a context meets the global commands
        {"global", "F8", ""},         // the global command does not meet contexts
        {"timeline", "F8", ""},       // different contexts share keys
        {"paint2", "F8", "paint"},    // the same context does meet
        {"paint", "F8", ""},          // a command never conflicts with itself
        {"global", "F11", ""},
        {"global", "", ""},           // unbound never conflicts
        {"unknown", "F7", "global"},  // no metadata: global
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.key);
        // The binding is passed in and not taken from the command, so a key can be tried before it
        // is assigned: paint sits on F8 but is asked about F7.
        const HotkeyConflict conflict = UserKeys::checkHotkeyConflict(KeyBind(c.command), binding("", c.key));
        // The first character of an empty string is zero, which stands for no conflict expected.
        EXPECT_EQ(conflict.found, *c.expected != 0);
        EXPECT_EQ(conflict.id, c.expected);
        // Without a conflict the hash keeps its initial 0.
        EXPECT_EQ(conflict.hash, *c.expected ? hashCommandId(c.expected) : 0u);
    }
    // The effective binding counts: a user override moves the conflict.
    UserKeys::setUserHotkey(KeyBind("global"), binding("", "F12"));
    // The override moved global from F7 to F12, so F7 is free for paint and F12 is taken.
    EXPECT_FALSE(UserKeys::checkHotkeyConflict(KeyBind("paint"), binding("", "F7")).found);
    EXPECT_TRUE(UserKeys::checkHotkeyConflict(KeyBind("paint"), binding("", "F12")).found);
}

// Goes through the ways a file can fail and checks after each that the text on disk survives later
// edits and saves.
TEST_F(UserKeysTest, MalformedUserFilesAreLeftUntouched)
{
    // The first two texts fail in the parser; the rest are valid JSON without a "hotkeys" array at
    // the top level. The cut after 40 characters ends inside the name "modifiers".
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "hotkeys = F5"},
        {"truncated", hotkeyFile({{"a_cmd", "Control", "S", nullptr}}).substr(0, 40)},
        {"array root", "[{\"command\":\"a_cmd\",\"modifiers\":\"\",\"action\":\"F5\"}]"},
        {"no hotkeys member", "{\"hotkey\": []}"},
        {"hotkeys not an array", "{\"hotkeys\": {\"command\":\"a_cmd\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Also forgets the paths recorded as unreadable. Without it the refusal from one case
        // would carry over and hide a failure in the next.
        UserKeys::clear();
        loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
        writeFile(mUserPath, c.text);
        LogWatch log;
        UserKeys::loadUserHotkeys(mUserPath);
        EXPECT_EQ(log.count("not a readable hotkey file"), 1);
        EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Ctrl+S");

        // Neither an edit nor restoring the defaults overwrites the user's file.
        UserKeys::setUserHotkey(KeyBind("a_cmd"), binding("Alt", "F5"));
        // The edit just before is accepted in memory; it is the save that is refused, because
        // loading recorded this path.
        EXPECT_FALSE(UserKeys::saveUserHotkeys(mUserPath));
        UserKeys::restoreDefault();
        // restoreDefault returns nothing, so the content of the file has to show that it wrote
        // nothing.
        EXPECT_EQ(readFile(mUserPath), c.text);
    }
}

// A folder in the file's place, or a file far larger than any binding list, is not
// read into memory: one warning, the defaults stay, and nothing replaces it.
TEST_F(UserKeysTest, FoldersAndHugeFilesAreNotRead)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "huge file");
        UserKeys::clear();
        loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
        FileSystem::deleteFile(mUserPath.c_str());
        // The spaces take 5 MiB, above the limit of 4 MiB, while the JSON behind them would parse.
        // The size alone must therefore cause the refusal.
        const std::string huge = std::string(5 << 20, ' ') + hotkeyFile({{"a_cmd", "Alt", "F5", nullptr}});
        if (folder)
            ASSERT_TRUE(FileSystem::createFolder(mUserPath.c_str()));
        else
            writeFile(mUserPath, huge);
        LogWatch log;
        UserKeys::loadUserHotkeys(mUserPath);
        // Two messages belong together here: the reader logs the cause, and loadUserHotkeys then
        // logs that the bindings are not used.
        EXPECT_EQ(log.count(folder ? "is not a regular file" : "is too large"), 1);
        EXPECT_EQ(log.count("not a readable hotkey file"), 1);
        EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Ctrl+S");
        UserKeys::setUserHotkey(KeyBind("a_cmd"), binding("Shift", "F6"));
        EXPECT_FALSE(UserKeys::saveUserHotkeys(mUserPath));
        // Comparing sizes is enough, since a file rewritten with one binding would be far shorter
        // than 5 MiB.
        if (folder)
            EXPECT_TRUE(FileSystem::folderExists(mUserPath.c_str()));
        else
            EXPECT_EQ(readFile(mUserPath).size(), huge.size());
    }
}

// Feeds every prefix of a valid file to the loader. The tables are not cleared between the rounds,
// so a prefix that slipped a binding in would show in the check of that round or a later one.
TEST_F(UserKeysTest, TruncatedUserFiles)
{
    // externalHotkey is the number 1 on purpose of the format: the reader looks for the member and
    // not for a true value.
    const std::string full = hotkeyFile({{"a_cmd", "Shift+Control", "L", "{\"conflict\": false}"},
                                         {"b_cmd", "", "F4", "{\"conflict\": true, \"externalHotkey\": 1}"}});
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}, {"b_cmd", "", "F3", nullptr}}));
    // Both ends are included. Round 0 writes an empty file, which counts as missing, and the last
    // round writes the whole text.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeFile(mUserPath, full.substr(0, cut));
        UserKeys::loadUserHotkeys(mUserPath);
        // Only the whole text parses; every shorter one leaves the defaults alone.
        const bool whole = cut == full.size();
        EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), whole ? "Shift+Ctrl+L" : "Ctrl+S");
        // In the last round the path is already recorded as unreadable. That blocks saving but not
        // loading, so the bindings arrive. They cause no conflict, so the file is not rewritten
        // either.
        EXPECT_EQ(readFile(mUserPath), full.substr(0, cut));
    }
}

// The first text parses to an empty list, and the other two count as a missing file before the
// parser sees them. None of them gets the path recorded as unreadable, so the save below goes
// through.
TEST_F(UserKeysTest, FilesWithoutBindingsMayBeReplaced)
{
    // Nothing the user wrote can be lost by replacing these.
    for (const char* text : {"{\"hotkeys\": []}", "", " \r\n\t"}) {
        SCOPED_TRACE(text);
        UserKeys::clear();
        loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
        writeFile(mUserPath, text);
        LogWatch log;
        UserKeys::loadUserHotkeys(mUserPath);
        EXPECT_EQ(log.count("UserKeys"), 0);
        UserKeys::setUserHotkey(KeyBind("a_cmd"), binding("Alt", "F5"));
        ASSERT_TRUE(UserKeys::saveUserHotkeys(mUserPath));
        // After emptying the tables, Alt+F5 can come from nowhere but the saved file.
        UserKeys::clear();
        loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
        UserKeys::loadUserHotkeys(mUserPath);
        EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Alt+F5");
    }
}

// A first start without a user file is a normal case: no log line, and the path stays open for
// saving.
TEST_F(UserKeysTest, MissingUserFileIsSilentAndWritable)
{
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    LogWatch log;
    UserKeys::loadUserHotkeys(mUserPath);
    EXPECT_EQ(log.count("UserKeys"), 0);
    UserKeys::setUserHotkey(KeyBind("a_cmd"), binding("Shift+Control", "L"));
    ASSERT_TRUE(UserKeys::saveUserHotkeys(mUserPath));
    // The file uses the parser's names, so it says "Shift+Control" where the display text says
    // "Shift+Ctrl".
    EXPECT_NE(readFile(mUserPath).find("\"Shift+Control\""), std::string::npos);
    // restoreDefault writes an empty list.
    UserKeys::restoreDefault();
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(readFile(mUserPath).c_str()), cJSON_Delete);
    ASSERT_TRUE(root);
    // The entry of a_cmd is gone from the file and not replaced by its default; the next check
    // shows that the default applies again.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(root.get(), "hotkeys")), 0);
    EXPECT_EQ(UserKeys::getDisplay(KeyBind("a_cmd")), "Ctrl+S");
}

// Takes a command registered at run time through its whole life: registered, bound, saved,
// removed, registered again, and finally restored from the file in fresh tables.
TEST_F(UserKeysTest, ExternalCommands)
{
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    InputCommandMetadata external;
    external.userEditable = true;
    external.externalHotkey = true;
    external.name = "Sculpt";
    external.category = "Window/Workspace";
    const KeyBind ws("workspace_Sculpt");
    // Registered without a default binding, so a binding seen later must be the user's.
    UserKeys::setDefaultHotkey(ws, InputCommand(), external);
    UserKeys::setUserHotkey(ws, binding("Alt", "1"));
    // The name comes from the metadata, without a tooltip lookup. External commands have no
    // description, which is why the next check expects an empty one.
    EXPECT_EQ(UserKeys::getName(ws), "Sculpt");
    EXPECT_EQ(UserKeys::getDescription(ws), "");

    // Saved with the external mark, so the next start can list it before it registers.
    ASSERT_TRUE(UserKeys::saveUserHotkeys(mUserPath));
    EXPECT_NE(readFile(mUserPath).find("\"externalHotkey\""), std::string::npos);

    UserKeys::removeExternalHotkey(ws);
    EXPECT_EQ(findRow(UserKeys::getAllKeybinds(), "workspace_Sculpt", nullptr), nullptr);
    // With its metadata erased the command counts as unknown, so the name is empty and not the
    // fallback text.
    EXPECT_EQ(UserKeys::getName(ws), "");
    // The user binding survives and returns with the command.
    UserKeys::setDefaultHotkey(ws, InputCommand(), external);
    KeybindUIData row;
    ASSERT_NE(findRow(UserKeys::getAllKeybinds(), "workspace_Sculpt", &row), nullptr);
    // userHotkeys was left alone by the removal, and the second registration again passed an
    // unbound default.
    EXPECT_EQ(row.display, "Alt+1");

    // Commands of the default file are not external and stay.
    UserKeys::removeExternalHotkey(KeyBind("a_cmd"));
    EXPECT_NE(findRow(UserKeys::getAllKeybinds(), "a_cmd", nullptr), nullptr);

    // A user file entry marked external registers the id by name.
    UserKeys::clear();
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    // The tables were emptied above, so Alt+1 has to come from the user file this test saved
    // earlier.
    UserKeys::loadUserHotkeys(mUserPath);
    UserKeys::setDefaultHotkey(ws, InputCommand(), external);
    EXPECT_EQ(UserKeys::getDisplay(ws), "Alt+1");
}

// A registered command without a tooltip text gets a fallback and a warning, while an unregistered
// one gets an empty name.
TEST_F(UserKeysTest, NamesWithoutTooltipsFallBack)
{
    loadDefaults(hotkeyFile({{"a_cmd", "Control", "S", nullptr}}));
    LogWatch log;
    EXPECT_EQ(UserKeys::getName(KeyBind("a_cmd")), "Name...");
    EXPECT_EQ(UserKeys::getDescription(KeyBind("a_cmd")), "Description...");
    EXPECT_EQ(log.count("missing name tooltip for keybind: a_cmd"), 1);
    // The two lookups log different texts for the same id, so each is counted on its own.
    EXPECT_EQ(log.count("missing description tooltip for keybind: a_cmd"), 1);
    EXPECT_EQ(UserKeys::getName(KeyBind("never_registered")), "");
}

// The shipped default file defines every command the program tests or binds, with
// bindings that neither collide with each other nor with the built-in commands, and
// none that users would be refused.
TEST_F(UserKeysTest, ShippedDefaults)
{
    // This list has to change together with the shipped file: a command missing there fails the
    // row lookup, and an extra one fails the comparison of the sizes.
    static const char* const kCommands[] = {
        "file_export", "file_export_selected", "file_import", "file_new_scene", "file_open_scene",
        "file_open_scene_folder", "file_quit", "file_revert", "file_save_backup", "file_save_scene",
        "file_save_scene_as", "file_save_scene_to_library", "file_save_selected_objects_to_library",
        "edit_hotkeys", "edit_plugins_run_last_plugin", "edit_preferences", "edit_redo", "edit_redo_camera",
        "edit_templates_clear_template_material", "edit_templates_clear_template_scene",
        "edit_templates_set_template_material", "edit_templates_set_template_scene", "edit_undo",
        "edit_undo_camera", "scene_add_backdrop", "scene_add_bake_project", "scene_add_camera",
        "scene_add_directional_light", "scene_add_fog", "scene_add_omni_light", "scene_add_shadow_catcher",
        "scene_add_sky", "scene_add_spot_light", "scene_add_texture_project", "scene_add_turntable",
        "scene_lock_selection", "view_default_vp_mode", "view_deselect", "view_frame_scene",
        "view_frame_selection", "view_maximize_vp", "view_next_vp_mode", "view_prev_vp_mode",
        "view_selection_behavior_highlights", "view_selection_behavior_none", "view_selection_behavior_outline",
        "view_show_all", "view_show_guides", "view_toggle_visibility", "render_all_imgs", "render_all_vids",
        "render_bake_all", "render_mode_enable_hybrid", "render_mode_enable_raytracing", "render_open_when_done",
        "render_options", "render_viewport", "render_vp_to_clipboard", "window_add_workspace",
        "window_color_picker", "window_delete_workspace", "window_history", "window_keyframes",
        "window_layer_settings", "window_layers", "window_library", "window_materials", "window_next_workspace",
        "window_prev_workspace", "window_reset_default_workspace", "window_reset_workspace", "window_scene",
        "window_status_bar", "window_timeline", "window_tool_settings", "window_workspace_bar", "help_about",
        "help_dev_console", "help_dev_performance", "help_dev_reload_shaders", "help_docs",
        "help_python_api_ref", "help_send_feedback", "help_tutorials", "material_apply_to_selection",
        "material_clear_unused", "material_create_new", "material_export", "material_import",
        "texture_add_adjustments_blur", "texture_add_adjustments_curves", "texture_add_adjustments_gradient_map",
        "texture_add_adjustments_hue_saturation", "texture_add_adjustments_invert",
        "texture_add_adjustments_levels", "texture_add_adjustments_recolor", "texture_add_adjustments_sharpen",
        "texture_add_decal_layer", "texture_add_fill_layer", "texture_add_layer_mask", "texture_add_paint_layer",
        "texture_add_procedurals_cellular", "texture_add_procedurals_checkered", "texture_add_procedurals_clouds",
        "texture_add_procedurals_gradient", "texture_add_procedurals_perlin", "texture_add_procedurals_tiles",
        "texture_add_procedurals_turbulence", "texture_add_procedurals_voronoi",
        "texture_add_processors_color_selection", "texture_add_processors_curvature",
        "texture_add_processors_direction", "texture_add_processors_dirt", "texture_add_processors_height",
        "texture_add_processors_occlusion", "texture_add_processors_scratch", "texture_add_processors_thickness",
        "texture_delete_layer_mask", "texture_merge_selected_layers", "texture_next_map", "texture_prev_map",
        "texture_rasterize_layer", "texture_rasterize_layer_with_children", "texture_rasterize_mask",
        "texture_select_all", "texture_select_invert", "texture_select_none", "texture_ungroup",
        "painting_add_carve_group", "painting_symmetry_switch_axis", "painting_symmetry_toggle",
        "decal_show_falloff_planes", "brush_editor_center_on_brush", "brush_editor_dec_brush_cull_angle",
        "brush_editor_dec_brush_hardness", "brush_editor_dec_brush_size", "brush_editor_inc_brush_cull_angle",
        "brush_editor_inc_brush_hardness", "brush_editor_inc_brush_size", "baker_show_offset", "baker_show_skew",
        "baker_toggle_high_vis", "baker_toggle_low_vis", "vpt_baker_paint_inverse", "vpt_focus_aperture",
        "vpt_lc_brightness", "vpt_lc_distance", "vpt_lc_spot_angle", "vpt_transform_pivot",
        "vpt_transform_world_space", "vpt_vector_sharpen_pt", "vpt_vector_smooth_pt", "vpt_vector_toggle_snap",
        "animation_next_frame", "animation_nudge_kf_down", "animation_nudge_kf_up", "animation_prev_frame",
        "animation_set_frame_to_next_kf", "animation_set_frame_to_prev_kf", "animation_tl_shift_left",
        "animation_tl_shift_right", "animation_tl_zoom_in_0", "animation_tl_zoom_in_1", "animation_tl_zoom_out_0",
        "animation_tl_zoom_out_1", "animation_toggle_play",
    };
    // The same ids that registerCommonHotkeys binds. One added there has to be added here too, or
    // its binding is not compared.
    static const char* const kCommon[] = {
        "lmb", "mmb", "rmb", "escape", "hyphen", "equals", "up", "down", "left", "right", "home",
        "cut", "copy", "paste", "duplicate", "group", "select_all", "return", "backspace", "insert", "forward_delete",
    };
    UserKeys::loadDefaultHotkeys();
    const auto rows = UserKeys::getAllKeybinds();
    std::vector<std::string> ids(std::begin(kCommands), std::end(kCommands));
    // Adds toolbar_tool_0 to toolbar_tool_15, the numbered commands left out of the list above.
    for (int i = 0; i < 16; ++i)
        ids.push_back("toolbar_tool_" + std::to_string(i));
    EXPECT_EQ(rows.size(), ids.size());
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        KeybindUIData row;
        ASSERT_NE(findRow(rows, id, &row), nullptr);
        EXPECT_FALSE(row.category.empty());
        // A default may be unbound. Such a command has no key to collide with, so the remaining
        // checks do not apply to it.
        if (!row.command.isBound())
            continue;
        EXPECT_FALSE(UserKeys::isBlacklisted(row.command)) << row.display;
        const HotkeyConflict conflict = UserKeys::checkHotkeyConflict(KeyBind(id.c_str()), row.command);
        EXPECT_FALSE(conflict.found) << row.display << " also on " << conflict.id;
        // The conflict search walks the name table, where the common commands are absent, so their
        // bindings have to be compared one by one.
        for (const char* common : kCommon)
            EXPECT_NE(UserKeys::getInputCommand(KeyBind(common)), row.command) << row.display << " is " << common;
    }
}

}  // namespace
}  // namespace qorv
