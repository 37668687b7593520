/*
 * Checks how BakerState::getPath builds the output file name from the output path, a map suffix
 * and a tile name. A table covers the naming modes; further tests cover relative paths and name
 * parts with unsuitable characters. The function is static, but it reads the project folder and
 * writes to the log, so tests that touch either set that shared state themselves.
 */
#include "bake/engine/BakerState.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace qorv {
namespace {

// One call of getPath with its result; the fields follow the order of the parameters.
struct BakerPathCase {
    const char* output;
    const char* suffix;
    std::string tileName;
    uint8_t tileMode, afterMap, separator;
    std::string expected;
};

TEST(BakerPath, NamesMapsByTileModePositionAndSeparator) {
    // Mode 0 glues the tile name to the suffix, modes 1 and 2 put the separator between them, and
    // mode 3 drops the tile name. Separator 1 is a dot, also after the base name: rock, 1001 and
    // normal become rock.1001.normal.
    const BakerPathCase cases[] = {
        {"/maps/rock.png", "normal", "1001", 2, 1, 0, "/maps/rock_normal_1001.png"},
        {"/maps/rock.png", "normal", "1001", 2, 0, 1, "/maps/rock.1001.normal.png"},
        {"/maps/rock.png", "", "1001", 2, 1, 0, "/maps/rock_1001.png"},
        {"/maps/rock.png", "", "1001", 2, 0, 0, "/maps/rock_1001.png"},
        {"/maps/rock.png", "normal", "", 0, 0, 0, "/maps/rock_normal.png"},
        {"/maps/rock.png", "ao", "Steel", 0, 0, 0, "/maps/rock_aoSteel.png"},
        {"/maps/rock.png", "ao", "Steel", 1, 1, 0, "/maps/rock_ao_Steel.png"},
        {"/maps/rock.png", "ao", "Steel", 3, 1, 0, "/maps/rock_ao.png"},
        {"/maps/rock.png", "", "", 0, 0, 0, "/maps/rock.png"},
        // A dot in a folder's name is not the extension.
        {"/maps.v2/rock", "ao", "", 0, 0, 0, "/maps.v2/rock_ao"},
        {"/maps.v2/rock.exr", "ao", "", 0, 0, 0, "/maps.v2/rock_ao.exr"},
    };
    for (const BakerPathCase& c : cases)
        EXPECT_EQ(BakerState::getPath(c.output, c.suffix, c.tileName, c.tileMode, c.afterMap, c.separator),
                  c.expected)
            << c.output << " " << c.suffix << " " << c.tileName;
}

TEST(BakerPath, RelativeOutputIsTakenFromTheProjectFolder) {
    const std::string previous = FileSystem::getProjectDirectory();
    const std::string folder = std::getenv("HOME");
    ASSERT_TRUE(FileSystem::setProjectDirectory(folder.c_str()));
    const std::string path = BakerState::getPath("maps/rock.png", "ao", "", 0, 0, 0);
    // The project folder is global, so it is put back before the check.
    FileSystem::setProjectDirectory(previous.c_str());
    EXPECT_EQ(path, FileSystem::joinPath(folder.c_str(), "maps/rock_ao.png"));
}

TEST(BakerPath, NamePartsCannotLeaveTheOutputFolder) {
    // Material names from model files and suffixes from scene files.
    EXPECT_EQ(BakerState::getPath("/maps/rock.png", "ao", "../../etc/x", 1, 1, 0), "/maps/rock_ao_.._.._etc_x.png");
    // The explicit length of 4 keeps the zero byte in the string. It and the newline are below
    // 0x20 and become underscores, as does the backslash.
    EXPECT_EQ(BakerState::getPath("/maps/rock.png", "a\\b", std::string("m\0t\n", 4), 1, 1, 0),
              "/maps/rock_a_b_m_t_.png");
    EXPECT_EQ(BakerState::getPath("/maps/rock.png", "normal", "a/b", 0, 0, 0), "/maps/rock_normala_b.png");

    Log::clearLastError();
    // A part that is exactly "." or ".." is refused with an empty path instead of being rewritten.
    EXPECT_EQ(BakerState::getPath("/maps/rock.png", "ao", "..", 1, 1, 0), "");
    EXPECT_EQ(BakerState::getPath("/maps/rock.png", ".", "", 0, 0, 0), "");
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

}  // namespace
}  // namespace qorv
