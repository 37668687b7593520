// On the device: textures restricted to the tile's UV islands and filled outside them
// with the tile's average colour, through a G-buffer of a quad over u 0.25..0.75,
// v 0.25..0.5 of a 32 x 32 tile: the tile G-buffer itself (its levels carry seam data)
// and a wrapper that says it has none. Padding through the G-buffer too.
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/TileGBuffer.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/Averager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

// Runs GraphRender's mask, average fill and padding, and the compositor's own average fill, on
// small textures whose correct bytes are known, then reads them back. The fixture holds one
// generated G-buffer and a wrapper around it; a test picks one through useGBuffer before it calls
// the render code, which finds the G-buffer in the project by tile. Seam data, lookup and tile
// thereby become switches while the geometry stays the same. The context's drawCount and
// seamPaddingCount tell which path ran. The device must outlive the G-buffers, so the fixture sets
// up after the base class and releases before it.
const std::vector<GBufferTestFace> kUVAreaQuad = {
    {{0.25f, 0.25f}, {0.75f, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
};

// The quad's corners times 32, upper ends exclusive: 0.25 gives 8, 0.75 gives 24 and v 0.5 gives
// 16, so the island is columns 8 to 23 and rows 8 to 15, 128 of the 1024 texels. It has to change
// together with kUVAreaQuad.
bool uvAreaInside(uint32_t x, uint32_t y)
{
    return x >= 8 && x < 24 && y >= 8 && y < 16;
}

// A tile G-buffer that says whether it carries seam data.
class SeamlessUVAreaGBuffer : public GBuffer {
public:
    explicit SeamlessUVAreaGBuffer(const SmartReference<GBuffer>& inner, bool seamless = true)
        : mInner(inner), mSeamless(seamless)
    {
        // These base fields are copied, not forwarded, so a wrapper can be moved to another tile
        // by writing its tile member while the wrapped G-buffer keeps its own.
        tile = inner->tile;
        width = inner->width;
        height = inner->height;
    }
    State getState() const override { return mInner->getState(); }
    // The level is ignored. fillAverageColor asks this before it looks for a padding lookup or
    // draws, so false stops the fill with the target untouched.
    bool seamlessAvailable(uint32_t) const override { return mSeamless; }
    bool inflate() override { return mInner->inflate(); }
    void deflate(State state) override { mInner->deflate(state); }
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    // The inner texture is handed on, so shaders read the same islands through the wrapper as
    // directly, whatever the wrapper says about seam data.
    rux::Texture* getTexture(uint32_t level) const override { return mInner->getTexture(level); }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }

private:
    SmartReference<GBuffer> mInner;
    bool mSeamless;
};

// The pixel format is RGBA8 for both values of srgb and just the flag differs, so the same
// expected bytes can be compared for linear and sRGB targets.
rux::TextureDesc uvAreaDesc(bool srgb)
{
    rux::TextureDesc desc;
    desc.width = desc.height = 32;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.sRGB = srgb;
    desc.renderTarget = true;
    return desc;
}

// Downloads the whole texture for one texel, so loops over many texels use uvAreaTexels instead. A
// failed download gives four zero bytes.
std::array<uint8_t, 4> uvAreaTexel(rux::Texture& texture, uint32_t x, uint32_t y)
{
    std::array<uint8_t, 4> texel{};
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    if (back)
        std::memcpy(texel.data(), back->getData() + uint64_t(y) * back->getRowSize() + x * 4, 4);
    return texel;
}

// Every texel of the texture as RGBA bytes, row by row.
std::vector<std::array<uint8_t, 4>> uvAreaTexels(rux::Texture& texture)
{
    // Sized for 32 x 32 and indexed y * 32 + x. A failed download gives an empty vector instead,
    // so callers check the size before they index.
    std::vector<std::array<uint8_t, 4>> out(32 * 32);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    if (!back)
        return {};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            std::memcpy(out[y * 32 + x].data(), back->getData() + uint64_t(y) * back->getRowSize() + x * 4, 4);
    return out;
}

class GraphRenderUVAreaGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the G-buffer is generated on the device. The scene is
        // next since generate reads its linkedMeshes, and plain comes last because it wraps the
        // result.
        rux::test::GpuTest::SetUp();
        fixture = std::make_unique<GBufferTestScene>(kUVAreaQuad, 32, 32);
        seamless = TileGBuffer::generate(fixture->project.linkedMeshes, 32, 32, UDIMTile{0, 0}, 0);
        ASSERT_TRUE(seamless);
        ASSERT_TRUE(seamless->seamlessAvailable(0));
        plain = SmartReference<GBuffer>(new SeamlessUVAreaGBuffer(seamless, false));
    }
    void TearDown() override
    {
        // plain still refers to the same G-buffer, and the project's list may too, so it goes with
        // the last of these references. All of them have to be dropped before the base class's
        // TearDown.
        seamless = nullptr;
        plain = nullptr;
        fixture.reset();
        rux::test::GpuTest::TearDown();
    }
    // Replaces the whole list, so a lookup for a tile other than this G-buffer's finds nothing. A
    // GraphRender made earlier sees the change, because it goes through the project at each call.
    void useGBuffer(const SmartReference<GBuffer>& gbuffer) { fixture->project.linkedMeshes.gbuffers = {gbuffer}; }

    // A texture of the description filled with one RGBA byte value.
    SmartReference<TextureResource> filled(const rux::TextureDesc& desc, std::array<uint8_t, 4> value, uint32_t udim)
    {
        SmartReference<Image> image(Image::create(ImageDesc(desc.width, desc.height, desc.format), "uv area test"));
        EXPECT_TRUE(image);
        if (!image)
            return SmartReference<TextureResource>();
        for (uint64_t i = 0; i + 4 <= image->getDataSize(); i += 4)
            std::memcpy(image->getData() + i, value.data(), 4);
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, udim);
        EXPECT_TRUE(texture);
        // If creation failed, the conditional yields the opposite of the wanted flag, so this
        // check fails as well instead of reading through a null reference.
        EXPECT_EQ(texture ? texture->getTexture().getDesc().sRGB : !desc.sRGB, desc.sRGB);
        return texture;
    }

    std::unique_ptr<GBufferTestScene> fixture;
    SmartReference<GBuffer> plain;
    SmartReference<GBuffer> seamless;
};

// Three targets start white so that a change shows: one behind a G-buffer without seam data, one
// behind the real one, and one of a tile that has none. The first and the last take an early
// return in maskTextureToUVArea and keep their bytes.
TEST_F(GraphRenderUVAreaGpu, TexturesAreRestrictedToTheUVIslands)
{
    const rux::TextureDesc desc = uvAreaDesc(false);
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    const vec4 outside(0.0f, 0.0f, 1.0f, 0.0f);

    // Without seam data the whole UV area counts as filled: nothing changes.
    useGBuffer(plain);
    SmartReference<TextureResource> untouched = filled(desc, white, 1001);
    GraphRender context(&fixture->project, SmartReference<RenderGraph>(), Compositor::Config());
    context.maskTextureToUVArea(&untouched->getTexture(), UDIMTile{0, 0}, outside);
    EXPECT_EQ(context.drawCount, 0u);
    EXPECT_EQ(uvAreaTexel(untouched->getTexture(), 0, 0), white);

    useGBuffer(seamless);
    SmartReference<TextureResource> masked = filled(desc, white, 1001);
    context.maskTextureToUVArea(&masked->getTexture(), UDIMTile{0, 0}, outside);
    const std::vector<std::array<uint8_t, 4>> texels = uvAreaTexels(masked->getTexture());
    ASSERT_EQ(texels.size(), 32u * 32u);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The mask colour (0, 0, 1, 0) is stored as bytes 0, 0, 255, 0. Its alpha of 0 against
            // white's 255 shows that the fourth component is written too.
            const std::array<uint8_t, 4> expected =
                uvAreaInside(x, y) ? white : std::array<uint8_t, 4>{0, 0, 255, 0};
            EXPECT_EQ(texels[y * 32 + x], expected) << x << ", " << y;
        }
    // Another tile has no G-buffer.
    SmartReference<TextureResource> other = filled(desc, white, 1002);
    context.maskTextureToUVArea(&other->getTexture(), UDIMTile{1, 0}, outside);
    EXPECT_EQ(uvAreaTexel(other->getTexture(), 0, 0), white);
}

TEST_F(GraphRenderUVAreaGpu, MaskPassRestrictsAnAliasInPlace)
{
    useGBuffer(seamless);
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    GraphRender context(&fixture->project, graph, Compositor::Config());
    // Taken before the call with the null handle, so a pass recorded for it would show as a
    // difference.
    const size_t before = graph->getPasses().size();
    EXPECT_FALSE(context.maskAttachmentToUVArea(GraphRender::Handle(), vec4(0, 0, 0, 0), UDIMTile{0, 0}));
    EXPECT_EQ(graph->getPasses().size(), before) << "a null handle records nothing";

    const ChannelFormat format(4, 8, false);
    GraphRender::Handle cleared = context.setupClearAttachment(
        context.requestAttachment(fixture->project.paintingTiles.at(0), format), vec4(1, 1, 1, 1));
    GraphRender::Handle masked = context.maskAttachmentToUVArea(cleared, vec4(0, 0, 0, 1), UDIMTile{0, 0});
    ASSERT_TRUE(masked);
    EXPECT_NE(masked.get(), cleared.get());
    masked->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    for (const SmartReference<RenderPass>& pass : graph->getRenderList()) {
        // The attachment needs its texture before the method runs:
        // maskAttachmentToUVAreaRenderFunc passes target->getTexture() on, and maskTextureToUVArea
        // returns without drawing when that is null.
        graph->allocate(pass->id);
        if (pass->method)
            pass->method->execute(&context, pass->payload.get());
    }
    rux::Render::setOutput(nullptr);
    rux::Texture* texture = const_cast<rux::Texture*>(masked->getTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, cleared->getTexture()) << "the alias shares the cleared attachment's texture";
    EXPECT_EQ(uvAreaTexel(*texture, 10, 10), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // Column 2 lies six texels left of the island's first column, 8, so it holds the mask colour
    // (0, 0, 0, 1) as bytes.
    EXPECT_EQ(uvAreaTexel(*texture, 2, 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(GraphRenderUVAreaGpu, TexelsOutsideTheIslandsTakeTheAverageColour)
{
    useGBuffer(seamless);
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 200, 100, 50, 1);
    ASSERT_TRUE(average.buffer.valid(false));
    const std::array<uint8_t, 4> grey{10, 20, 30, 40};
    // The fill's alpha of 255 differs from the 40 in grey, as do the other components, so a texel
    // left alone cannot pass for a filled one.
    const std::array<uint8_t, 4> fill{200, 100, 50, 255};
    GraphRender context(&fixture->project, SmartReference<RenderGraph>(), Compositor::Config());
    // Within five texels (the smear's reach at 32 x 32) of the islands.
    const auto inSkirt = [](uint32_t x, uint32_t y) {
        // The larger of the column and row distances counts, so the skirt is square at the
        // corners. Column 3 is 8 - 3 = 5 away and in, column 2 is 6 away and out, column 28 is 28
        // - 23 = 5 away and in. Island texels give 0.
        const int dx = x < 8 ? 8 - int(x) : x > 23 ? int(x) - 23 : 0;
        const int dy = y < 8 ? 8 - int(y) : y > 15 ? int(y) - 15 : 0;
        return std::max(dx, dy) <= 5;
    };
    // The tile G-buffer's lookup pads the skirt from the islands (here all grey) and
    // fills the rest; a G-buffer that claims seam data without a lookup fills every
    // texel outside the islands. The sRGB target stores the average's bytes too: they
    // are stored values.
    SmartReference<GBuffer> withoutLookup(new SeamlessUVAreaGBuffer(seamless, true));
    for (const bool lookup : {true, false})
        for (const bool srgb : {false, true}) {
            useGBuffer(lookup ? seamless : withoutLookup);
            SmartReference<TextureResource> target = filled(uvAreaDesc(srgb), grey, 1001);
            // One context serves all four runs and its counter keeps growing, so each run compares
            // with the value just before its own fill. An unchanged counter together with filled
            // texels means the shader path drew them.
            const uint32_t padded = context.seamPaddingCount;
            context.fillAverageColor(&target->getTexture(), average.buffer, UDIMTile{0, 0});
            EXPECT_EQ(context.seamPaddingCount, padded + (lookup ? 1u : 0u));
            const std::vector<std::array<uint8_t, 4>> texels = uvAreaTexels(target->getTexture());
            ASSERT_EQ(texels.size(), 32u * 32u);
            // In the expectation below || binds before ?:, so grey stands for island texels and,
            // with the lookup, for the skirt. Texel (5, 10), three columns out, is grey with the
            // lookup and the fill colour without it.
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x)
                    EXPECT_EQ(texels[y * 32 + x], uvAreaInside(x, y) || (lookup && inSkirt(x, y)) ? grey : fill)
                        << x << ", " << y << (srgb ? " sRGB" : "") << (lookup ? " lookup" : "");
        }
    // Without seam data nothing is filled.
    useGBuffer(plain);
    SmartReference<TextureResource> target = filled(uvAreaDesc(false), grey, 1001);
    context.fillAverageColor(&target->getTexture(), average.buffer, UDIMTile{0, 0});
    EXPECT_EQ(uvAreaTexel(target->getTexture(), 0, 0), grey);
}

TEST_F(GraphRenderUVAreaGpu, AverageFillsSkipTilesWithoutAGBufferAndGoOn)
{
    // Two tiles; only the second has a G-buffer. The first once ended the whole fill.
    LayerProject& project = fixture->project;
    PaintingTileDesc desc;
    desc.width = desc.height = 32;
    desc.tile = UDIMTile{0, 0};
    PaintingTileDesc second = desc;
    second.tile = UDIMTile{1, 0};
    project.paintingTiles = {PaintingTile(desc, true, &project), PaintingTile(second, true, &project)};
    // Comes after the tiles are assigned, because the buffer of tile {1, 0} is written right
    // below.
    project.initializeAverageBuffers();
    const int32_t channel = 2;
    // A colour unlike the texture's, so the corner texel tells which of the two the fill used:
    // 200, 100, 50 from here or 10, 20, 30 from the composite.
    Averager::setAverageColor(*project.getAverageBuffer(channel, UDIMTile{1, 0}), 200, 100, 50, 1);
    const std::array<uint8_t, 4> grey{10, 20, 30, 40};
    TextureResourceSet::TextureList textures = {filled(uvAreaDesc(false), grey, 1001),
                                                filled(uvAreaDesc(false), grey, 1002)};
    project.setChannelSet(channel, TextureResourceSet::create(textures));
    // A wrapper around a wrapper: plain denies seam data, but the outer one answers true and
    // forwards the rest, and its tile can change without touching plain.
    SmartReference<GBuffer> moved(new SeamlessUVAreaGBuffer(plain));
    moved->tile = UDIMTile{1, 0};
    useGBuffer(moved);

    GraphCompositor compositor(&project, Compositor::kGraph);
    compositor.fillAverageColors(ChannelBitmask(1u << channel));
    TextureResourceSet* set = project.getChannelSet(channel);
    ASSERT_NE(set->at(UDIMTile{1, 0}), nullptr);
    // The fill takes the composite's own average (no lookup here: of the whole texture),
    // not the colour the buffer held before.
    EXPECT_EQ(uvAreaTexel(set->at(UDIMTile{1, 0})->getTexture(), 0, 0), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(uvAreaTexel(set->at(UDIMTile{1, 0})->getTexture(), 10, 10), grey);
    EXPECT_EQ(uvAreaTexel(set->at(UDIMTile{0, 0})->getTexture(), 0, 0), grey) << "no G-buffer, no islands";
}

// A settled composite's fill gives the texels beyond the skirt the islands' average of
// that composite: neither the buffer's default (white Albedo, as after a load) nor an
// average that counts the texels outside the islands.
TEST_F(GraphRenderUVAreaGpu, TheAverageFillTakesTheIslandsAverageOfTheComposite)
{
    LayerProject& project = fixture->project;
    PaintingTileDesc desc;
    desc.width = desc.height = 32;
    desc.tile = UDIMTile{0, 0};
    project.paintingTiles = {PaintingTile(desc, true, &project)};
    project.initializeAverageBuffers();
    const int32_t channel = 2;
    // An average over the whole texture would come to 255 * 128 / 1024, about 32 in blue, and
    // would stand out against the island's 255. The transparent black also keeps an unfilled texel
    // from passing for a filled one.
    const std::array<uint8_t, 4> blue{0, 0, 255, 255}, black{0, 0, 0, 0};
    SmartReference<Image> image(Image::create(ImageDesc(32, 32, uvAreaDesc(false).format), "average test"));
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            std::memcpy(image->getData() + uint64_t(y) * image->getRowSize() + x * 4,
                        (uvAreaInside(x, y) ? blue : black).data(), 4);
    TextureResourceSet::TextureList textures = {TextureResource::create(uvAreaDesc(false), image, 0, 1001)};
    project.setChannelSet(channel, TextureResourceSet::create(textures));
    useGBuffer(seamless);

    GraphCompositor compositor(&project, Compositor::kGraph);
    compositor.fillAverageColors(ChannelBitmask(1u << channel));
    const std::vector<std::array<uint8_t, 4>> texels = uvAreaTexels(project.getChannelSet(channel)->at(UDIMTile{0, 0})->getTexture());
    ASSERT_EQ(texels.size(), 32u * 32u);
    // Island texels keep their blue, skirt texels copy it, and the rest take the islands' average,
    // which is the same blue. One expected value therefore covers all three kinds.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(texels[y * 32 + x], blue) << x << ", " << y;
    const uint8_t* average = Averager::readAverageColor(*project.getAverageBuffer(channel, UDIMTile{0, 0}));
    EXPECT_EQ((std::array<uint8_t, 3>{average[0], average[1], average[2]}), (std::array<uint8_t, 3>{0, 0, 255}));
}

// Seam padding in the compositor goes through the tile G-buffer's level of the frame's
// detail: island texels kept, skirt texels (up to five texels out at 32 x 32) from
// their island, the rest the average colour. Every other case is a plain copy.
TEST_F(GraphRenderUVAreaGpu, PaddingGoesThroughTheGBufferLevelOfTheFramesDetail)
{
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 200, 100, 50, 1);
    const std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 0}, fill{200, 100, 50, 255};
    // White on the quad's texels at that size, black elsewhere.
    const auto source = [&](uint16_t side) {
        rux::TextureDesc desc = uvAreaDesc(false);
        desc.width = desc.height = side;
        SmartReference<Image> image(Image::create(ImageDesc(side, side, desc.format), "padding test"));
        if (!image)
            return SmartReference<TextureResource>();
        // The quad's corners scaled to the side: 32 gives columns 8 to 23 and rows 8 to 15, 16
        // gives columns 4 to 11 and rows 4 to 7. At side 1, q is 0 and no texel is inside, so the
        // image is black.
        const uint32_t q = side / 4;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const bool inside = x >= q && x < 3 * q && y >= q && y < 2 * q;
                std::memcpy(image->getData() + uint64_t(y) * image->getRowSize() + x * 4,
                            (inside ? white : black).data(), 4);
            }
        return TextureResource::create(desc, image, 0, 1001);
    };
    struct Case {
        const char* name;
        bool seamData;
        uint32_t flags;    // the frame's
        uint32_t usampP;   // the project's viewport undersampling
        uint16_t side;     // of source and target
        UDIMTile tile;
        bool withAverage;
        bool padded;
    };
    const uint32_t live = GraphRender::kFlagLive;
    // The level follows usampP just for a live frame. With 2 it is 16 x 16, so a live side of 16
    // is padded and a side of 32 is copied, while a frame that is not live stays at the 32 x 32
    // level and copies a side of 16.
    const Case cases[] = {
        {"full level", true, 0, 1, 32, UDIMTile{0, 0}, true, true},
        {"no seam data", false, 0, 1, 32, UDIMTile{0, 0}, true, false},
        {"no average", true, 0, 1, 32, UDIMTile{0, 0}, false, false},
        {"no tile", true, 0, 1, 32, UDIMTile::npos, true, false},
        {"a tile without G-buffer", true, 0, 1, 32, UDIMTile{1, 0}, true, false},
        {"one texel", true, 0, 1, 1, UDIMTile{0, 0}, true, false},
        {"live at half size", true, live, 2, 16, UDIMTile{0, 0}, true, true},
        {"live, full size is not the level", true, live, 2, 32, UDIMTile{0, 0}, true, false},
        {"not live: the full level", true, 0, 2, 16, UDIMTile{0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useGBuffer(c.seamData ? seamless : plain);
        fixture->project.options.usampP = c.usampP;
        Compositor::Config config;
        config.flags = c.flags;
        // A new context for each case starts its counter at zero, so the count below can be
        // compared with 1 or 0 directly.
        GraphRender context(&fixture->project, SmartReference<RenderGraph>(), config);
        SmartReference<TextureResource> from = source(c.side);
        rux::TextureDesc desc = uvAreaDesc(false);
        desc.width = desc.height = c.side;
        // Source and target are both black left of the island, so white found there comes from the
        // padding.
        SmartReference<TextureResource> to = filled(desc, black, 1001);
        ASSERT_TRUE(from && to);
        const ChannelFormat format(desc);
        context.applyPadding(&to->getTexture(), format, &from->getTexture(), format, c.tile,
                             c.withAverage ? &average.buffer : nullptr);
        EXPECT_EQ(context.seamPaddingCount, c.padded ? 1u : 0u);
        const SmartReference<Image> back = LayerPaintSupport::downloadTexture(to->getTexture(), false);
        ASSERT_TRUE(back);
        const auto texel = [&](uint32_t x, uint32_t y) {
            std::array<uint8_t, 4> t{};
            std::memcpy(t.data(), back->getData() + uint64_t(y) * back->getRowSize() + x * 4, 4);
            return t;
        };
        const uint32_t q = c.side / 4;
        if (c.side == 1) {
            EXPECT_EQ(texel(0, 0), black) << "copied";
            continue;
        }
        EXPECT_EQ(texel(q + 1, q + 1), white) << "an island texel";
        // Left of the island, and far from it.
        EXPECT_EQ(texel(q - 1, q + 1), c.padded ? white : black);
        // At side 32 this corner is 8 columns and 16 rows from the island, at side 16 it is 4
        // columns and 8 rows, which is beyond the skirt at either size.
        EXPECT_EQ(texel(c.side - 1, c.side - 1), c.padded ? fill : black);
    }
    // Put back before the options are copied below, or the copy would carry the last case's 2
    // along with the new padding.
    fixture->project.options.usampP = 1;

    // The project's UV padding of 2 texels (a change of the option refreshes the
    // G-buffer): skirt texels up to 2 texels from their island texel copy it, the ones
    // farther take the average.
    useGBuffer(seamless);
    LayerProject::ProjectOptions options = fixture->project.options;
    options.uvpad = 2;
    fixture->project.setProjectOptions(options);
    EXPECT_EQ(seamless->getPaddingReach(), 2.0f);
    GraphRender context(&fixture->project, SmartReference<RenderGraph>(), Compositor::Config());
    SmartReference<TextureResource> from = source(32), to = source(32);
    ASSERT_TRUE(from && to);
    const ChannelFormat format(from->getTexture().getDesc());
    context.applyPadding(&to->getTexture(), format, &from->getTexture(), format, UDIMTile{0, 0}, &average.buffer);
    ASSERT_EQ(context.seamPaddingCount, 1u);
    // The island starts at column 8, so column 6 is 8 - 6 = 2 away and within the reach, while
    // column 5 is 3 away and past it, though the five texels of the earlier cases would have
    // covered both.
    EXPECT_EQ(uvAreaTexel(to->getTexture(), 6, 10), white) << "two texels out";
    EXPECT_EQ(uvAreaTexel(to->getTexture(), 5, 10), fill) << "three texels out";
}

} // namespace
} // namespace qorv
