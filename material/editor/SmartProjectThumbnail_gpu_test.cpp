// Smart-project thumbnails on the device: the private project composited by the graph
// compositor and drawn by the material previewer on its preview shape.

#include "texproject/SmartProject.h"

#include "image/texture/TextureResourceSet.h"
#include "texproject/SmartMaterial.h"

#include "core/Resource.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/editor/SmartProjectPreview.h"
#include "render/SkyBoxResource.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// Channel indices, used both as bit positions in a ChannelBitmask and as the channel a fill's
// colour is set on.
constexpr int32_t kThumbAlbedo = 2, kThumbRoughness = 5;
// Small tiles keep the composite cheap on the CPU driver; the thumbnail's size is its own.
constexpr uint32_t kThumbTileSide = 128;

// What a thumbnail holds, told by alpha. The colours are sums over the covered texels, so a mean
// needs dividing by covered, which may be 0.
struct ThumbCoverage {
    uint32_t covered = 0;
    double red = 0, green = 0, blue = 0;
    bool cornersClear = true;
};

// Reads the image as tightly packed rows of four bytes in RGBA order: in a picture 64 wide, texel
// (1, 2) starts at byte (2 * 64 + 1) * 4 = 516.
ThumbCoverage measureThumb(const Image& image)
{
    ThumbCoverage out;
    const uint32_t w = image.getWidth(), h = image.getHeight();
    const uint8_t* data = image.getData();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = data + (size_t(y) * w + x) * 4;
            // Only the four corner texels pass this test, and one with any alpha at all clears the
            // flag for good.
            if ((x == 0 || x == w - 1) && (y == 0 || y == h - 1))
                out.cornersClear = out.cornersClear && p[3] == 0;
            // Texels less than about half opaque count neither as covered nor in the sums, so the
            // empty background and faint edges don't pull the colours down.
            if (p[3] < 128)
                continue;
            ++out.covered;
            out.red += p[0], out.green += p[1], out.blue += p[2];
        }
    return out;
}

// Installs what a thumbnail needs: the effect services, the graph compositor and the preview hook.
// Letting the cached shaders and textures go at the end of the suite is inherited from
// PreviewerGpuTest.
class SmartProjectThumbnailGpu : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before anything is installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        registerEffectServices();
        Compositor::setFactory(&GraphCompositor::create);
        SmartMaterial::makePreview = &makeSmartProjectPreview;
    }
    // Runs after a skipped SetUp too, so it must do no harm when nothing was installed. The
    // factory and the hook outlive the fixture and would otherwise reach the next test; they and
    // the recomposite pile are cleared before the base tears down.
    void TearDown() override
    {
        SmartMaterial::makePreview = nullptr;
        Compositor::setFactory(nullptr);
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }

    // A smart project made the normal way and then shrunk to 128 x 128. When creation fails the
    // result has no project, which callers check for.
    static SmartMaterial::SmartProject makeSmall(ChannelBitmask channels, bool flat = false)
    {
        SmartMaterial::SmartProject smart = SmartMaterial::createSmartProjectWithChannels(channels, flat, nullptr);
        if (smart.project) {
            // Edits a copy of the options, so those other than the size keep the values the
            // project was created with.
            LayerProject::ProjectOptions options = smart.project->options;
            options.width = options.height = kThumbTileSide;
            smart.project->setProjectOptions(options);
            smart.project->finalizeChannelList();
        }
        return smart;
    }
    // Adds a layer with a flat colour fill under the parent. As a mask the colour goes to channel
    // 0 and the layer into the mask stack; otherwise it goes to Albedo and the colour stack. Null
    // when the factory gives no fill effect.
    static Layer* addFill(Layer* parent, const vec4& albedo, bool asMask)
    {
        SmartReference<Effect> made = allocateEffectByType(kEffectTypeFill, nullptr);
        auto* fill = dynamic_cast<EffectFill*>(made.get());
        if (!fill)
            return nullptr;
        fill->setChannelColor(asMask ? 0 : kThumbAlbedo, albedo);
        SmartReference<Layer> layer(new Layer());
        layer->effect = SmartReference<LayerEffect>(made.get());
        layer->effect->setOwner(layer.get());
        if (asMask)
            parent->addMaskChild(layer, nullptr);
        else
            parent->addColorChild(layer, nullptr);
        // A borrowed pointer: the local reference ends here, and the parent's child list is what
        // keeps the layer alive.
        return layer.get();
    }
};

TEST_F(SmartProjectThumbnailGpu, ANewSmartProjectHasTheChannelsAndItsThumbnailMaterialOnTheShape)
{
    // Bits 2, 5 and 10, a word of 4 + 32 + 1024 = 1060. The gaps let the loop at the end check
    // that channels left out get no thumbnail.
    const ChannelBitmask channels((1u << kThumbAlbedo) | (1u << kThumbRoughness) | (1u << 10));
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "shape");
        SmartMaterial::SmartProject smart = SmartMaterial::createSmartProjectWithChannels(channels, flat, nullptr);
        ASSERT_TRUE(smart.project && smart.previewer && smart.material);
        EXPECT_EQ(smart.project->channels.word(), channels.word());
        EXPECT_EQ(smart.project->options.width, SmartMaterial::kSmartProjectSize);
        EXPECT_EQ(smart.project->options.height, SmartMaterial::kSmartProjectSize);
        EXPECT_EQ(smart.material->name, SmartMaterial::kThumbnailMaterialName);
        EXPECT_TRUE(smart.project->hasLinkedMaterial(smart.material.get()));
        SubMeshSceneObject* shape = smart.previewer->getSubMesh();
        ASSERT_NE(shape, nullptr);
        // The same material object, not an equal one: what the project links its channels into
        // must be what the shape is drawn with.
        EXPECT_EQ(shape->getMaterial(), smart.material.get());
        // The project sits in the preview's own scene.
        ASSERT_NE(smart.project->owner, nullptr);
        EXPECT_EQ(smart.project->owner->scene, smart.previewer->getScene());
        EXPECT_FALSE(smart.project->inEditorScene());
        EXPECT_FALSE(smart.project->linkedMeshes.meshes.empty()) << "the shape is what the project paints";
        // The private root has its thumbnails, and every channel its channel thumbnail.
        EXPECT_TRUE(smart.project->getRootLayer()->thumbnail);
        EXPECT_TRUE(smart.project->getRootLayer()->maskThumbnail);
        for (int32_t c = 0; c < kChannelCount; ++c)
            EXPECT_EQ(smart.project->getChannelThumbnail(c) != nullptr, channels.has(c)) << "channel " << c;
    }
}

// The composited paint reaches the shape through the linked material; the checker goes
// again, and the image has the asked size whatever it is.
TEST_F(SmartProjectThumbnailGpu, TheThumbnailShowsTheCompositedLayersOnTheShape)
{
    // The fill is put inside smart.layer rather than directly under the root, so the picture also
    // depends on a nested layer being composited.
    SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo));
    ASSERT_TRUE(smart.project);
    Layer* root = smart.project->getRootLayer();
    smart.layer = SmartReference<Layer>(new Layer());
    root->addColorChild(smart.layer, nullptr);
    ASSERT_NE(addFill(smart.layer.get(), vec4(1.0f, 0.0f, 0.0f, 1.0f), false), nullptr);
    const size_t before = root->colorChildren.size();

    // A size that is neither square nor that of the 128 tiles shows that width and height are
    // taken from the arguments and are not swapped.
    SmartReference<Image> image = SmartMaterial::generateProjectThumbnail(smart, 64, 48, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 64u);
    EXPECT_EQ(image->getHeight(), 48u);
    EXPECT_EQ(image->getFormat(), ImageFormat::RGBA8);
    EXPECT_EQ(root->colorChildren.size(), before) << "the checker is taken out again";
    // The count alone would miss a checker left in place of the layer, so the remaining child is
    // compared as well.
    EXPECT_EQ(root->colorChildren.front().get(), smart.layer.get());

    const ThumbCoverage red = measureThumb(*image);
    EXPECT_TRUE(red.cornersClear);
    // More than 3072 / 20 = 153 texels. Without this floor the colour checks below could rest on a
    // few stray texels.
    ASSERT_GT(red.covered, 64u * 48u / 20u) << "the shape fills part of the picture";
    // Both sums run over the same texels, so comparing them compares the means. A ratio is used
    // because lighting changes the brightness of the red.
    EXPECT_GT(red.red, 2.0 * red.green) << "the red fill shows on the shape";
    EXPECT_GT(red.red, 2.0 * red.blue);
}

// The flat square faces the previewer's camera and fills the picture with the paint
// (the smart-material shape is the case above).
TEST_F(SmartProjectThumbnailGpu, TheFlatPreviewShowsThePaintOnTheSquare)
{
    SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo), true);
    ASSERT_TRUE(smart.project);
    smart.layer = SmartReference<Layer>(new Layer());
    smart.project->getRootLayer()->addColorChild(smart.layer, nullptr);
    ASSERT_NE(addFill(smart.layer.get(), vec4(1.0f, 0.0f, 0.0f, 1.0f), false), nullptr);
    SmartReference<Image> image = SmartMaterial::generateProjectThumbnail(smart, 32, 32, false);
    ASSERT_TRUE(image);
    const ThumbCoverage seen = measureThumb(*image);
    // More than 768 of 1024 texels. The corners aren't checked here, since a square that fills the
    // picture may cover them.
    EXPECT_GT(seen.covered, 32u * 32u * 3u / 4u) << "the square fills most of the picture";
    EXPECT_GT(seen.red, 2.0 * seen.green) << "the red fill shows on the square";
}

// Only the checker: what the pattern adds shows, and a thumbnail without it differs.
TEST_F(SmartProjectThumbnailGpu, ThePatternLayerShowsUnderAnEmptyTree)
{
    SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo));
    ASSERT_TRUE(smart.project);
    // Both pictures come from the same project with no layers, so the pattern argument is the only
    // input that differs between the calls.
    SmartReference<Image> plain = SmartMaterial::generateProjectThumbnail(smart, 48, 48, false);
    SmartReference<Image> pattern = SmartMaterial::generateProjectThumbnail(smart, 48, 48, true);
    ASSERT_TRUE(plain && pattern);
    EXPECT_TRUE(smart.project->getRootLayer()->colorChildren.empty());
    // Compares 48 * 48 * 4 = 9216 bytes; a single differing byte is enough.
    EXPECT_NE(std::memcmp(plain->getData(), pattern->getData(), size_t(48) * 48 * 4), 0);
}

// A smart mask's material loses its surface and microsurface for good.
TEST_F(SmartProjectThumbnailGpu, ASmartMaskThumbnailEmptiesTheSurfaceSlots)
{
    SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo));
    ASSERT_TRUE(smart.project && smart.material);
    smart.isMask = true;
    smart.layer = SmartReference<Layer>(new Layer());
    smart.project->getRootLayer()->addColorChild(smart.layer, nullptr);
    ASSERT_NE(addFill(smart.layer.get(), vec4(1.0f, 1.0f, 1.0f, 1.0f), true), nullptr);
    // Shows that the surface slot was filled to begin with, so finding it null later is the
    // thumbnail's doing.
    ASSERT_NE(smart.material->getSubroutine(SlotSurface), nullptr);
    // The second pass starts from a material whose slots are already empty and must still give an
    // image.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        SmartReference<Image> image = SmartMaterial::generateProjectThumbnail(smart, 32, 32, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(smart.material->getSubroutine(SlotSurface), nullptr);
        EXPECT_EQ(smart.material->getSubroutine(SlotMicrosurface), nullptr);
        EXPECT_EQ(smart.layer->maskChildren.size(), 1u) << "the checker left the mask stack";
    }
}

// The shape shows the mask itself, grey: a white mask bright, a black one dark.
TEST_F(SmartProjectThumbnailGpu, ASmartMaskThumbnailShowsTheMask)
{
    // Value of the mask fill, and whether the shape should come out bright or dark.
    const struct {
        float value;
        bool bright;
    } cases[] = {{1.0f, true}, {0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo));
        ASSERT_TRUE(smart.project && smart.material);
        smart.isMask = true;
        smart.layer = SmartReference<Layer>(new Layer());
        smart.project->getRootLayer()->addColorChild(smart.layer, nullptr);
        ASSERT_NE(addFill(smart.layer.get(), vec4(c.value, c.value, c.value, 1.0f), true), nullptr);
        SmartReference<Image> image = SmartMaterial::generateProjectThumbnail(smart, 48, 48, false);
        ASSERT_TRUE(image);
        const ThumbCoverage seen = measureThumb(*image);
        // Coverage goes by alpha, so a black mask must still draw the shape opaque. The floor of
        // 115 texels also keeps the divisions below away from zero.
        ASSERT_GT(seen.covered, 48u * 48u / 20u);
        // Mean of the three colours per covered texel: with 200 covered and each sum at 40000, it
        // is 120000 / 600 = 200, which counts as bright.
        const double mean = (seen.red + seen.green + seen.blue) / (3.0 * seen.covered);
        if (c.bright)
            EXPECT_GT(mean, 150.0);
        else
            EXPECT_LT(mean, 60.0);
        // Lighting may tint the shape a little, so red and blue may differ by up to 12 levels on
        // average.
        EXPECT_NEAR(seen.red / seen.covered, seen.blue / seen.covered, 12.0) << "grey";
    }
}

// Failure is an empty reference, both for a smart project that holds no project and for a width
// that is zero, negative or too large. The height stays at a valid 32, so the width alone is at
// fault.
TEST_F(SmartProjectThumbnailGpu, NothingToDrawGivesNoThumbnail)
{
    SmartMaterial::SmartProject none;
    EXPECT_FALSE(SmartMaterial::generateProjectThumbnail(none, 32, 32, true));
    SmartMaterial::SmartProject smart = makeSmall(ChannelBitmask(1u << kThumbAlbedo));
    for (const int side : {0, -1, 16385}) {
        SCOPED_TRACE(side);
        EXPECT_FALSE(SmartMaterial::generateProjectThumbnail(smart, side, 32, false));
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Isolated layers render against the preview shape's own five maps, loaded for each
// smart project afresh.
TEST_F(SmartProjectThumbnailGpu, IsolatedLayersReadThePreviewShapesMaps)
{
    // A plain project built by hand, not through the smart-project functions. Its root layer is
    // given the same channel set as the project.
    LayerProject source;
    source.channels = ChannelBitmask(1u << kThumbAlbedo);
    source.getRootLayer()->channels = source.channels;
    Layer* fill = addFill(source.getRootLayer(), vec4(0.2f, 0.4f, 0.6f, 1.0f), false);
    ASSERT_NE(fill, nullptr);
    // Isolation takes no layer argument; the fill is marked by selecting it in the source first.
    source.select(fill);
    // Isolated twice from one source, so the two results can be compared and the source is shown
    // to be still usable after the first.
    SmartMaterial::SmartProject first = SmartMaterial::isolateSmartLayers(&source, false);
    SmartMaterial::SmartProject second = SmartMaterial::isolateSmartLayers(&source, false);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (uint32_t id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        const TextureResourceSet* a = first.project->inputMaps[id].textureSet.get();
        const TextureResourceSet* b = second.project->inputMaps[id].textureSet.get();
        ASSERT_TRUE(a && b);
        // Different set objects for the same map: the two smart projects don't share one.
        EXPECT_NE(a, b);
        ASSERT_FALSE(a->getEntries().empty());
        // The width of the first entry tells that a real map was loaded, not merely that a set
        // exists.
        EXPECT_EQ(a->getEntries().front()->getTexture().getDesc().width, 256u);
        EXPECT_TRUE(first.project->inputMaps[id].enabled);
    }
}

}  // namespace
}  // namespace qorv
