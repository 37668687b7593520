// Texture sets kept for a project's tiles, the description hash, and a texture written
// to a file (on the device: lavapipe).
#include "image/texture/LayerPaintSupport.h"

#include "core/Hash.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

class LayerPaintSupportSetsGpu : public rux::test::GpuTest {};

rux::TextureDesc setsDesc(uint8_t format)
{
    rux::TextureDesc desc;
    desc.format = format;
    desc.renderTarget = true;
    return desc;
}

uint32_t setsTileOf(const SmartReference<TextureResourceSet>& set, const UDIMTile& tile)
{
    const TextureResource* t = set ? set->at(tile) : nullptr;
    return t ? t->getTile() : 0;
}

// Synced to three tiles a set holds one texture each at its UDIM index, of the tile's
// size; synced again it is the same set. A tile that changes size gets a new texture,
// the others keep theirs; a tile dropped loses its texture, and a new format replaces
// every texture.
TEST_F(LayerPaintSupportSetsGpu, ASyncedSetHoldsATextureForEachTileAndNoOther)
{
    using Tiles = std::vector<LayerPaintSupport::TileSize>;
    const Tiles three = {{{0, 0}, 16, 16}, {{1, 0}, 16, 16}, {{0, 1}, 8, 8}};
    SmartReference<TextureResourceSet> set =
        LayerPaintSupport::syncWithTiles(nullptr, three, setsDesc(rux::PIXEL_FORMAT_RGBA8), "Synced");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getEntries().size(), 3u);
    EXPECT_EQ(setsTileOf(set, {0, 0}), 1001u);
    EXPECT_EQ(setsTileOf(set, {1, 0}), 1002u);
    EXPECT_EQ(setsTileOf(set, {0, 1}), 1011u);
    ASSERT_TRUE(set->at(UDIMTile{0, 1}));
    EXPECT_EQ(set->at(UDIMTile{0, 1})->getTexture().getDesc().width, 8u);
    EXPECT_EQ(LayerPaintSupport::syncWithTiles(set, three, setsDesc(rux::PIXEL_FORMAT_RGBA8), "Synced").get(),
              set.get());

    TextureResource* first = set->at(UDIMTile{0, 0});
    const Tiles resized = {{{0, 0}, 16, 16}, {{1, 0}, 32, 32}, {{0, 1}, 8, 8}};
    SmartReference<TextureResourceSet> grown =
        LayerPaintSupport::syncWithTiles(set, resized, setsDesc(rux::PIXEL_FORMAT_RGBA8), "Synced");
    ASSERT_EQ(grown->getEntries().size(), 3u);
    EXPECT_EQ(grown->at(UDIMTile{0, 0}), first) << "a tile of the same size keeps its texture";
    ASSERT_TRUE(grown->at(UDIMTile{1, 0}));
    EXPECT_EQ(grown->at(UDIMTile{1, 0})->getTexture().getDesc().width, 32u);

    const Tiles two = {{{0, 0}, 16, 16}, {{0, 1}, 8, 8}};
    SmartReference<TextureResourceSet> fewer =
        LayerPaintSupport::syncWithTiles(grown, two, setsDesc(rux::PIXEL_FORMAT_RGBA8), "Synced");
    ASSERT_EQ(fewer->getEntries().size(), 2u);
    EXPECT_EQ(fewer->at(UDIMTile{1, 0}), nullptr);
    EXPECT_EQ(fewer->at(UDIMTile{0, 0}), first);

    SmartReference<TextureResourceSet> other =
        LayerPaintSupport::syncWithTiles(fewer, two, setsDesc(rux::PIXEL_FORMAT_R16), "Synced");
    ASSERT_EQ(other->getEntries().size(), 2u);
    for (const SmartReference<TextureResource>& t : other->getEntries())
        EXPECT_EQ(t->getTexture().getDesc().format, rux::PIXEL_FORMAT_R16);
}

TEST_F(LayerPaintSupportSetsGpu, AddingReplacesTheTilesTextureAndRemovingDropsIt)
{
    const rux::TextureDesc desc = setsDesc(rux::PIXEL_FORMAT_RGBA8);
    SmartReference<TextureResource> a = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    SmartReference<TextureResource> b = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    SmartReference<TextureResource> c = TextureResource::create(desc, SmartReference<Image>(), 0, 1002);
    ASSERT_TRUE(a && b && c);
    SmartReference<TextureResourceSet> one = LayerPaintSupport::addOrReplaceTexture(nullptr, a);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->at(UDIMTile{0, 0}), a.get());
    EXPECT_EQ(LayerPaintSupport::addOrReplaceTexture(one, a).get(), one.get()) << "already there";
    EXPECT_EQ(LayerPaintSupport::addOrReplaceTexture(one, nullptr).get(), one.get());
    SmartReference<TextureResourceSet> replaced = LayerPaintSupport::addOrReplaceTexture(one, b);
    ASSERT_EQ(replaced->getEntries().size(), 1u);
    EXPECT_EQ(replaced->at(UDIMTile{0, 0}), b.get());
    SmartReference<TextureResourceSet> both = LayerPaintSupport::addOrReplaceTexture(replaced, c);
    ASSERT_EQ(both->getEntries().size(), 2u);

    EXPECT_EQ(LayerPaintSupport::removeTexture(both, UDIMTile{3, 0}).get(), both.get()) << "no texture there";
    SmartReference<TextureResourceSet> left = LayerPaintSupport::removeTexture(both, UDIMTile{0, 0});
    ASSERT_EQ(left->getEntries().size(), 1u);
    EXPECT_EQ(left->at(UDIMTile{1, 0}), c.get());
    EXPECT_FALSE(LayerPaintSupport::removeTexture(nullptr, UDIMTile{0, 0}));
}

// The hash covers the sRGB flag, the format and the size (12 bytes of FNV-1), nothing
// else.
TEST(LayerPaintSupportHash, TheDescriptionHashCoversFormatSRGBAndSize)
{
    rux::TextureDesc d;
    d.width = 300;
    d.height = 20;
    d.format = rux::PIXEL_FORMAT_R16;
    const uint8_t bytes[12] = {0, 0, 0, 0, uint8_t(rux::PIXEL_FORMAT_R16), 0, 0, 0, 44, 1, 20, 0};
    EXPECT_EQ(LayerPaintSupport::getTDHash(d), Hash().bytes(bytes, sizeof(bytes)).get());
    rux::TextureDesc other = d;
    other.mipLevels = 4;
    other.renderTarget = true;
    EXPECT_EQ(LayerPaintSupport::getTDHash(other), LayerPaintSupport::getTDHash(d)) << "mips and usage are not hashed";
    const struct {
        const char* what;
        void (*change)(rux::TextureDesc&);
    } changes[] = {
        {"sRGB", [](rux::TextureDesc& t) { t.sRGB = true; }},
        {"format", [](rux::TextureDesc& t) { t.format = rux::PIXEL_FORMAT_RGBA16; }},
        {"width", [](rux::TextureDesc& t) { t.width = 301; }},
        {"height", [](rux::TextureDesc& t) { t.height = 21; }},
    };
    for (const auto& c : changes) {
        rux::TextureDesc changed = d;
        c.change(changed);
        EXPECT_NE(LayerPaintSupport::getTDHash(changed), LayerPaintSupport::getTDHash(d)) << c.what;
    }
}

// A one-channel 16-bit target goes into a Photoshop document as four 16-bit channels,
// its format kept or not (reduced to 8 bits, then widened); into a PNG without its
// format it is 8-bit BGRA; the file holds its top row first.
TEST_F(LayerPaintSupportSetsGpu, AnExportedTextureKeepsItsRowsAndTakesTheFilesChannels)
{
    rux::TextureDesc desc = setsDesc(rux::PIXEL_FORMAT_R16);
    desc.width = desc.height = 4;
    rux::Texture texture;
    rux::Output output;
    ASSERT_TRUE(texture.create(desc) && output.create(&texture, nullptr));
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0.0f, 0.0f, 1.0f);
    rux::Render::setOutput(previous);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : ".";
    const struct {
        const char* file;
        bool keepFormat;
        uint8_t format;
    } cases[] = {
        {"/kept.psd", true, ImageFormat::RGBA16},
        {"/reduced.psd", false, ImageFormat::RGBA16},
        {"/reduced.png", false, ImageFormat::BGRA8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = home + c.file;
        ASSERT_TRUE(LayerPaintSupport::exportTexture(path, &texture, c.keepFormat));
        SmartReference<Image> back = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getDesc().format, c.format);
        EXPECT_EQ(back->getWidth(), 4u);
        const double grey = c.format == ImageFormat::RGBA16 ? double(reinterpret_cast<const uint16_t*>(back->getData())[0]) / 65535.0
                                                            : double(back->getData()[0]) / 255.0;
        EXPECT_NEAR(grey, 0.5, 0.01);
        // What another program sees in the file: 16-bit RGB (a flat document keeps no
        // alpha; reading it back gives the four channels above, alpha opaque).
        if (c.format == ImageFormat::RGBA16 && testing::toolExists("/usr/bin/identify")) {
            int status = -1;
            const std::string seen = testing::runTool({"/usr/bin/identify", "-format", "%[channels] %z", path}, &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(seen, "srgb 16");
        }
    }
    EXPECT_FALSE(LayerPaintSupport::exportTexture(home + "/none.png", nullptr, false));

    // Texel row 0 is v = 0, the picture's bottom: the file's last row, and row 0 of the
    // image read back (images hold their bottom row first).
    rux::TextureDesc rows;
    rows.width = rows.height = 4;
    rows.format = rux::PIXEL_FORMAT_BGRA8;
    std::vector<uint8_t> texels(4 * 4 * 4, 0);
    for (size_t x = 0; x < 4; ++x)
        texels[x * 4 + 2] = texels[x * 4 + 3] = 255;
    rux::Texture bottomRed;
    ASSERT_TRUE(bottomRed.create(rows, texels.data()));
    const std::string path = home + "/rows.png";
    ASSERT_TRUE(LayerPaintSupport::exportTexture(path, &bottomRed, false));
    SmartReference<Image> back = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getData()[0 * back->getRowSize() + 2], 255) << "the bottom row";
    EXPECT_EQ(back->getData()[3 * back->getRowSize() + 2], 0) << "the top row";
}

}  // namespace
}  // namespace qorv
