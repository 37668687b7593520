// The export preview's packing: which texture each slot shows and the packing flags.
#include "texproject/ui/PainterExportPreview.h"

#include "image/texture/TextureResource.h"

#include <gtest/gtest.h>

#include <map>

namespace qorv {
namespace {

// Runs packing() over a table of asset types and compares the chosen textures by pointer, so the
// textures need no contents and nothing is drawn.
TEST(PainterExportPreviewTest, SlotsAndFlagsFollowTheAssetType)
{
    // Channels 2, 5 and 7 have textures; 9 has none.
    SmartReference<TextureResource> two(new TextureResource()), five(new TextureResource()),
        seven(new TextureResource());
    const std::map<uint32_t, TextureResource*> textures = {{2, two.get()}, {5, five.get()}, {7, seven.get()}};
    // Plays the part of the project's channel lookup. Channel 9 is missing from the map and comes
    // back null, which is how a slot is asked to stay white.
    auto texture = [&textures](uint32_t channel) -> TextureResource* {
        auto it = textures.find(channel);
        return it == textures.end() ? nullptr : it->second;
    };
    using E = PaintExport;
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t channels[4];
        TextureResource* slots[4];
        bool singleSource, alpha;
    };
    // The type decides how the channel list is read. With {2, 5, 7, 9}, RGB puts channel 2 in red,
    // green and blue, and RGB+A also takes alpha from the second entry, 5. R+G+B ignores its
    // fourth entry: 7 has a texture there, yet alpha stays null. The alpha flag needs a texture as
    // well as the type, so RGB+A with 9 as its second entry expects false.
    const Case cases[] = {
        {"RGB", E::kAssetRGB, {2, 5, 7, 9}, {two.get(), two.get(), two.get(), nullptr}, false, false},
        {"RGB+A", E::kAssetRGBPlusA, {2, 5, 7, 9}, {two.get(), two.get(), two.get(), five.get()}, false, true},
        {"RGB+A without an alpha texture", E::kAssetRGBPlusA, {2, 9, 7, 9},
         {two.get(), two.get(), two.get(), nullptr}, false, false},
        {"RGBA", E::kAssetRGBA, {2, 5, 7, 9}, {two.get(), two.get(), two.get(), two.get()}, true, false},
        {"R+G+B without a third texture", E::kAssetRPlusGPlusB, {2, 5, 9, 7},
         {two.get(), five.get(), nullptr, nullptr}, false, false},
        {"R+G+B+A", E::kAssetRPlusGPlusBPlusA, {2, 5, 7, 2}, {two.get(), five.get(), seven.get(), two.get()}, false,
         true},
        {"Grayscale", E::kAssetGrayscale, {5, 2, 7, 9}, {five.get(), five.get(), five.get(), five.get()}, true,
         false},
        {"an unknown type", 9, {5, 2, 7, 9}, {nullptr, nullptr, nullptr, nullptr}, true, false},
    };
    for (const Case& c : cases) {
        PaintExport::Asset asset;
        asset.type = c.type;
        std::copy(std::begin(c.channels), std::end(c.channels), asset.channels);
        const PainterExportPreview::Packing p = PainterExportPreview::packing(asset, texture);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(p.slots[slot], c.slots[slot]) << c.name << ", slot " << slot;
        EXPECT_EQ(p.singleSource, c.singleSource) << c.name;
        // In each row perSlot is expected to be the opposite of singleSource, so the table has no
        // column for it.
        EXPECT_EQ(p.perSlot, !c.singleSource) << c.name;
        EXPECT_EQ(p.alpha, c.alpha) << c.name;
    }
}

}  // namespace
}  // namespace qorv
