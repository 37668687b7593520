/*
 * Checks how texture file names are matched to keywords and how files in one folder are gathered
 * into a texture set. The first two tests work on names alone; the fixture tests create one-byte
 * files, ask for a plan from one of them and compare its records per slot. Slot numbers link the
 * two halves: a name that gives slot 2 or 6 as a keyword is expected in that slot of the plan.
 */
#include "material/TextureSetNames.h"

#include "core/FileSystem_testutil.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qorv;
using namespace qorv::testing;

namespace {

TEST(TextureSetNames, KeywordsInNames)
{
    struct Case {
        const char* path;
        int entry;
        uint32_t slot;
    };
    // Entry -1 goes with slot 16 and means no keyword was found. Entry numbers are compared
    // exactly, so renumbering the entries breaks these rows. In metal_plate_albedo, metal gives
    // slot 7 although albedo alone would give 2.
    const Case cases[] = {
        {"/some/folder/Wood_Roughness.tga", 46, 6},
        {"wood.tga", -1, 16},
        {"rock_albedo.png", 2, 2},
        {"rock albedo.png", 2, 2},
        {"rock.albedo.png", 2, 2},
        {"rock-albedo.png", -1, 16},  // a hyphen is no separator
        {"rock_base_color.png", 11, 2},
        {"rock_alb_a.png", 1, 2},
        {"metal_plate_albedo.png", 71, 7},  // the leftmost keyword wins
        {"rock_NRM.png", 85, 1},
        {"rock_ao_map.png", 150, 12},
        {"rock_albedo.1001.png", 2, 2},
        {"rock_2048.png", -1, 16},
        {"Rock_Emissive.exr", 130, 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureSetNames::keywordEntry(c.path), c.entry) << c.path;
        EXPECT_EQ(getSubroutineFromPath(c.path), c.slot) << c.path;
    }
}

TEST(TextureSetNames, MaterialNames)
{
    // The keyword and the separator before it are cut and capitals are kept; a name without a
    // keyword loses just its folder and extension.
    EXPECT_EQ(TextureSetNames::materialName("/x/Rock_Wall_albedo.png"), "Rock_Wall");
    EXPECT_EQ(TextureSetNames::materialName("/x/rock.png"), "rock");
}

class TextureSetFolder : public ::testing::Test {
protected:
    void touch(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            std::ofstream(folder / name) << "x";
    }
    // The file names of a slot's records: "<field>:<channel>:<names,...>".
    std::vector<std::string> describe(const TextureSetPlan& plan, uint32_t slot)
    {
        std::vector<std::string> out;
        for (const TextureSetPlan::Record& r : plan.slots[slot]) {
            std::string text = std::string(r.target.field) + ":" + std::to_string(r.channel) + ":";
            // Paths are cut to the file name so that expectations need not know the scratch
            // folder. Without a slash, rfind gives npos and npos + 1 wraps to 0, which keeps the
            // whole string.
            for (const std::string& p : r.paths)
                text += p.substr(p.rfind('/') + 1) + ",";
            out.push_back(text);
        }
        return out;
    }
    ScratchFolder folder;
};

TEST_F(TextureSetFolder, MembersDifferOnlyInKeywordAndTile)
{
    // Capitals do not separate Rock from rock. The hyphen hides the keyword in rock-albedo.png,
    // while stone_albedo.png and rock_detail_normal.png have another base name. The whole-list
    // comparisons below would show a stray albedo or normal map as an extra record.
    touch({"Rock_Albedo.png", "rock_NRM.png", "rock_roughness.tga", "rock-albedo.png", "rock_notes.txt",
           "stone_albedo.png", "rock_detail_normal.png", "rock_ao.png"});
    const TextureSetPlan plan = TextureSetNames::plan((folder / "Rock_Albedo.png").c_str());
    EXPECT_FALSE(plan.udim);
    EXPECT_EQ(describe(plan, 2), (std::vector<std::string>{"Albedo Map:4:Rock_Albedo.png,"}));
    EXPECT_EQ(describe(plan, 1), (std::vector<std::string>{"Normal Map:4:rock_NRM.png,"}));
    EXPECT_EQ(describe(plan, 6), (std::vector<std::string>{"Roughness Map:4:rock_roughness.tga,"}));
    EXPECT_EQ(describe(plan, 12), (std::vector<std::string>{"Occlusion Map:4:rock_ao.png,"}));
    EXPECT_EQ(std::string(plan.slots[1][0].target.subroutine), "SRSurfaceNormalMap");
    EXPECT_FALSE(plan.slots[1][0].target.sRGB);
    EXPECT_TRUE(plan.slots[2][0].target.sRGB);
    // Dropping the normal map finds the same set.
    const TextureSetPlan again = TextureSetNames::plan((folder / "rock_NRM.png").c_str());
    EXPECT_EQ(describe(again, 2), describe(plan, 2));
}

TEST_F(TextureSetFolder, UdimTilesGather)
{
    touch({"rock_albedo.1001.png", "rock_albedo.1002.png", "rock_albedo.1003.png", "rock_albedo.1004.png",
           "rock_normal.1001.png", "rock_albedo.png"});
    // The plan starts from tile 1002, yet the record begins at 1001 and holds the tiles in order.
    // The untiled rock_albedo.png stays out.
    const TextureSetPlan plan = TextureSetNames::plan((folder / "rock_albedo.1002.png").c_str());
    EXPECT_TRUE(plan.udim);
    EXPECT_EQ(describe(plan, 2), (std::vector<std::string>{"Albedo Map:4:rock_albedo.1001.png,rock_albedo.1002.png,"
                                                           "rock_albedo.1003.png,rock_albedo.1004.png,"}));
    EXPECT_EQ(describe(plan, 1), (std::vector<std::string>{"Normal Map:4:rock_normal.1001.png,"}));
}

TEST_F(TextureSetFolder, TieBreaksFollowTheSortedListing)
{
    // Gloss against specular: the specular's optional alpha target gives way.
    touch({"rock_specular.png", "rock_gloss.png"});
    TextureSetPlan plan = TextureSetNames::plan((folder / "rock_specular.png").c_str());
    EXPECT_EQ(describe(plan, 6), (std::vector<std::string>{"Gloss Map:4:rock_gloss.png,"}));
    EXPECT_EQ(describe(plan, 7), (std::vector<std::string>{"Specular Map:4:rock_specular.png,"}));
    // Roughness against gloss: the first in byte order ("rock_gloss" < "rock_roughness") decides.
    touch({"rock_roughness.png"});
    plan = TextureSetNames::plan((folder / "rock_specular.png").c_str());
    EXPECT_EQ(describe(plan, 6), (std::vector<std::string>{"Gloss Map:4:rock_gloss.png,"}));
}

TEST_F(TextureSetFolder, SpecularAloneFeedsGlossFromItsAlpha)
{
    touch({"rock_specular.png", "rock_albedo.png", "rock_diffuse.png", "rock_alb_a.png"});
    const TextureSetPlan plan = TextureSetNames::plan((folder / "rock_albedo.png").c_str());
    // Fatal because the next lines read element 0. With neither gloss nor roughness in the folder,
    // the specular map's optional record survives and supplies gloss from channel 3.
    ASSERT_EQ(plan.slots[6].size(), 1u);
    EXPECT_TRUE(plan.slots[6][0].target.optional);
    EXPECT_EQ(plan.slots[6][0].channel, 3u);
    EXPECT_EQ(std::string(plan.slots[6][0].target.subroutine), "SRMicrosurfaceGlossMap");
    // Albedo and diffuse both apply, in listing order (the later one wins when applied);
    // the albedo-with-alpha entry is a record of its own.
    EXPECT_EQ(describe(plan, 2), (std::vector<std::string>{"Albedo Map:4:rock_alb_a.png,", "Albedo Map:4:rock_albedo.png,",
                                                           "Albedo Map:4:rock_diffuse.png,"}));
    // The same file also has a record in slot 2, so one name can feed two slots.
    EXPECT_EQ(describe(plan, 13), (std::vector<std::string>{"Use Albedo Alpha:3:rock_alb_a.png,"}));
}

}  // namespace
