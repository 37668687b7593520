// The shipped tooltip text: every key once, every default hotkey command named and
// described, and the keys the controls pass present. Tests run in the program's folder.

#include "core/JSONObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace qorv {
namespace {

// Applies stricter rules than Tooltip::load, which skips lines without a ";" and ignores repeated
// keys; here both fail, so a slip in the file shows up.
TEST(TooltipTextTest, EveryKeyOnceAndEveryCommandNamed)
{
    // Binary mode keeps any '\r' in the data on platforms that would otherwise translate line
    // ends, so the check below can see it.
    std::ifstream in("data/text/english.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::map<std::string, std::string> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        ASSERT_EQ(line.find('\r'), std::string::npos) << "LF line ends, line " << number;
        // The first ";" ends the key, as in the loader, and the text may contain more.
        const size_t semicolon = line.find(';');
        ASSERT_NE(semicolon, std::string::npos) << "line " << number;
        const std::string key = line.substr(0, semicolon);
        EXPECT_FALSE(key.empty()) << "line " << number;
        EXPECT_TRUE(entries.emplace(key, line.substr(semicolon + 1)).second) << "duplicate key " << key;
    }
    for (const char* key : {"gradientslider_edit_color_handle", "windowstack_undock", "dimensions_width",
                            "dimensions_height", "dimensions_lock"})
        EXPECT_EQ(entries.count(key), 1u) << key;

    JSONObject hotkeys("data/gui/defaultHotkeys.json");
    ASSERT_TRUE(hotkeys.isValid());
    JSONObject list = hotkeys.getObject("hotkeys");
    // An empty list would otherwise pass without a single command being checked.
    ASSERT_GT(list.getChildCount(), 0);
    for (int i = 0; i < list.getChildCount(); ++i) {
        std::string command;
        ASSERT_TRUE(list[unsigned(i)].get("command", command));
        // operator[] creates an empty string for a missing key, so missing and empty texts both
        // fail.
        EXPECT_FALSE(entries["keybind_name_" + command].empty()) << command;
        EXPECT_FALSE(entries["keybind_desc_" + command].empty()) << command;
    }
}

}  // namespace
}  // namespace qorv
