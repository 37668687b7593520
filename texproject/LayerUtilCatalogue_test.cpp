/*
 * Checks the built-in effect catalogue against a hand-written table, entry by entry and in order.
 * The nested loops walk categories and their items while one running index walks the table, so an
 * entry that is moved, renamed, added or dropped shows up as a mismatch. Adding an effect means
 * adding its row at the same position and raising the expected total.
 */
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

std::string codeText(uint32_t type)
{
    // The highest byte comes first, so 0x50494E54 gives 'P', 'I', 'N', 'T'. Braces choose the
    // character-list constructor, which makes a string of exactly four characters.
    return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

TEST(EffectCatalogue, CategoriesEntriesAndCommands)
{
    struct Row {
        const char* category;
        const char* name;
        const char* type;
        const char* command;  // empty: none
    } rows[] = {
        {"Content", "Paint", "PINT", ""},
        {"Content", "Vector", "SPLN", ""},
        {"Content", "Fill", "FILL", ""},
        {"Content", "Decal", "DECL", ""},
        {"Adjustments", "Blur", "BLUR", "texture_add_adjustments_blur"},
        {"Adjustments", "Curves", "CURV", "texture_add_adjustments_curves"},
        {"Adjustments", "Gradient Map", "GRMP", "texture_add_adjustments_gradient_map"},
        {"Adjustments", "Hue / Saturation", "HSVF", "texture_add_adjustments_hue_saturation"},
        {"Adjustments", "Invert", "INVT", "texture_add_adjustments_invert"},
        {"Adjustments", "Levels", "LEVL", "texture_add_adjustments_levels"},
        {"Adjustments", "Sharpen", "SHRP", "texture_add_adjustments_sharpen"},
        {"Adjustments", "Recolor", "RECO", "texture_add_adjustments_recolor"},
        {"Processors", "Color Selection", "gCLS", "texture_add_processors_color_selection"},
        {"Processors", "Curvature", "gCUR", "texture_add_processors_curvature"},
        {"Processors", "Direction", "gDIR", "texture_add_processors_direction"},
        {"Processors", "Dirt", "DIRT", "texture_add_processors_dirt"},
        {"Processors", "Height", "gHEI", "texture_add_processors_height"},
        {"Processors", "Occlusion", "gOCC", "texture_add_processors_occlusion"},
        {"Processors", "Scratch", "SCRT", "texture_add_processors_scratch"},
        {"Processors", "Thickness", "gTHK", "texture_add_processors_thickness"},
        {"Procedurals", "Cellular", "CELL", "texture_add_procedurals_cellular"},
        {"Procedurals", "Checkered", "CXRD", "texture_add_procedurals_checkered"},
        {"Procedurals", "Clouds", "CLDS", "texture_add_procedurals_clouds"},
        {"Procedurals", "Gradient", "GRPJ", "texture_add_procedurals_gradient"},
        {"Procedurals", "Perlin", "PRLN", "texture_add_procedurals_perlin"},
        {"Procedurals", "Tiles", "TILE", "texture_add_procedurals_tiles"},
        {"Procedurals", "Turbulence", "TURB", "texture_add_procedurals_turbulence"},
        {"Procedurals", "Voronoi", "VRNI", "texture_add_procedurals_voronoi"},
    };
    const std::vector<LayerUtil::EffectCategory> list = LayerUtil::getFullEffectList();
    ASSERT_EQ(list.size(), 4u);
    size_t row = 0;
    for (const LayerUtil::EffectCategory& category : list)
        for (const LayerUtil::EffectItem& item : category.items) {
            // Must precede the table access: a catalogue longer than the table stops the test here
            // instead of reading past the last row.
            ASSERT_LT(row, std::size(rows));
            const Row& r = rows[row++];
            SCOPED_TRACE(r.name);
            EXPECT_EQ(category.name, r.category);
            EXPECT_EQ(item.name, r.name);
            EXPECT_EQ(codeText(item.type), r.type);
            // EXPECT_STREQ tells null from "", so an entry without a command has to carry an empty
            // name, not a null pointer.
            EXPECT_STREQ(item.command.name, r.command);
            EXPECT_EQ(item.command.hash, *r.command ? hashCommandId(r.command) : 0u);
        }
    // Catches a catalogue that ends early, which the loop alone would pass: 4 content entries plus
    // three categories of 8 make 28.
    EXPECT_EQ(row, 28u);
    // The command hash is FNV-1a, as the hotkey files store it.
    EXPECT_EQ(LayerUtil::getAdjustments().items[0].command.hash, 0xe04fd072fb2dcd11ull);
}

}  // namespace
}  // namespace qorv
