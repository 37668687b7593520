/*
 * Table-driven checks of the name, path, number and text helpers in LibraryNames.h. Each test
 * declares a local Case struct, fills a const array with inputs and expected results and loops
 * over it, so a further rule is covered by adding a row. The EXPECT macros let a loop go on after
 * a failed row, and where SCOPED_TRACE is used it tells which row failed. One test also touches
 * shared state: it registers a path variable with FileSystem before its table runs.
 */
#include "library/LibraryNames.h"

#include "core/FileSystem.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qorv {
namespace {

TEST(LibraryNames, NamesThatBecomeOneFolder) {
    struct Case {
        // A std::string and not a char pointer, so that a row can hold a zero byte inside the
        // name.
        std::string name;
        bool safe;
    };
    // The row with a zero byte passes its length 3, since a plain literal would end at that byte
    // and test just "a". Names of 255 and 256 bytes stand on both sides of the length limit. A
    // lone percent sign, as in "100% wool", forms no token, while the empty token "%%" is refused.
    const Case cases[] = {
        {"Oak", true},
        {"Dark Oak 2 (worn)", true},
        {"...", true},
        {".hidden", true},
        {"100% wool", true},
        {std::string(255, 'n'), true},
        {"Eiche \xC3\xA4", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../../x", false},
        {"/abs", false},
        {"a\\b", false},
        {"..\\..\\x", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"line\nbreak", false},
        {std::string("\x1f", 1), false},
        {"%ZARUDIDEDIZ%", false},
        {"x%HOME%y", false},
        {"%%", false},
        {std::string(256, 'n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryNames::isSafeName(c.name), c.safe);
    }
}

TEST(LibraryNames, PreviewsExtensionsAndDependencies) {
    struct Case {
        // The four checks share one signature, so a plain function pointer lets a single table
        // cover them.
        bool (*check)(std::string_view);
        std::string text;
        bool safe;
    };
    // Limits worth keeping in view: ".A1b2C3d4" has 8 characters after its dot and passes,
    // ".123456789" has 9 and fails. A dependency may end in "/", a relative path may not. The
    // variable needs at least one name after it, and its spelling counts by case.
    const Case cases[] = {
        {LibraryNames::isSafePreviewName, "thumb.png", true},
        {LibraryNames::isSafePreviewName, "Oak_large.JPG", true},
        {LibraryNames::isSafePreviewName, "thumb.exr", true},
        {LibraryNames::isSafePreviewName, "thumb.lqmat", false},
        {LibraryNames::isSafePreviewName, "thumb", false},
        {LibraryNames::isSafePreviewName, "../thumb.png", false},
        {LibraryNames::isSafePreviewName, "%QORVUSERLIBRARY%.png", false},
        {LibraryNames::isSafeExtension, ".lqmat", true},
        {LibraryNames::isSafeExtension, ".png", true},
        {LibraryNames::isSafeExtension, ".A1b2C3d4", true},
        {LibraryNames::isSafeExtension, "", false},
        {LibraryNames::isSafeExtension, ".", false},
        {LibraryNames::isSafeExtension, "png", false},
        {LibraryNames::isSafeExtension, ".123456789", false},
        {LibraryNames::isSafeExtension, "./x", false},
        {LibraryNames::isSafeExtension, ".p-g", false},
        {LibraryNames::isSafeExtension, ".png/../..", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/Materials/Wood/Oak/", true},
        {LibraryNames::isSafeDependency, "%QORVUSERLIBRARY%/Mine/", true},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/Textures/Oak", true},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/../../x/", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/a//b/", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/a/./b/", false},
        {LibraryNames::isSafeDependency, "%ZARUDIDEDIZ%/%HOME%/", false},
        {LibraryNames::isSafeDependency, "%HOME%/Materials/", false},
        {LibraryNames::isSafeDependency, "/etc/Materials/", false},
        {LibraryNames::isSafeDependency, "Materials/Oak/", false},
        {LibraryNames::isSafeDependency, "%zarudidediz%/Materials/", false},
        {LibraryNames::isSafeRelativePath, "Materials/Wood/Oak", true},
        {LibraryNames::isSafeRelativePath, "Materials/../Oak", false},
        {LibraryNames::isSafeRelativePath, "Materials/", false},
        {LibraryNames::isSafeRelativePath, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.check(c.text), c.safe);
    }
}

TEST(LibraryNames, PathsStayBelowTheirFolder) {
    // ASSERT, because without the variable the rows that use it would fail for a reason that has
    // nothing to do with the path check.
    ASSERT_TRUE(FileSystem::addPathVariable("LIBRARYNAMESTESTDIR", "/data/lib"));
    struct Case {
        std::string path;
        std::string folder;
        bool below;
    };
    // "/data/library/Oak" begins with the text "/data/lib" and still is not below it, so a match
    // has to end at a component boundary. The folder is not below itself, with or without a
    // closing slash, and an empty folder contains nothing.
    const Case cases[] = {
        {"/data/lib/Materials/Oak/contents/", "/data/lib", true},
        {"/data/lib/Oak", "/data/lib/", true},
        {"/data/lib/./Oak", "/data/lib", true},
        {"%LIBRARYNAMESTESTDIR%/Oak/info.json", "/data/lib", true},
        {"/data/lib/Oak", "%LIBRARYNAMESTESTDIR%", true},
        {"/data/lib", "/data/lib", false},
        {"/data/lib/", "/data/lib", false},
        {"/data/lib/..", "/data/lib", false},
        {"/data/lib/Oak/../../etc", "/data/lib", false},
        {"/data/library/Oak", "/data/lib", false},
        {"/data/li", "/data/lib", false},
        {"/etc/passwd", "/data/lib", false},
        {"data/lib/Oak", "/data/lib", false},
        {"", "/data/lib", false},
        {"/data/lib/Oak", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " in " + c.folder);
        EXPECT_EQ(LibraryNames::isPathBelowFolder(c.path, c.folder), c.below);
    }
}

TEST(LibraryNames, NumbersSaturate) {
    struct Case {
        double value;
        int32_t asInt;
        uint32_t asUnsigned;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2147483648 is 2^31, one above INT32_MAX but still exact as unsigned; 4294967296 is 2^32 and
    // saturates both. Fractions are cut toward zero, so -3.5 gives -3 and not -4. A plain cast of
    // an out-of-range double would be undefined behaviour.
    const Case cases[] = {
        {5.0, 5, 5},
        {5.9, 5, 5},
        {-3.5, -3, 0},
        {1e300, INT32_MAX, UINT32_MAX},
        {-1e300, INT32_MIN, 0},
        {4294967296.0, INT32_MAX, UINT32_MAX},
        {2147483648.0, INT32_MAX, 2147483648u},
        {nan, 0, 0},
        {std::numeric_limits<double>::infinity(), INT32_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LibraryNames::saturatedInt32(c.value), c.asInt);
        EXPECT_EQ(LibraryNames::saturatedUInt32(c.value), c.asUnsigned);
    }
}

TEST(LibraryNames, TrimAndReduce) {
    struct Case {
        std::string got;
        std::string expected;
    };
    // The calls run while the array is built; the loop just compares. The second argument of trim
    // is a set of characters and not a prefix: "ab-x-ba" loses "ab" in front and "ba" behind. The
    // fill may itself belong to the set, as in "a--b" to "a-b".
    const Case cases[] = {
        {reduce("  dark \t oak  ", " ", " \t"), "dark oak"},
        {reduce("dark\t\toak wood", "_", " \t"), "dark_oak_wood"},
        {reduce(" \t ", " ", " \t"), ""},
        {reduce("a  b", " ", ""), "a  b"},
        {reduce("a--b", "-", "-"), "a-b"},
        {trim("--x--", "-"), "x"},
        {trim("---", "-"), ""},
        {trim("", "-"), ""},
        {trim(" x ", ""), " x "},
        {trim("ab-x-ba", "ab"), "-x-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qorv
