/*
 * Checks how material parameters reach shaders through the binder: texture handles with packed
 * channel bits, tables for tiled texture sets, and the parameter bytes that are reserved, filled,
 * committed and uploaded. Further tests let layer compositors write their blocks through the
 * binder, or draw a blend weight into a small target and compare the pixels read back. The last
 * group runs texture fields through reading, finalizing, writing and hashing with real image
 * files. Textures and draws need the device that the fixture sets up.
 */
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "material/MatField.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "render/Binder.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qorv;

namespace {

class BinderTest : public qorv::testing::TextureProjectTest {
protected:
    void TearDown() override
    {
        // The shader is released ahead of the base fixture's teardown, as drawWeight may have
        // caused it to be created.
        MaterialLayerCompositor::releaseRenderToTextureShader();
        TextureProjectTest::TearDown();
    }
};

SmartReference<TextureResource> makeTexture(uint8_t format, uint32_t tile)
{
    // The image must have the same layout as the requested texture; a format other than R8 is
    // treated as BGRA8. The texels are not filled in, because callers look at handles and not at
    // content.
    const uint8_t imageFormat = format == rux::PIXEL_FORMAT_R8 ? ImageFormat::R8 : ImageFormat::BGRA8;
    SmartReference<Image> image = Image::create(ImageDesc(4, 4, imageFormat), "binder test");
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, tile);
}

// Pins the bit layout of a plain handle: the resource index in the low bits and the channel from
// bit 29 up. Going from channel 0 to 1 therefore flips exactly bit 29.
TEST_F(BinderTest, TextureHandlesAndChannelBits)
{
    SmartReference<TextureResource> rgba = makeTexture(rux::PIXEL_FORMAT_BGRA8, 0);
    SmartReference<TextureResource> r8 = makeTexture(rux::PIXEL_FORMAT_R8, 0);
    ASSERT_TRUE(rgba && r8);
    Binder binder;
    const uint32_t h0 = binder.bindResource(&rgba->getTexture(), 0);
    const uint32_t h1 = binder.bindResource(&rgba->getTexture(), 1);
    // Two handles to one texture list it once.
    EXPECT_EQ(binder.boundTextures.size(), 1u);
    EXPECT_EQ(h0 ^ h1, 1u << 29);
    EXPECT_EQ(h0 & 0x1fffffffu, uint32_t(rgba->getTexture().getGlobalResourceIndex()));
    // The index has to stay below 2^27, as tile table entries keep just 27 bits of it.
    EXPECT_LT(uint32_t(rgba->getTexture().getGlobalResourceIndex()), 1u << 27);

    const uint32_t index = uint32_t(r8->getTexture().getGlobalResourceIndex());
    struct Case {
        int32_t channel;
        uint32_t bits;
    };
    // A one-channel texture folds channels 0 and 2 onto channel bits 0, while 3 keeps its own
    // value. Channel -1 puts 2 into the two-bit field, which is 1 << 30.
    for (const Case& c : {Case{2, 0}, Case{0, 0}, Case{3, 3u << 29}, Case{-1, 1u << 30}})
        EXPECT_EQ(binder.bindResource(&r8->getTexture(), c.channel), index | c.bits) << c.channel;
    EXPECT_EQ(binder.bindResource(nullptr, 0), 0u);
    // A texture that was never created behaves like null: the handle is 0 and nothing is listed,
    // so the count stays at the two real textures.
    rux::Texture empty;
    EXPECT_EQ(binder.bindResource(&empty, 0), 0u);
    EXPECT_EQ(binder.boundTextures.size(), 2u);
}

TEST_F(BinderTest, UdimTileTables)
{
    SmartReference<TextureResource> a = makeTexture(rux::PIXEL_FORMAT_BGRA8, 1001);
    // Tile numbers run ten to a row from 1001, so 1012 is 1001 + 1 + 10: column 1, row 1. Together
    // with 1001 at column 0, row 0 this spans a 2 x 2 grid with two holes.
    SmartReference<TextureResource> b = makeTexture(rux::PIXEL_FORMAT_BGRA8, 1012);
    ASSERT_TRUE(a && b);
    SmartReference<TextureResourceSet> set = TextureResourceSet::create(TextureResourceSet::TextureList{a, b});
    ASSERT_EQ(set->getRows(), 2);
    ASSERT_EQ(set->getColumns(), 2);

    Binder binder;
    const uint32_t handle = binder.textures(set.get(), 1);
    // The top bit marks a table handle; bits 29 and 30 still carry the channel, and the low 16
    // bits give the table's first entry in tileDescs.
    EXPECT_EQ(handle & 0x80000000u, 0x80000000u);
    EXPECT_EQ((handle >> 16) & 0x1fffu, 21u);
    EXPECT_EQ((handle >> 29) & 3u, 1u);
    const uint32_t first = handle & 0xffffu;
    ASSERT_EQ(binder.tileDescs.size(), first + 4u);
    // Entries are stored row by row, so tile 1012 lands at 1 x 2 + 1 = 3 and the holes stay 0. The
    // mask strips the channel bits, because the channel lives in the table handle.
    EXPECT_EQ(binder.tileDescs[first + 0], binder.bindResource(&a->getTexture(), -1) & 0x7ffffffu);
    EXPECT_EQ(binder.tileDescs[first + 1], 0u);
    EXPECT_EQ(binder.tileDescs[first + 2], 0u);
    EXPECT_EQ(binder.tileDescs[first + 3], binder.bindResource(&b->getTexture(), -1) & 0x7ffffffu);
    EXPECT_EQ(binder.textures(set.get(), 1), handle);  // cached: no second table
    EXPECT_EQ(binder.tileDescs.size(), first + 4u);
    EXPECT_NE(binder.textures(set.get(), 2), handle);  // another channel, another table
    EXPECT_EQ(binder.tileDescs.size(), first + 8u);

    Binder plain;
    // With tables off, a set is bound as its first texture with an ordinary handle.
    plain.tilesEnabled = false;
    EXPECT_EQ(plain.textures(set.get(), 0), plain.bindResource(&a->getTexture(), 0));
    EXPECT_EQ(plain.textures(nullptr, 0), 0u);
    EXPECT_EQ(plain.textures(TextureResourceSet::create().get(), 0), 0u);
}

TEST_F(BinderTest, TileAllocationReservesAndParameterBytesStartZeroed)
{
    Binder binder;
    // The return value is the index of the block's first entry, so two 1 x 1 blocks start at 0 and
    // 1.
    EXPECT_EQ(binder.allocateTileDescs(1, 1), 0u);
    EXPECT_GE(binder.tileDescs.capacity(), 1024u);
    EXPECT_EQ(binder.allocateTileDescs(1, 1), 1u);

    // reserve hands out the bytes after the committed ones without advancing; only commit moves
    // past them, by the amount in pending.
    uint8_t* first = binder.reserve(16);
    std::memset(first, 0xab, 16);
    // Nothing committed: the next reserve gets the same, zeroed, bytes.
    uint8_t* again = binder.reserve(12);
    EXPECT_EQ(again, first);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(again[i], 0) << i;
    binder.pending = 12;
    binder.commit();
    EXPECT_EQ(binder.used, 12u);
    EXPECT_EQ(binder.pending, 0u);
    // The 12 committed bytes plus a full grow step do not fit into one step, so the capacity goes
    // up to two.
    binder.reserve(Binder::ParamBuffer::kGrowStep);
    EXPECT_EQ(binder.params.capacity(), 2u * Binder::ParamBuffer::kGrowStep);

    // A compositor block through the binder: the base layer's VertexColor block stays zero.
    SmartReference<MaterialLayerCompositor> vc =
        createMaterialLayerCompositor(LayeringVertexColor, nullptr, nullptr, nullptr, nullptr, 2);
    vc->matchSettingCount(2);
    Binder records;
    std::memset(records.reserve(64), 0xcd, 64);  // stale bytes of an earlier record
    vc->bindParams(records, 0);
    // bindParams leaves its 12 bytes pending and does not commit them, so they still start at
    // offset 0 of the buffer.
    ASSERT_EQ(records.pending, 12u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(records.params.data()[i], 0) << i;
}

TEST_F(BinderTest, ParamBufferIsReusedOnlyWhenItFits)
{
    Binder binder;
    // Two records of 16 bytes are uploaded. The buffer object is kept while the data fits and the
    // stride agrees; doubling the stride needs a new one although the byte count is the same.
    binder.stride = 16;
    uint8_t* bytes = binder.reserve(32);
    bytes[0] = 7;
    binder.pending = 32;
    binder.commit();
    std::unique_ptr<rux::Buffer> buffer;
    binder.createParamBufferGPU(buffer, "params", false, rux::BUFFER_SHADER);
    ASSERT_TRUE(buffer && buffer->valid(false));
    rux::Buffer* first = buffer.get();
    binder.createParamBufferGPU(buffer, "params", false, rux::BUFFER_SHADER);
    EXPECT_EQ(buffer.get(), first);  // refilled in place
    binder.stride = 32;
    binder.createParamBufferGPU(buffer, "params", false, rux::BUFFER_SHADER);
    ASSERT_TRUE(buffer);
    EXPECT_NE(buffer.get(), first);
    EXPECT_EQ(buffer->getDesc().shaderStride, 32u);
    buffer.reset();
}

TEST_F(BinderTest, CompositorBlocksBindTheirTextures)
{
    SmartReference<TextureResource> r8 = makeTexture(rux::PIXEL_FORMAT_R8, 0);
    ASSERT_TRUE(r8);
    SmartReference<MaterialLayerCompositor> comp =
        createMaterialLayerCompositor(LayeringHeight, nullptr, nullptr, nullptr, nullptr, 2);
    comp->finalize(2);
    auto* height = static_cast<HeightMaterialLayerCompositor*>(comp.get());
    height->heightMap = r8;
    height->heightChannel = 3;
    Binder binder;
    comp->bindParams(binder, 1);
    uint32_t word;
    // The height block has its texture handle in the second 32-bit word. It is copied out because
    // the parameters are plain bytes.
    std::memcpy(&word, binder.params.data() + 4, 4);
    EXPECT_EQ(word, uint32_t(r8->getTexture().getGlobalResourceIndex()) | (3u << 29));
    EXPECT_EQ(binder.boundTextures.size(), 1u);
    // A one-channel height map: the render-to-texture mask picks alpha for channel 3.
    const MaterialRenderToTextureInputs in = comp->bindRenderToTexture(1);
    EXPECT_EQ(in.channelMask[3], 1.0f);
    EXPECT_EQ(in.channelMask[0], 0.0f);
    height->heightChannel = 1;
    // Channel 1 of a one-channel map falls back to the first component, in line with the handle
    // rule for such textures.
    EXPECT_EQ(comp->bindRenderToTexture(1).channelMask[0], 1.0f);
}

// The blend weight of layer 1 drawn into a 2 x 2 target and read back (row 0 is the
// bottom row).
std::vector<uint8_t> drawWeight(const MaterialLayerCompositor& comp)
{
    rux::TextureDesc d;
    d.width = d.height = 2;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    // EXPECT is used in this helper because the ASSERT macros return without a value, which does
    // not compile in a function returning a vector.
    EXPECT_TRUE(target.create(d));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Clearing to zero makes a missed pixel visible: its alpha would read 0 and not the 255 that
    // the height test expects.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    EXPECT_TRUE(comp.drawRenderToTexture(1));
    // 2 x 2 pixels of four bytes each.
    std::vector<uint8_t> pixels(16);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 2, 2}, 0));
    // Detaches the output before it and its target are destroyed at the end of this function.
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    return pixels;
}

TEST_F(BinderTest, HeightRenderToTextureReadBack)
{
    // A one-channel height map, top row 0 and 255, bottom row 128 and 64.
    SmartReference<Image> image = Image::create(ImageDesc(2, 2, ImageFormat::R8), "height");
    const uint8_t texels[4] = {0, 255, 128, 64};
    // The rows are given top first, while the read back starts at the bottom, so texels 2 and 3
    // turn up as pixels 0 and 1.
    std::memcpy(image->getLevel(0).data, texels, 4);
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    SmartReference<TextureResource> map = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    ASSERT_TRUE(map);

    SmartReference<MaterialLayerCompositor> comp =
        createMaterialLayerCompositor(LayeringHeight, nullptr, nullptr, nullptr, nullptr, 2);
    comp->finalize(2);
    static_cast<HeightMaterialLayerCompositor*>(comp.get())->heightMap = map;
    comp->getLayerSettings(1)->contrast = 2.0f;
    comp->getLayerSettings(1)->brightness = 0.5f;  // term (1 - 2) x 0.5 + 0.5 = 0
    const std::vector<uint8_t> px = drawWeight(*comp);
    // w = saturate(v x 2): bottom row (read first) 128 -> 255, 64 -> 128; top row 0 -> 0, 255 -> 255.
    const uint8_t expected[4] = {255, 128, 0, 255};
    for (int i = 0; i < 4; ++i) {
        // Red carries the weight; one step of tolerance allows for rounding in the 8-bit target.
        EXPECT_NEAR(px[size_t(i) * 4], expected[i], 1) << i;
        EXPECT_EQ(px[size_t(i) * 4 + 3], 255) << i;
    }
}

// A small PNG in the project folder; returns its descriptor text.
std::string writeTexture(const std::string& folder, const char* name, uint8_t value)
{
    SmartReference<Image> image = Image::create(ImageDesc(2, 2, ImageFormat::BGRA8), name);
    std::memset(image->getLevel(0).data, value, image->getLevel(0).size);
    // The folder and name are joined as they stand, so the folder has to end in a separator. The
    // descriptor carries the bare name, which the loader resolves in the project.
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), (folder + name).c_str()));
    return std::string("@Tex file \"") + name + "\" @EndTex";
}

TEST_F(BinderTest, TextureFieldsLoadWriteAndHashRealTextures)
{
    const std::string wood = writeTexture(mProject, "wood.png", 90);
    SmartReference<TextureResource> a, b;
    MatFieldTexture first("Mask", a, "t", rux::TextureDesc(), 0, false);
    MatFieldTexture second("Mask", b, "t", rux::TextureDesc(), 0, false);
    // readValue queues the load and readFinalize waits for it and binds the result, so the order
    // matters and a is empty until the second call.
    for (MatFieldTexture* field : {&first, &second}) {
        StringParse in(wood + "\n");
        field->readValue(in, 0);
        field->readFinalize(0);
    }
    ASSERT_TRUE(a);
    // Both fields end up with the same texture object, not with two equal copies.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(first.getHash(), second.getHash());
    // This constant is the hash of a field without a visible texture; a loaded one must differ
    // from it.
    EXPECT_NE(first.getHash(), 0xcbf29ce484222325ull);
    StringParse out;
    first.write(out, Serializer::HintSceneFile);
    EXPECT_NE(out.str().find("wood.png"), std::string::npos);

    // Switched off: the bound reference empties, the texture stays aside, the hash is the basis.
    second.setToggle(false);
    EXPECT_FALSE(b);
    EXPECT_EQ(second.getHash(), 0xcbf29ce484222325ull);
    EXPECT_EQ(second.getTexture(), a.get());

    // A texture-set field reads the same descriptor as a one-entry set and writes a "@TexSet" block.
    SmartReference<TextureResourceSet> set;
    MatFieldTextures maps("Map", set, "t", rux::TextureDesc(), 0, false);
    // The next key follows the descriptor, so the field's look-ahead finds a word other than
    // "@TexSet" and keeps to the one line.
    StringParse in(wood + "\n    Next = 1\n");
    maps.readValue(in, 0);
    maps.readFinalize(0);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getEntries().size(), 1u);
    EXPECT_EQ(set->getEntries()[0].get(), a.get());
    StringParse setText;
    maps.write(setText, Serializer::HintSceneFile);
    EXPECT_NE(setText.str().find("@TexSet"), std::string::npos);
    SmartReference<TextureResourceSet> again;
    MatFieldTextures copy("Map", again, "t", rux::TextureDesc(), 0, false);
    // write puts the name and " = " before the value, while readValue expects the value alone, so
    // the text is cut after the first " = ".
    StringParse back(setText.str().substr(setText.str().find(" = ") + 3));
    copy.readValue(back, 0);
    copy.readFinalize(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(copy.getHash(), maps.getHash());
}

TEST_F(BinderTest, MaskWithoutMaskTextureDrawsWhiteWeight)
{
    ASSERT_TRUE(MaterialLayerCompositor::whiteTexture());
    SmartReference<MaterialLayerCompositor> comp =
        createMaterialLayerCompositor(LayeringMask, nullptr, nullptr, nullptr, nullptr, 2);
    comp->matchSettingCount(2);
    comp->getLayerSettings(1)->contrast = 0.5f;  // term (1 - 0.5) x 0.5 + 0 = 0.25
    const std::vector<uint8_t> px = drawWeight(*comp);
    // In 8-bit terms 255 x 0.5 + 0.25 x 255 = 191.25, which is stored as 191.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(px[size_t(i) * 4], 191, 1) << i;  // white x 0.5 + 0.25
}

}  // namespace
