/*
 * Checks the path text, path variable and disk functions of FileSystem, mostly with tables whose
 * rows run through one loop, so a failed row does not hide the later ones. Path text cases compare
 * strings, while disk cases work on real files in a scratch folder. The variable table, the
 * project folder and the app folder belong to the whole process. Tests that depend on them
 * therefore set the values they need first, and those that move the project or app folder put it
 * back. Variable values are set again on demand through ensureVariables.
 */
#include "core/FileSystem.h"
#include "core/SafeFileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem_testutil.h"
#include "core/FileType.h"

namespace qorv {
namespace {

using testing::EnvOverride;
using testing::ScratchFolder;
using testing::readFile;
using testing::writeFile;

// The variable table has 4 slots for the life of the process and none is ever freed.
// Tests share the two variables the program registers; only the table test adds more.
void ensureVariables(const char* libraryValue = "/lib", const char* userValue = "/user") {
    // Changing comes first because a second add would use up another slot; the add runs just when
    // the name is not in the table yet. A failed ASSERT leaves this helper only, so the calling
    // test goes on.
    if (!FileSystem::changePathVariable("ZARUDIDEDIZ", libraryValue)) {
        ASSERT_TRUE(FileSystem::addPathVariable("ZARUDIDEDIZ", libraryValue));
    }
    if (!FileSystem::changePathVariable("QORVUSERLIBRARY", userValue)) {
        ASSERT_TRUE(FileSystem::addPathVariable("QORVUSERLIBRARY", userValue));
    }
}

// Takes its text by value: the expansion works in place, and the copy lets callers pass literals
// and compare the result in one expression.
std::string expanded(std::string text) {
    FileSystem::expandPathVariables(text);
    return text;
}

// ---- Path text ----

struct TextCase {
    const char* what;
    // A function pointer lets one table drive several functions of the same shape; what names the
    // function in the failure message.
    std::string (*function)(const char*);
    const char* input;
    const char* expected;
};

TEST(FileSystemPathText, SplitsPathsIntoFolderNameAndExtension) {
    // Folder and name split after the last slash that is not the final character, so "/a/b/" gives
    // "/a/" and "b/", and the two parts join back to the input. The extension starts at the last
    // dot of the whole text, even one in a folder name: "dir.d/file" gives ".d/file". A dot at the
    // very start does not count, so ".bashrc" has none. Null acts like empty text.
    const TextCase cases[] = {
        {"folder", FileSystem::getDirectoryOf, "/a/b/c.txt", "/a/b/"},
        {"folder", FileSystem::getDirectoryOf, "/a/b/", "/a/"},
        {"folder", FileSystem::getDirectoryOf, "c.txt", ""},
        {"folder", FileSystem::getDirectoryOf, "/c", "/"},
        {"folder", FileSystem::getDirectoryOf, "a/b", "a/"},
        {"folder", FileSystem::getDirectoryOf, "", ""},
        {"folder", FileSystem::getDirectoryOf, nullptr, ""},
        {"name", FileSystem::removeDirectory, "/a/b/c.txt", "c.txt"},
        {"name", FileSystem::removeDirectory, "/a/b/", "b/"},
        {"name", FileSystem::removeDirectory, "c.txt", "c.txt"},
        {"name", FileSystem::removeDirectory, "/c", "c"},
        {"name", FileSystem::removeDirectory, "", ""},
        {"name", FileSystem::removeDirectory, nullptr, ""},
        {"extension", FileSystem::getFileExtension, "dir/file.tar.gz", ".gz"},
        {"extension", FileSystem::getFileExtension, "photo.PNG", ".PNG"},
        {"extension", FileSystem::getFileExtension, ".bashrc", ""},
        {"extension", FileSystem::getFileExtension, "a.", "."},
        {"extension", FileSystem::getFileExtension, "dir.d/file", ".d/file"},
        {"extension", FileSystem::getFileExtension, "plain", ""},
        {"extension", FileSystem::getFileExtension, nullptr, ""},
        {"no extension", FileSystem::removeFileExtension, "/a.b/c", "/a"},
        {"no extension", FileSystem::removeFileExtension, "dir/file.tar.gz", "dir/file.tar"},
        {"no extension", FileSystem::removeFileExtension, "plain", "plain"},
        {"no extension", FileSystem::removeFileExtension, nullptr, ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.function(c.input), c.expected) << c.what << " of " << (c.input ? c.input : "(null)");
}

TEST(FileSystemPathText, AbsolutePathForms) {
    // A leading variable counts as absolute, since its value supplies the root. A drive letter
    // needs its colon in second place: "C:x" passes without a slash, while the colon in "x/y:z" is
    // too far in.
    const std::pair<const char*, bool> cases[] = {
        {"/x", true}, {"%ZARUDIDEDIZ%/x", true}, {"C:x", true}, {"c:/x", true},
        {"x", false}, {"", false},  {nullptr, false},         {"x/y:z", false}, {"./x", false},
    };
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(FileSystem::isAbsolutePath(path), absolute) << (path ? path : "(null)");
}

struct JoinCase {
    // The path stands before the base here, as in makeAbsolutePath and makeRelativePath. joinPath
    // takes the base first, so its test swaps the two fields in the call.
    const char* path;
    const char* base;
    const char* expected;
};

TEST(FileSystemPathText, MakeAbsolutePathAgainstAGivenBase) {
    // Each leading "../" removes one folder from the end of the base. For "../../t.png" on
    // "/a/b/c" that drops c, then b, and leaves "/a/t.png". Absolute paths and an empty base
    // return the path unchanged.
    const JoinCase cases[] = {
        {"t.png", "/a/b", "/a/b/t.png"},
        {"t.png", "/a/b//", "/a/b/t.png"},
        {"../../t.png", "/a/b/c", "/a/t.png"},
        {"../t.png", "/a/b/", "/a/t.png"},
        {"../../t.png/..", "/a/b/c", "/a/t.png/.."},  // only leading steps are taken
        {"./t.png", "/a", "/a/./t.png"},
        {"%ZARUDIDEDIZ%/m.png", "/a", "%ZARUDIDEDIZ%/m.png"},
        {"/x/y", "/a", "/x/y"},
        {"C:x", "/a", "C:x"},
        {"t.png", "", "t.png"},
        // Stepping out of a folder at the root lands at the root, never in a relative path.
        {"../t.png", "/a", "/t.png"},
        {"../../../x", "/a/b", "/x"},
        {"t.png", "/", "/t.png"},
        // A relative base runs out at the working folder; steps past it are kept.
        {"../x", "a", "x"},
        {"../../x", "a/b", "x"},
        {"../../../x", "a/b", "../x"},
        // A path already inside the base is not joined again, but only on a whole folder name.
        {"proj/x.png", "proj", "proj/x.png"},
        {"project.png", "proj", "proj/project.png"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(FileSystem::makeAbsolutePath(c.path, c.base), c.expected) << c.path << " on " << c.base;
}

TEST(FileSystemPathText, MakeRelativePathAgainstAGivenBase) {
    // The shared leading folders are dropped, then one "../" is written for each folder left in
    // the base. For "/a/b/c.png" from "/a/d" the shared part is "/a/", d costs one step, and the
    // result is "../b/c.png". With nothing to compare, as for "x.png" or an empty base, the path
    // comes back as it is.
    const JoinCase cases[] = {
        {"/a/b/c.png", "/a/d", "../b/c.png"},
        {"/a/d/x.png", "/a/d", "x.png"},
        {"/a/d/x.png", "/a/d/", "x.png"},
        {"/a/d/e/x.png", "/a/d", "e/x.png"},
        {"/ab/x", "/a", "../ab/x"},  // a shared prefix ends at a whole folder
        {"/x", "/a/b", "../../x"},
        {"a/b/c", "a/d", "../b/c"},
        {"x.png", "/a", "x.png"},
        {"/a/x", "", "/a/x"},
        {"/A/x", "/a", "../A/x"},  // case matters
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(FileSystem::makeRelativePath(c.path, c.base), c.expected) << c.path << " from " << c.base;
}

TEST(FileSystemPathText, RelativeAndAbsoluteFormsRoundTrip) {
    // The last pair is the tricky one: "/p/q.png" and "/p/q/r/s" share the text "/p/q" but only
    // the folder p, so three steps up are needed for q, r and s.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.png", "/a/d"}, {"/x", "/a/b"}, {"/a/d/e/f.png", "/a/d"}, {"/p/q.png", "/p/q/r/s"},
    };
    for (const auto& [path, base] : cases) {
        const std::string relative = FileSystem::makeRelativePath(path, base);
        EXPECT_EQ(FileSystem::makeAbsolutePath(relative.c_str(), base), path) << relative << " on " << base;
    }
}

TEST(FileSystemPathText, ProjectFolderIsTheDefaultBase) {
    // The project folder outlives this test, so the old value is kept and set again on the last
    // line.
    const std::string before = FileSystem::getProjectDirectory();
    EXPECT_FALSE(FileSystem::setProjectDirectory(nullptr));
    // Empty text is accepted, unlike null, and means there is no base: both one-argument forms
    // then return their path unchanged.
    ASSERT_TRUE(FileSystem::setProjectDirectory(""));
    EXPECT_EQ(FileSystem::makeAbsolutePath("t.png"), "t.png");
    EXPECT_EQ(FileSystem::makeRelativePath("/p/t.png"), "/p/t.png");
    {
        // The scope sets the folder and puts the former one back when it ends, so scopes nest like
        // a stack: "/r" gives way to "/p/q", and that to the empty text set above.
        FileSystem::ProjDirectoryScope scope("/p/q");
        EXPECT_EQ(FileSystem::getProjectDirectory(), "/p/q");
        EXPECT_EQ(FileSystem::makeAbsolutePath("../t.png"), "/p/t.png");
        EXPECT_EQ(FileSystem::makeRelativePath("/p/t.png"), "../t.png");
        {
            FileSystem::ProjDirectoryScope inner("/r");
            EXPECT_EQ(FileSystem::makeAbsolutePath("t.png"), "/r/t.png");
        }
        EXPECT_EQ(FileSystem::getProjectDirectory(), "/p/q");
    }
    EXPECT_EQ(FileSystem::getProjectDirectory(), "");
    FileSystem::setProjectDirectory(before.c_str());
}

TEST(FileSystemPathText, PathTextIsNeverExpanded) {
    // The variables must have values here, or text left alone would prove nothing: an expansion
    // would turn the first path into "/lib/m.png".
    ensureVariables();
    EXPECT_EQ(FileSystem::makeAbsolutePath("%ZARUDIDEDIZ%/m.png", "/a"), "%ZARUDIDEDIZ%/m.png");
    EXPECT_EQ(FileSystem::getDirectoryOf("%ZARUDIDEDIZ%/m.png"), "%ZARUDIDEDIZ%/");
    EXPECT_EQ(FileSystem::joinPath("/t", "%ZARUDIDEDIZ%/m.png"), "/t/%ZARUDIDEDIZ%/m.png");
}

TEST(FileSystemPathText, FixSlashesAndSanitize) {
    // The char version writes into the caller's buffer, so it needs an array and not a literal.
    // One character replaces another, so the length stays the same.
    char text[] = "a\\b\\c/d";
    FileSystem::fixSlashes(text);
    EXPECT_STREQ(text, "a/b/c/d");
    std::string s = "\\\\server\\x";
    FileSystem::fixSlashes(s);
    EXPECT_EQ(s, "//server/x");
    // The cast picks the char* version; this step passes by simply returning from a null pointer.
    FileSystem::fixSlashes(static_cast<char*>(nullptr));

    // Characters are replaced one for one, so the nine reserved ones give nine underscores and
    // runs are not merged. Control characters such as tab and newline are replaced too, while
    // bytes from 0x7F up pass, which keeps UTF-8 sequences whole.
    const std::pair<const char*, const char*> cases[] = {
        {"a:b*c", "a_b_c"},
        {"<>:\"/\\|?*", "_________"},
        {"tab\there\n", "tab_here_"},
        {"caf\xC3\xA9 \x7F.png", "caf\xC3\xA9 \x7F.png"},  // UTF-8 and DEL pass
        {"", ""},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(FileSystem::sanitize(input, '_'), output) << input;
    EXPECT_EQ(FileSystem::sanitize(nullptr, '_'), "");
}

TEST(FileSystemTest, SafeFileNamesStayInTheirFolder)
{
    // In "../../etc/passwd" each pair of dots and each slash becomes one underscore, which makes
    // four before etc. Dots and spaces at the ends are trimmed, so " . " has nothing left and
    // takes the fallback, as empty input does.
    const std::pair<std::string, const char*> cases[] = {
        {"Sky", "Sky"},
        {"Evening Sky 2", "Evening Sky 2"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"C:name", "C_name"},
        {"..", "_"},
        {".hidden", "hidden"},
        {"tab\there\n", "tab_here_"},
        {"", "Fallback"},
        {" . ", "Fallback"},
        {"dots...", "dots_"},
        {std::string(300, 'x'), nullptr},
    };
    for (const auto& [input, output] : cases) {
        const std::string safe = safeFileName(input, "Fallback");
        // A null expectation marks the row of 300 letters, whose result is cut to 200.
        if (output)
            EXPECT_EQ(safe, output) << input;
        else
            EXPECT_EQ(safe, std::string(200, 'x'));
    }
}

TEST(FileSystemPathText, JoinPathAddsOneSlash) {
    // A slash is added only where the base is not empty and does not end in one; an empty base
    // must not turn "b" into "/b".
    const JoinCase cases[] = {
        {"b", "a", "a/b"}, {"b", "a/", "a/b"}, {"b", "", "b"}, {"c/d", "/a", "/a/c/d"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(FileSystem::joinPath(c.base, c.path), c.expected);
}

TEST(FileSystemPathText, RandomNamesAreVersion4UUIDs) {
    const std::string a = FileSystem::generateRandomName();
    const std::string b = FileSystem::generateRandomName();
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        // The length is asserted before the fixed positions below are read, because a shorter name
        // would be indexed past its end.
        ASSERT_EQ(name.size(), 36u) << name;
        for (size_t i = 0; i < name.size(); ++i) {
            // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12. The other
            // places hold hex digits, with letters in upper case.
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(name[i], '-') << name;
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[i])) || (name[i] >= 'A' && name[i] <= 'F'))
                    << name;
        }
        EXPECT_EQ(name[14], '4') << name;
        // The two top bits of this digit are the variant and must be 10 in binary, which leaves 8,
        // 9, A and B.
        EXPECT_NE(std::string("89AB").find(name[19]), std::string::npos) << name;
    }
}

// ---- Path variables ----

TEST(FileSystemPathVariables, TableExpandsInSlotOrder) {
    ensureVariables("/lib", "/user");
    EXPECT_EQ(expanded("%ZARUDIDEDIZ%/m.png"), "/lib/m.png");
    // The value goes in exactly where the variable stood, and the slash before it stays; hence the
    // double slash.
    EXPECT_EQ(expanded("x/%ZARUDIDEDIZ%/m.png"), "x//lib/m.png");
    // One expansion replaces the first use of each variable, so a second use of the same name
    // stays as text. Two different variables in one text are both replaced, as the next check
    // shows.
    EXPECT_EQ(expanded("%ZARUDIDEDIZ%/%ZARUDIDEDIZ%"), "/lib/%ZARUDIDEDIZ%");
    EXPECT_EQ(expanded("%QORVUSERLIBRARY%/a and %ZARUDIDEDIZ%/b"), "/user/a and /lib/b");
    // Names are matched by case, and an unknown name is left in the text without an error.
    EXPECT_EQ(expanded("%zarudidediz%/m.png"), "%zarudidediz%/m.png");
    EXPECT_EQ(expanded("%UNKNOWN%/m.png"), "%UNKNOWN%/m.png");

    EXPECT_TRUE(FileSystem::changePathVariable("ZARUDIDEDIZ", "/moved"));
    EXPECT_EQ(expanded("%ZARUDIDEDIZ%/m.png"), "/moved/m.png");
    EXPECT_FALSE(FileSystem::changePathVariable("NOTTHERE", "/x"));
    // The table holds bare names: the percent signs belong to the text being expanded, not to the
    // name.
    EXPECT_FALSE(FileSystem::changePathVariable("%ZARUDIDEDIZ%", "/x"));

    // A value may name a later variable, which then expands it.
    ASSERT_TRUE(FileSystem::addPathVariable("OUTER", "%INNER%/outer"));
    ASSERT_TRUE(FileSystem::addPathVariable("INNER", "/inner"));
    // OUTER has the earlier slot, so its turn yields "%INNER%/outer/x" and the turn of INNER then
    // makes "/inner/outer/x". The order of the two adds above matters for this.
    EXPECT_EQ(expanded("%OUTER%/x"), "/inner/outer/x");

    // All 4 slots are taken now: a fifth variable is refused and changes nothing.
    EXPECT_FALSE(FileSystem::addPathVariable("FIFTH", "/fifth"));
    EXPECT_EQ(expanded("%FIFTH%/x"), "%FIFTH%/x");
    EXPECT_FALSE(FileSystem::changePathVariable("FIFTH", "/fifth"));
    EXPECT_FALSE(FileSystem::addPathVariable(nullptr, "/x"));
    // Undoes the "/moved" value set above.
    ensureVariables();
}

TEST(FileSystemPathVariables, LiteralScopeStopsExpansionOnItsThreadOnly) {
    ensureVariables("/lib");
    {
        FileSystem::LiteralPathScope literal;
        EXPECT_EQ(expanded("%ZARUDIDEDIZ%/m.png"), "%ZARUDIDEDIZ%/m.png");
        {
            // This scope ends at once, while the outer one is still alive. Its end must not switch
            // expansion back on, which the check after the block proves.
            FileSystem::LiteralPathScope nested;
        }
        EXPECT_EQ(expanded("%ZARUDIDEDIZ%/m.png"), "%ZARUDIDEDIZ%/m.png");
        std::string other;
        // The thread runs while this one is still in literal mode, so an expanded result shows
        // that the mode is kept per thread. Joining before the comparison makes reading the shared
        // string well ordered.
        std::thread([&] { other = expanded("%ZARUDIDEDIZ%/m.png"); }).join();
        EXPECT_EQ(other, "/lib/m.png");
    }
    EXPECT_EQ(expanded("%ZARUDIDEDIZ%/m.png"), "/lib/m.png");
}

// ---- Disk ----

class FileSystemDisk : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    void SetUp() override { ASSERT_FALSE(mDir.path().empty()); }
    // Returns a temporary string, so at(...).c_str() holds only until the end of the full
    // expression. Callers that need the pointer longer keep the string in a variable.
    std::string at(const std::string& name) const { return mDir / name; }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // folder.
    ScratchFolder mDir;
};

TEST_F(FileSystemDisk, QueriesTellFilesFromFolders) {
    writeFile(at("f.bin"), "12345");
    ASSERT_TRUE(FileSystem::createFolder(at("d").c_str()));
    symlink(at("f.bin").c_str(), at("link").c_str());

    // A link answers for its target, here a file of 5 bytes. A folder has size 0, which keeps it
    // apart from the -1 for a missing path.
    struct Case {
        const char* name;
        bool file;
        bool folder;
        int64_t size;
    } cases[] = {
        {"f.bin", true, false, 5}, {"d", false, true, 0}, {"link", true, false, 5}, {"missing", false, false, -1},
    };
    for (const Case& c : cases) {
        const std::string path = at(c.name);
        EXPECT_EQ(FileSystem::fileExists(path.c_str()), c.file) << c.name;
        EXPECT_EQ(FileSystem::folderExists(path.c_str()), c.folder) << c.name;
        EXPECT_EQ(FileSystem::fileSize(path.c_str()), c.size) << c.name;
    }
    EXPECT_FALSE(FileSystem::fileExists(nullptr));
    EXPECT_FALSE(FileSystem::folderExists(nullptr));
    EXPECT_EQ(FileSystem::fileSize(nullptr), -1);
}

TEST_F(FileSystemDisk, ReadUserFileReadsOnlyRegularFilesUpToTheCap) {
    writeFile(at("prefs.txt"), "a 1\n");
    writeFile(at("empty.txt"), "");
    writeFile(at("big.txt"), std::string(5000, 'x'));
    ASSERT_TRUE(FileSystem::createFolder(at("folder.txt").c_str()));
    // Opening a pipe to read normally blocks until a writer comes, and none does here. The call
    // has to see that it is no regular file without waiting on it.
    ASSERT_EQ(mkfifo(at("pipe.txt").c_str(), 0600), 0);
    symlink(at("prefs.txt").c_str(), at("link.txt").c_str());
    using S = FileSystem::ReadStatus;
    // The cap passed below is 4096, so the 5000 bytes of big.txt are refused as a whole and not
    // cut. A path that goes through a file, as "prefs.txt/x", counts as missing.
    struct Case {
        const char* name;
        S status;
        const char* content;
    } cases[] = {
        {"prefs.txt", S::Read, "a 1\n"}, {"empty.txt", S::Read, ""},       {"link.txt", S::Read, "a 1\n"},
        {"big.txt", S::TooLarge, ""},    {"folder.txt", S::NotAFile, ""}, {"pipe.txt", S::NotAFile, ""},
        {"missing.txt", S::Missing, ""}, {"prefs.txt/x", S::Missing, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that the output is cleared on failure as well, not just overwritten
        // by a successful read.
        std::string out = "stale";
        EXPECT_EQ(FileSystem::readUserFile(at(c.name).c_str(), out, 4096), c.status) << c.name;
        EXPECT_EQ(out, c.content) << c.name;
    }
    std::string out;
    EXPECT_EQ(FileSystem::readUserFile(nullptr, out, 10), S::Missing);
    EXPECT_STREQ(FileSystem::describe(S::TooLarge), "too large");
    if (geteuid() != 0) {  // permissions do not stop root
        // A file that exists but may not be opened must be told apart from a missing one.
        chmod(at("prefs.txt").c_str(), 0);
        EXPECT_EQ(FileSystem::readUserFile(at("prefs.txt").c_str(), out, 4096), S::Unreadable);
    }
}

TEST_F(FileSystemDisk, ModificationTimeInMilliseconds) {
    writeFile(at("f"), "x");
    // The first entry is the access time and the second the modification time; they differ, so
    // reading the wrong one would show. The 123987654 nanoseconds are cut to 123 milliseconds, not
    // rounded to 124.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123987654}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("f").c_str(), times, 0), 0);
    EXPECT_EQ(FileSystem::fileModificationTime(at("f").c_str()), 1700000000123);
    EXPECT_EQ(FileSystem::fileModificationTime(at("missing").c_str()), -1);
}

TEST_F(FileSystemDisk, CreateFolderMakesParentsAndReportsWhatWasThere) {
    // The double and the closing slash must not count as folders with empty names. The flag starts
    // as true, so the false expected below has to be written by the call.
    const std::string deep = at("a/b//c/");
    bool existed = true;
    EXPECT_TRUE(FileSystem::createFolder(deep.c_str(), &existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(FileSystem::folderExists(at("a/b/c").c_str()));
    EXPECT_TRUE(FileSystem::createFolder(deep.c_str(), &existed));
    EXPECT_TRUE(existed);
    EXPECT_TRUE(FileSystem::createFolder(at("a").c_str()));

    writeFile(at("file"), "x");
    EXPECT_FALSE(FileSystem::createFolder(at("file").c_str(), &existed));
    // The flag was true from the call before, so a refusal also writes it: a file of that name
    // does not count as an existing folder.
    EXPECT_FALSE(existed);
    EXPECT_FALSE(FileSystem::createFolder(at("file/sub").c_str()));
    EXPECT_FALSE(FileSystem::createFolder(nullptr, &existed));
    EXPECT_FALSE(FileSystem::createFolder(""));
}

TEST_F(FileSystemDisk, DiskOperationsExpandVariables) {
    ensureVariables(mDir.path().c_str());
    EXPECT_TRUE(FileSystem::createFolder("%ZARUDIDEDIZ%/lib/x"));
    EXPECT_TRUE(FileSystem::folderExists(at("lib/x").c_str()));
    // The helper gets the real path, so the checks through the variable must reach the very same
    // file.
    writeFile(at("lib/x/m.png"), "png");
    EXPECT_TRUE(FileSystem::fileExists("%ZARUDIDEDIZ%/lib/x/m.png"));
    EXPECT_EQ(FileSystem::fileSize("%ZARUDIDEDIZ%/lib/x/m.png"), 3);
    EXPECT_TRUE(FileSystem::copyFile("%ZARUDIDEDIZ%/lib/x/m.png", "%ZARUDIDEDIZ%/copy.png"));
    EXPECT_EQ(readFile(at("copy.png")), "png");
    EXPECT_TRUE(FileSystem::deleteFolder("%ZARUDIDEDIZ%/lib"));
    EXPECT_FALSE(FileSystem::folderExists(at("lib").c_str()));
}

TEST_F(FileSystemDisk, LiteralScopeKeepsNamesFromFilesAsWritten) {
    ensureVariables("/definitely-not-here");
    const std::string target = FileSystem::joinPath(mDir.path().c_str(), "%ZARUDIDEDIZ%/inner");
    // Here the percent signs are part of a folder name, and expansion would turn them into another
    // folder. The scope lasts to the end of the test so that creating and checking both read the
    // name as written.
    FileSystem::LiteralPathScope literal;
    ASSERT_TRUE(FileSystem::createFolder(target.c_str()));
    EXPECT_TRUE(FileSystem::folderExists(at("%ZARUDIDEDIZ%/inner").c_str()));
}

TEST_F(FileSystemDisk, DeleteRemovesFilesAndWholeFolders) {
    ASSERT_TRUE(FileSystem::createFolder(at("d/e").c_str()));
    writeFile(at("d/e/f"), "x");
    ASSERT_TRUE(FileSystem::createFolder(at("keep").c_str()));
    writeFile(at("keep/k"), "k");
    // Deleting d recursively meets this link to a folder outside d; following it would empty keep.
    symlink(at("keep").c_str(), at("d/link").c_str());
    writeFile(at("f"), "x");

    EXPECT_TRUE(FileSystem::deleteFile(at("f").c_str()));
    EXPECT_FALSE(FileSystem::fileExists(at("f").c_str()));
    // Deleting what is no longer there is reported as a failure, for files here and for folders
    // below.
    EXPECT_FALSE(FileSystem::deleteFile(at("f").c_str()));
    EXPECT_TRUE(FileSystem::deleteFolder(at("d").c_str()));
    EXPECT_FALSE(FileSystem::folderExists(at("d").c_str()));
    // A link inside is removed, not followed.
    EXPECT_EQ(readFile(at("keep/k")), "k");
    EXPECT_FALSE(FileSystem::deleteFolder(at("d").c_str()));
    EXPECT_FALSE(FileSystem::deleteFile(nullptr));
}

TEST_F(FileSystemDisk, CopyAndMoveNeverReplaceTheDestination) {
    writeFile(at("src"), "source");
    writeFile(at("dst"), "precious");
    ASSERT_TRUE(FileSystem::createFolder(at("tree/sub").c_str()));
    writeFile(at("tree/sub/leaf"), "leaf");

    // The rows depend on their order: the last one moves the file "copy" that an earlier row
    // creates. Copying tree into tree/sub/again is refused because the copy would keep finding its
    // own output.
    struct Case {
        const char* what;
        // Both operations have this shape, and despite its name copyFile also takes a whole
        // folder.
        bool (*operation)(const char*, const char*);
        const char* from;
        const char* to;
        bool result;
    } cases[] = {
        {"copy over a file", FileSystem::copyFile, "src", "dst", false},
        {"move over a file", FileSystem::moveFile, "src", "dst", false},
        {"copy a missing file", FileSystem::copyFile, "missing", "new", false},
        {"move a missing file", FileSystem::moveFile, "missing", "new", false},
        {"copy into a missing folder", FileSystem::copyFile, "src", "nofolder/x", false},
        {"copy a folder into itself", FileSystem::copyFile, "tree", "tree/sub/again", false},
        {"copy a file", FileSystem::copyFile, "src", "copy", true},
        {"copy a folder", FileSystem::copyFile, "tree", "tree2", true},
        {"move a file", FileSystem::moveFile, "copy", "moved", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.operation(at(c.from).c_str(), at(c.to).c_str()), c.result) << c.what;

    // A refused move must leave the source in place as well as the destination, or the data would
    // be lost.
    EXPECT_EQ(readFile(at("dst")), "precious");
    EXPECT_EQ(readFile(at("src")), "source");
    EXPECT_FALSE(FileSystem::fileExists(at("new").c_str()));
    EXPECT_FALSE(FileSystem::folderExists(at("tree/sub/again").c_str()));
    EXPECT_EQ(readFile(at("tree2/sub/leaf")), "leaf");
    EXPECT_FALSE(FileSystem::fileExists(at("copy").c_str()));
    EXPECT_EQ(readFile(at("moved")), "source");
    EXPECT_FALSE(FileSystem::copyFile(nullptr, at("x").c_str()));
    EXPECT_FALSE(FileSystem::moveFile(at("src").c_str(), nullptr));
}

TEST_F(FileSystemDisk, ListDirectoryFiltersSortsAndKeepsTheFolderText) {
    for (const char* name : {"b.png", "a.PNG", "c.txt", ".DS_Store", "noext", "Z.jpeg"})
        writeFile(at(name), "x");
    ASSERT_TRUE(FileSystem::createFolder(at("sub.d").c_str()));

    const std::string folder = mDir.path();
    // Names are sorted by byte value, so "Z.jpeg" comes before "a.PNG". Types match without regard
    // to case, the dot file is left out even under ANY, and a folder is listed there like a file.
    struct Case {
        const char* what;
        // One row ends in a slash, yet the results still carry a single slash between folder and
        // name.
        std::string folderText;
        const FileType::TypeList* types;
        std::vector<std::string> names;
    } cases[] = {
        {"everything", folder, &FileType::ANY, {"Z.jpeg", "a.PNG", "b.png", "c.txt", "noext", "sub.d"}},
        {"images", folder + "/", &FileType::IMAGE_ALL, {"Z.jpeg", "a.PNG", "b.png"}},
        {"models", folder, &FileType::MODEL_ALL, {}},
    };
    for (const Case& c : cases) {
        // Results are added behind what the vector already holds, and sorting must leave the old
        // entry in front. No match, as for the models, is still success.
        std::vector<std::string> out = {"kept"};
        ASSERT_TRUE(FileSystem::listDirectory(out, c.folderText.c_str(), *c.types)) << c.what;
        std::vector<std::string> expected = {"kept"};
        for (const std::string& name : c.names)
            expected.push_back(folder + "/" + name);
        EXPECT_EQ(out, expected) << c.what;
    }

    std::vector<std::string> out;
    EXPECT_FALSE(FileSystem::listDirectory(out, at("missing").c_str(), FileType::ANY));
    EXPECT_FALSE(FileSystem::listDirectory(out, at("c.txt").c_str(), FileType::ANY));
    EXPECT_FALSE(FileSystem::listDirectory(out, nullptr, FileType::ANY));
    EXPECT_TRUE(out.empty());
}

TEST_F(FileSystemDisk, ListDirectoryThroughAVariableKeepsTheVariable) {
    ensureVariables(mDir.path().c_str());
    writeFile(at("a.png"), "x");
    std::vector<std::string> out;
    ASSERT_TRUE(FileSystem::listDirectory(out, "%ZARUDIDEDIZ%", FileType::IMAGE_ALL));
    // The folder text is kept as the caller wrote it, so a stored result follows the variable when
    // its value changes.
    EXPECT_EQ(out, std::vector<std::string>{"%ZARUDIDEDIZ%/a.png"});
}

TEST_F(FileSystemDisk, GrantPermissionsAddsBitsAndRefusesLinks) {
    // Bits are added and none removed: the group flag adds 066 and the owner flag 0600. From 0704
    // with both, the owner keeps 7 and the others become 6 and 6, hence 0766.
    struct Case {
        mode_t before;
        bool groupAndOthers;
        bool owner;
        mode_t after;
    } cases[] = {
        {0600, true, false, 0666}, {0000, false, true, 0600}, {0704, true, true, 0766}, {0644, false, false, 0644},
    };
    const std::string file = at("f");
    writeFile(file, "x");
    for (const Case& c : cases) {
        // An explicit chmod fixes the starting mode, whatever mask the process has for new files.
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        EXPECT_TRUE(FileSystem::grantPermissions(file.c_str(), c.groupAndOthers, c.owner));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
    }

    // Back to 0600, so that a change made through the link would show up as 0666 on the target.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    symlink(file.c_str(), at("link").c_str());
    EXPECT_FALSE(FileSystem::grantPermissions(at("link").c_str(), true, true));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(FileSystem::grantPermissions(at("missing").c_str(), true, true));
}

TEST_F(FileSystemDisk, NormalizePathIsCanonicalAndRelativeToTheAppFolder) {
    char saved[PATH_MAX];
    // The app folder can be replaced but not cleared by these tests, so they finish by setting it
    // to the working folder, which is also what serves when none is set.
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_TRUE(FileSystem::createFolder(at("w/sub").c_str()));
    writeFile(at("w/f.txt"), "x");
    writeFile(at("outside.txt"), "x");
    symlink(at("w/f.txt").c_str(), at("w/sub/link").c_str());
    ASSERT_TRUE(FileSystem::setAppDirectory(at("w").c_str()));

    // Links and dot steps are resolved, then the result is written relative to w: "./sub/link"
    // leads to f.txt. A path that does not exist cannot be resolved and comes back exactly as
    // given.
    const std::pair<std::string, std::string> cases[] = {
        {"sub/../f.txt", "f.txt"},
        {"./sub/link", "f.txt"},
        {at("w/f.txt"), "f.txt"},
        {"../outside.txt", "../outside.txt"},
        {"sub/../missing.txt", "sub/../missing.txt"},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(FileSystem::normalizePath(input.c_str()), output) << input;
    EXPECT_EQ(FileSystem::normalizePath(nullptr), "");
    ASSERT_TRUE(FileSystem::setAppDirectory(saved));
}

// ---- Folders of the program ----

// The working folder serves until a folder is set; a set folder takes the relative
// paths of the disk operations and streams, and the working folder stays the user's.
TEST(FileSystemFolders, AppDirectoryTakesRelativePathsAndLeavesTheWorkingFolder) {
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    // This holds whether no folder was ever set or an earlier test set the working folder at its
    // end.
    EXPECT_STREQ(FileSystem::getAppDirectory(), saved);

    ScratchFolder dir;
    ASSERT_TRUE(FileSystem::setAppDirectory(dir.path().c_str()));
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
    EXPECT_STREQ(now, saved);
    // The app folder is stored in resolved form, while the scratch path may pass through links, so
    // the two are compared after resolving.
    const std::string folder = std::filesystem::canonical(dir.path()).generic_string();
    EXPECT_EQ(FileSystem::getAppDirectory(), folder);
    EXPECT_EQ(FileSystem::diskPath("data/a.txt"), folder + "/data/a.txt");
    EXPECT_EQ(FileSystem::diskPath("/x/a.txt"), "/x/a.txt");

    ASSERT_TRUE(FileSystem::createFolder("data"));
    {
        // The block closes the stream before the file is measured and read below; otherwise bytes
        // could still sit in its buffer.
        FileStream out("data/a.txt", FileStream::Write);
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(out.write("abc", 3), 3);
    }
    {
        AtomicFileStream out("data/b.txt");
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(out.write("de", 2), 2);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/data/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/data/b.txt"));
    // The same relative name must not have reached the working folder, which would mean a stream
    // had skipped the app folder.
    EXPECT_FALSE(std::filesystem::exists(std::string(saved) + "/data/b.txt"));
    EXPECT_TRUE(FileSystem::fileExists("data/a.txt"));
    EXPECT_TRUE(FileSystem::folderExists("data"));
    EXPECT_EQ(FileSystem::fileSize("data/b.txt"), 2);
    std::string text;
    EXPECT_EQ(FileSystem::readUserFile("data/a.txt", text, 100), FileSystem::ReadStatus::Read);
    EXPECT_EQ(text, "abc");
    FileStream in("data/a.txt", FileStream::Read);
    EXPECT_EQ(in.length(), 3);

    EXPECT_FALSE(FileSystem::setAppDirectory(nullptr));
    EXPECT_FALSE(FileSystem::setAppDirectory((dir / "missing").c_str()));
    // This path exists, since it is found under the app folder, but it is a file and is therefore
    // refused.
    EXPECT_FALSE(FileSystem::setAppDirectory("data/a.txt"));
    EXPECT_EQ(FileSystem::getAppDirectory(), folder) << "a refused folder changes nothing";
    ASSERT_TRUE(FileSystem::setAppDirectory(saved));
}

TEST(FileSystemFolders, AppDirectoryTooLongForTheBufferIsRefused) {
    ScratchFolder dir;
    std::string deep = dir.path();
    // Each pass adds 37 characters, a slash and a name of 36, so the path ends between 600 and 636
    // long while no single name nears the usual limit of 255.
    while (deep.size() < 600)
        deep += "/abcdefghijklmnopqrstuvwxyz0123456789";
    ASSERT_TRUE(FileSystem::createFolder(deep.c_str()));
    const std::string before = FileSystem::getAppDirectory();
    EXPECT_FALSE(FileSystem::setAppDirectory(deep.c_str()));
    EXPECT_EQ(FileSystem::getAppDirectory(), before);

    // With none set, a working folder too deep for the buffer is "." (the same folder,
    // relative). A fresh process: a folder set by another test would answer instead.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process changes its own working folder, and the parent keeps its own. Exit code 2
    // means the folder could not be entered, 1 a wrong answer and 0 the expected ".".
    EXPECT_EXIT(
        {
            if (chdir(deep.c_str()) != 0)
                std::_Exit(2);
            std::_Exit(std::strcmp(FileSystem::getAppDirectory(), ".") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileSystemFolders, ExecutableDirectoryHoldsTheRunningProgram) {
    std::string dir;
    ASSERT_TRUE(FileSystem::getExecutableDirectory(dir));
    EXPECT_TRUE(FileSystem::isAbsolutePath(dir.c_str()));
    EXPECT_TRUE(FileSystem::folderExists(dir.c_str()));
    // Unlike getDirectoryOf, this leaves off the closing slash.
    EXPECT_NE(dir.back(), '/');
}

TEST(FileSystemFolders, UserFolderFollowsTheDataHome) {
    ScratchFolder home;
    // HOME points to the scratch folder, so the expected paths do not depend on the account that
    // runs the test.
    EnvOverride homeVar("HOME", home.path().c_str());
    // The data home is used only when it is absolute. Unset, empty and relative values all fall
    // back to .local/share under HOME, and a null subfolder gives the bare data home.
    struct Case {
        const char* dataHome;
        const char* subFolder;
        std::string expected;
    } cases[] = {
        {"/data/home", FileSystem::AppDirectoryName, "/data/home/Quorvane Lantrix 5"},
        {"/data/home", nullptr, "/data/home"},
        {nullptr, FileSystem::AppDirectoryName, home.path() + "/.local/share/Quorvane Lantrix 5"},
        {"", "x", home.path() + "/.local/share/x"},
        {"relative/not/allowed", "x", home.path() + "/.local/share/x"},
    };
    for (const Case& c : cases) {
        EnvOverride dataHome("XDG_DATA_HOME", c.dataHome);
        // The old text shows that the result replaces the string and is not added to it.
        std::string user = "old";
        std::string data = "old";
        EXPECT_TRUE(FileSystem::getUserDirectory(user, c.subFolder));
        EXPECT_TRUE(FileSystem::getAppDataDirectory(data, c.subFolder));
        EXPECT_EQ(user, c.expected) << (c.dataHome ? c.dataHome : "(unset)");
        EXPECT_EQ(data, c.expected);
    }
}

TEST(FileSystemFolders, DesktopFolderFallsBackToHome) {
    ScratchFolder home;
    EnvOverride homeVar("HOME", home.path().c_str());
    std::string desktop;
    {
        // The variable wins over HOME and is taken as it stands; the block ends its effect before
        // the fallbacks are tried.
        EnvOverride desktopVar("XDG_DESKTOP_DIR", "/somewhere/Desk");
        ASSERT_TRUE(FileSystem::getDesktopDirectory(desktop));
        EXPECT_EQ(desktop, "/somewhere/Desk");
    }
    EnvOverride desktopVar("XDG_DESKTOP_DIR", nullptr);
    ASSERT_TRUE(FileSystem::getDesktopDirectory(desktop));
    EXPECT_EQ(desktop, home.path());
    // Once the folder exists the next call finds it, so the answer is worked out anew and not kept
    // from the call before.
    ASSERT_TRUE(FileSystem::createFolder((home / "Desktop").c_str()));
    ASSERT_TRUE(FileSystem::getDesktopDirectory(desktop));
    EXPECT_EQ(desktop, home / "Desktop");
}

}  // namespace
}  // namespace qorv
