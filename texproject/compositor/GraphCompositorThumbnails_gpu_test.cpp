// On the device: the layer window's thumbnails of a small project, drawn by the graph
// compositor: content per channel, masks with their stacks, after edits, and released
// with their layer.
#include "texproject/compositor/GraphCompositor.h"

#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kThumbAlbedo = 2;
constexpr uint32_t kThumbSide = 8;

class GraphThumbnailsGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kThumbAlbedo);
        project->getRootLayer()->channels = project->channels;
        project->thumbnailDesc = BufferDesc(kThumbSide, kThumbSide, ChannelFormat(4, 8, false));
        PaintingTileDesc desc;
        desc.width = desc.height = 16;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
    }
    void TearDown() override
    {
        project.reset();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    Layer* addFill(Layer* parent, const vec4& color, bool asMask = false)
    {
        SmartReference<Layer> layer(new Layer);
        auto* effect = new CompositorTestFillEffect(color);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        if (asMask) {
            layer->channels = ChannelBitmask(0xFFFFFFu);
            layer->blend[0] = kBlendMultiply;
            layer->parent = parent;
            parent->maskChildren.push_back(layer);
        } else {
            layer->parent = parent;
            parent->colorChildren.push_back(layer);
        }
        return layer.get();
    }

    static void setMaskBase(Layer* layer, const vec4& value)
    {
        auto* base = new CompositorTestFillEffect(value);
        base->setOwner(layer);
        layer->maskEffect = SmartReference<LayerEffect>(base);
    }

    // The middle texel of a thumbnail as RGBA bytes.
    static std::array<int, 4> texelOf(const SmartReference<TextureResource>& thumbnail)
    {
        std::array<int, 4> rgba{-1, -1, -1, -1};
        if (!thumbnail)
            return rgba;
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(thumbnail.get(), false);
        if (!back)
            return rgba;
        const uint8_t* p = back->getData() + (kThumbSide / 2) * back->getRowSize() + (kThumbSide / 2) * 4;
        // BGRA in memory.
        rgba = {p[2], p[1], p[0], p[3]};
        return rgba;
    }

    static void expectTexel(const std::array<int, 4>& got, const std::array<int, 4>& want, const std::string& what)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1) << what << " component " << i;
    }

    std::unique_ptr<LayerProject> project;
};

TEST_F(GraphThumbnailsGpu, ThumbnailsShowContentPerChannelAndMasksWithTheirStacks)
{
    Layer* root = project->getRootLayer();
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const vec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    Layer* masked = addFill(root, red);
    setMaskBase(masked, grey);
    Layer* maskChild = addFill(masked, grey, true);
    Layer* group = addFill(root, red);
    group->effect = SmartReference<LayerEffect>();
    Layer* inGroup = addFill(group, blue);
    Layer* noAlbedo = addFill(root, red);
    noAlbedo->channels = ChannelBitmask(1u << 3);
    root->allocThumbnails(project->getThumbnailBufferDesc(false));
    for (const Layer* layer : {masked, maskChild, group, inGroup, noAlbedo}) {
        ASSERT_TRUE(layer->thumbnail) << layer->name;
        ASSERT_TRUE(layer->maskThumbnail) << layer->name;
        EXPECT_EQ(layer->thumbnail->getTexture().getDesc().width, kThumbSide);
    }

    project->renderLayerThumbnails(ChannelBitmask(), true);
    // Values are encoded for display (pure red and blue stay as they are): 0.25 of a mask
    // (the base times its Multiply child) shows as 137, the child's own 0.5 as 188.
    expectTexel(texelOf(masked->thumbnail), {255, 0, 0, 255}, "content");
    expectTexel(texelOf(inGroup->thumbnail), {0, 0, 255, 255}, "a layer inside a group");
    EXPECT_EQ(texelOf(noAlbedo->thumbnail)[3], 0) << "a layer off the shown channel is empty";
    expectTexel(texelOf(masked->maskThumbnail), {137, 137, 137, 255}, "mask with its stack");
    expectTexel(texelOf(maskChild->thumbnail), {188, 188, 188, 255}, "mask child's content");
}

TEST_F(GraphThumbnailsGpu, ThumbnailsFollowAnEditAndGoWithTheirLayer)
{
    Layer* root = project->getRootLayer();
    Layer* layer = addFill(root, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    root->allocThumbnails(project->getThumbnailBufferDesc(false));
    expectTexel(texelOf(layer->thumbnail), {0, 0, 0, 0}, "transparent before the first pass");
    EXPECT_TRUE(project->gatherLayerThumbnails().has(kThumbAlbedo));
    project->renderLayerThumbnails(ChannelBitmask(), true);
    EXPECT_EQ(project->gatherLayerThumbnails().word(), 0u) << "nothing changed since";

    dynamic_cast<CompositorTestFillEffect*>(layer->effect.get())->color = vec4(0.0f, 1.0f, 0.0f, 1.0f);
    const ChannelBitmask stale = project->gatherLayerThumbnails();
    EXPECT_EQ(stale.word(), 1u << kThumbAlbedo) << "the content changed, not the masks";
    project->renderLayerThumbnails(stale, false);
    expectTexel(texelOf(layer->thumbnail), {0, 255, 0, 255}, "after the edit");

    // A copy draws into thumbnails of its own.
    SmartReference<Layer> copy = layer->clone();
    ASSERT_TRUE(copy->thumbnail);
    EXPECT_NE(copy->thumbnail.get(), layer->thumbnail.get());

    // Counted in the memory report, and released with the layer.
    ProjectVRAMDetails details;
    root->collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[Layer::kVRAMCategoryThumbnails], 4u * kThumbSide * kThumbSide * 4u)
        << "the root's two and the layer's";
    const SmartReference<TextureResource> thumbnail = layer->thumbnail;
    const SmartReference<TextureResource> maskThumbnail = layer->maskThumbnail;
    root->removeChild(layer);
    copy = nullptr;
    EXPECT_EQ(thumbnail->refCount, 1) << "only this test holds it";
    EXPECT_EQ(maskThumbnail->refCount, 1);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A thumbnail keeps the tile's orientation: what lies in the content's first rows lies
// in the thumbnail's first rows, as in the channel texture the composite writes.
TEST_F(GraphThumbnailsGpu, ThumbnailsKeepTheTilesOrientation)
{
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(16, 16, false, true);
    desc.loadStore = false;
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t row = 0; row < 16; ++row)
        for (size_t x = 0; x < 16; ++x) {
            uint8_t* p = &texels[(row * 16 + x) * 4];
            // BGRA: red in the first half of the rows, blue in the second.
            p[0] = row < 8 ? 0 : 255;
            p[2] = row < 8 ? 255 : 0;
            p[3] = 255;
        }
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = 16 * 4;
    data.slicePitch[0] = uint32_t(texels.size());
    SmartReference<TextureResource> content =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    ASSERT_TRUE(content);
    Layer* layer = addFill(project->getRootLayer(), vec4(1.0f, 1.0f, 1.0f, 1.0f));
    dynamic_cast<CompositorTestFillEffect*>(layer->effect.get())->texture = content;
    project->getRootLayer()->allocThumbnails(project->getThumbnailBufferDesc(false));
    project->renderLayerThumbnails(ChannelBitmask(), true);

    SmartReference<Image> back = LayerPaintSupport::downloadTexture(layer->thumbnail.get(), false);
    ASSERT_TRUE(back);
    const uint8_t* first = back->getData() + 1 * back->getRowSize();
    const uint8_t* last = back->getData() + (kThumbSide - 2) * back->getRowSize();
    EXPECT_EQ(first[2], 255) << "red in the first rows";
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(last[0], 255) << "blue in the last rows";
    EXPECT_EQ(last[2], 0);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

SmartReference<TextureResource> solidTexture(uint32_t side, uint8_t red, uint8_t green, uint8_t blue,
                                             bool sRGB = false)
{
    rux::TextureDesc desc = ChannelFormat(4, 8, sRGB).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    std::vector<uint8_t> texels(size_t(side) * side * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        // BGRA in memory.
        texels[i] = blue;
        texels[i + 1] = green;
        texels[i + 2] = red;
        texels[i + 3] = 255;
    }
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = side * 4;
    data.slicePitch[0] = uint32_t(texels.size());
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
}

// Channel thumbnails: one for every channel of the project, drawn from the channel's
// texture of tile 1001 for the selected project only; channels that are not perceptual
// colour are shown sRGB-encoded; a channel leaving the project releases its thumbnail.
TEST_F(GraphThumbnailsGpu, ChannelThumbnailsShowEachChannelsTextureForTheSelectedProject)
{
    constexpr int32_t kRoughness = 5;
    constexpr int32_t kMetalness = 6;
    project->channels = ChannelBitmask((1u << kThumbAlbedo) | (1u << kRoughness) | 1u);
    project->setChannelSet(kThumbAlbedo, TextureResourceSet::create(solidTexture(16, 255, 0, 0)));
    project->setChannelSet(kRoughness, TextureResourceSet::create(solidTexture(16, 128, 128, 128)));
    auto thumbOf = [this](int32_t channel) {
        return SmartReference<TextureResource>(project->getChannelThumbnail(channel));
    };

    // Not the selected project: the thumbnails are made but not drawn.
    LayerProject::setSelectedProject(nullptr);
    project->rebuildChannelThumbnails();
    ASSERT_TRUE(project->getChannelThumbnail(kThumbAlbedo));
    ASSERT_TRUE(project->getChannelThumbnail(kRoughness));
    EXPECT_FALSE(project->getChannelThumbnail(kMetalness)) << "not a channel of the project";
    expectTexel(texelOf(thumbOf(kThumbAlbedo)), {0, 0, 0, 0}, "another project's");

    LayerProject::setSelectedProject(project.get());
    const TextureResource* albedo = project->getChannelThumbnail(kThumbAlbedo);
    project->rebuildChannelThumbnails();
    EXPECT_EQ(project->getChannelThumbnail(kThumbAlbedo), albedo) << "the same description keeps its texture";
    expectTexel(texelOf(thumbOf(kThumbAlbedo)), {255, 0, 0, 255}, "albedo");
    const bool encoded = !project->getFinalChannelFormat(kRoughness).srgb;
    const int grey = encoded ? 188 : 128; // 128/255 encoded as sRGB
    expectTexel(texelOf(thumbOf(kRoughness)), {grey, grey, grey, 255}, "roughness");

    // Only the given channels are drawn again.
    project->setChannelSet(kThumbAlbedo, TextureResourceSet::create(solidTexture(16, 0, 255, 0)));
    project->setChannelSet(kRoughness, TextureResourceSet::create(solidTexture(16, 0, 0, 0)));
    project->renderChannelThumbnails(ChannelBitmask(1u << kThumbAlbedo));
    expectTexel(texelOf(thumbOf(kThumbAlbedo)), {0, 255, 0, 255}, "albedo redrawn");
    expectTexel(texelOf(thumbOf(kRoughness)), {grey, grey, grey, 255}, "roughness kept");

    const SmartReference<TextureResource> roughness(project->getChannelThumbnail(kRoughness));
    project->channels = ChannelBitmask(1u << kThumbAlbedo);
    project->rebuildChannelThumbnails();
    EXPECT_FALSE(project->getChannelThumbnail(kRoughness));
    EXPECT_EQ(roughness->refCount, 1) << "only this test holds the left channel's thumbnail";
    LayerProject::setSelectedProject(nullptr);
}

// A colour in a perceptual channel shows as the colour itself, sRGB-encoded like every
// other channel's values: a layer's thumbnail whether its stack is worked in 8-bit sRGB
// or at 16 bits, and the channel's thumbnail of an 8-bit sRGB texture (whose bytes are
// already that encoding). They showed the linear values as raw bytes: darker.
TEST_F(GraphThumbnailsGpu, PerceptualColourThumbnailsShowTheColourEncoded)
{
    const vec4 colour(0.2f, 0.5f, 0.8f, 1.0f);
    const std::array<int, 4> shown = {124, 188, 231, 255};
    Layer* layer = addFill(project->getRootLayer(), colour);
    project->getRootLayer()->allocThumbnails(project->getThumbnailBufferDesc(false));
    const uint8_t saved = LayerProject::perf[13];
    for (const uint8_t wide : {uint8_t(0), uint8_t(1)}) {
        LayerProject::perf[13] = wide;
        SCOPED_TRACE(wide ? "worked at 16 bits" : "worked in 8-bit sRGB");
        ASSERT_EQ(project->getCompoChannelFormat(kThumbAlbedo).bits, wide ? 16u : 8u);
        project->renderLayerThumbnails(ChannelBitmask(), true);
        expectTexel(texelOf(layer->thumbnail), shown, "the layer's thumbnail");
    }
    LayerProject::perf[13] = saved;

    LayerProject::setSelectedProject(project.get());
    project->setChannelSet(kThumbAlbedo, TextureResourceSet::create(solidTexture(16, 124, 188, 231, true)));
    project->rebuildChannelThumbnails();
    expectTexel(texelOf(SmartReference<TextureResource>(project->getChannelThumbnail(kThumbAlbedo))), shown,
                "the channel's thumbnail");
    LayerProject::setSelectedProject(nullptr);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// What a mask thumbnail shows: a mask base alone its one value (also in a hidden group,
// and clamped), a varying base its picture, a base with a stack the stack; in another
// channel's pass only a stack is drawn again.
TEST_F(GraphThumbnailsGpu, MaskThumbnailsShowTheBaseValueOrTheComposite)
{
    struct Case {
        const char* name;
        float base;         // the mask base's grey
        bool textured;      // the base fills from a texture of 128 grey instead
        bool stack;         // a Multiply mask child of 0.5 above the base
        bool hiddenParent;  // the layer sits in a hidden group
        int32_t channel;    // the pass drawn after the Mask channel's
        int shown;          // the thumbnail's grey after both passes
    };
    // 0.25 encodes to 137, 0.5 to 188, 128/255 to 188, 0.125 (0.25 x 0.5) to 99.
    const Case cases[] = {
        {"a base alone", 0.25f, false, false, false, 0, 137},
        {"a base alone in a hidden group", 0.5f, false, false, true, 0, 188},
        {"a base above one", 1.5f, false, false, false, 0, 255},
        {"a textured base", 0.25f, true, false, false, 0, 188},
        {"a base with a stack", 0.25f, false, true, false, 0, 99},
        {"a stack in the albedo pass", 0.25f, false, true, false, kThumbAlbedo, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer* root = project->getRootLayer();
        Layer* parent = root;
        if (c.hiddenParent) {
            parent = addFill(root, vec4(0.0f, 0.0f, 0.0f, 1.0f));
            parent->effect = SmartReference<LayerEffect>();
            parent->visible = false;
        }
        Layer* layer = addFill(parent, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        setMaskBase(layer, vec4(c.base, c.base, c.base, 1.0f));
        if (c.textured)
            dynamic_cast<CompositorTestFillEffect*>(layer->maskEffect.get())->texture = solidTexture(16, 128, 128, 128);
        if (c.stack)
            addFill(layer, vec4(0.5f, 0.5f, 0.5f, 1.0f), true);
        root->allocThumbnails(project->getThumbnailBufferDesc(false));
        project->getFinalCompositor()->renderThumb(root->uid, 0, Compositor::Config());
        project->getFinalCompositor()->renderThumb(root->uid, c.channel, Compositor::Config());
        expectTexel(texelOf(layer->maskThumbnail), {c.shown, c.shown, c.shown, 255}, c.name);
        root->removeChild(c.hiddenParent ? parent : layer);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

uint64_t gThumbNow = 0;

// The request pile draws channel thumbnails of what it composited half a second after
// the composite settled, as it draws the layer thumbnails.
TEST_F(GraphThumbnailsGpu, ChannelThumbnailsFollowTheCompositeHalfASecondLater)
{
    gThumbNow = 1000000;
    LayerProject::environment = {[] { return gThumbNow; }, [] { return false; }, [] { return true; }};
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(16, 16, false, true);
    desc.loadStore = false;
    project->setChannelSet(kThumbAlbedo, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    project->validateLinkedMeshes();
    LayerProject::clearRecompositePile();
    LayerProject::selected = project.get();
    project->rebuildChannelThumbnails();
    const SmartReference<TextureResource> thumbnail(project->getChannelThumbnail(kThumbAlbedo));
    ASSERT_TRUE(thumbnail);
    Layer* layer = addFill(project->getRootLayer(), vec4(1.0f, 0.0f, 0.0f, 1.0f));
    auto tick = [this] {
        project->requestComposite({LayerProject::RequestPartial, {}}, "tick");
        LayerProject::processRecompositePile(false);
    };

    // The first composite settles; its thumbnails wait for the quiet time.
    for (int i = 0; i < 3; ++i) {
        tick();
        gThumbNow += 500000;
    }
    tick();
    expectTexel(texelOf(thumbnail), {255, 0, 0, 255}, "the composited red");

    dynamic_cast<CompositorTestFillEffect*>(layer->effect.get())->color = vec4(0.0f, 0.0f, 1.0f, 1.0f);
    tick();
    gThumbNow += 500000;
    tick();
    expectTexel(texelOf(thumbnail), {255, 0, 0, 255}, "not before the quiet time");
    gThumbNow += 500000;
    tick();
    expectTexel(texelOf(thumbnail), {0, 0, 255, 255}, "the edit, half a second later");

    LayerProject::selected = nullptr;
    LayerProject::clearRecompositePile();
    LayerProject::environment = LayerProject::kDefaultEnvironment;
}

}  // namespace
}  // namespace qorv
