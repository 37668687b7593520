// On the device: what the viewport and the layer rows show of one layer (rendered by
// the graph compositor on the painting tiles), and the picture of a layer that copying
// layers puts on the clipboard for other programs.
#include "texproject/compositor/GraphCompositor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "gui/GUIRect.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/TileGBuffer.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/SeamPadding.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kShownAlbedo = 2;
constexpr uint32_t kShownSide = 16;

using Texel = std::array<int, 4>;

class LayerDisplayGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask((1u << kShownAlbedo) | 1u);
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kShownSide;
        for (int32_t u : {0, 1}) {
            desc.tile.u = u;
            project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
            project->options.tiles.push_back(desc);
        }
        LayerProject::selected = project.get();
        WindowSystem::setHeadless(true);
        WindowSystem::clearClipboard();
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        project.reset();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    Layer* addFill(Layer* parent, const vec4& color, bool asMask = false)
    {
        SmartReference<Layer> layer(new Layer);
        layer->uid = Layer::generateUID();
        auto* effect = new CompositorTestFillEffect(color);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        layer->parent = parent;
        if (asMask) {
            layer->channels = ChannelBitmask(0xFFFFFFu);
            parent->maskChildren.push_back(layer);
        } else {
            layer->channels = project->channels;
            parent->colorChildren.push_back(layer);
        }
        return layer.get();
    }

    // The middle texel of a texture as RGBA; -1s without one.
    static Texel middleOf(TextureResource* texture)
    {
        Texel rgba{-1, -1, -1, -1};
        SmartReference<Image> back = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
        if (!back)
            return rgba;
        const uint32_t bytes = back->getRowSize() / back->getWidth();
        const uint8_t* p = back->getData() + (back->getHeight() / 2) * back->getRowSize() + (back->getWidth() / 2) * bytes;
        if (bytes == 4 && back->getFormat() == ImageFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        if (bytes == 4)
            return {p[0], p[1], p[2], p[3]};
        return {p[0], bytes > 1 ? p[1] : 0, 0, 255};
    }

    std::unique_ptr<LayerProject> project;
};

TEST_F(LayerDisplayGpu, ALayersOwnDisplayIsRenderedOnItsTilesAndTheCompositeIsTheChannelSet)
{
    Layer* root = project->getRootLayer();
    Layer* red = addFill(root, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    addFill(root, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    red->excludedTiles.insert(UDIMTile{1, 0});

    SmartReference<TextureResourceSet> own = LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, false, true, nullptr);
    ASSERT_TRUE(own);
    ASSERT_NE(own->at(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(own->at(UDIMTile{1, 0}), nullptr) << "tile 1002 is switched off for the layer";
    EXPECT_EQ(middleOf(own->at(UDIMTile{0, 0})), (Texel{255, 0, 0, 255})) << "the layer alone, not the blue above";
    EXPECT_EQ(own->at(UDIMTile{0, 0})->getTexture().getDesc().width, kShownSide);

    // A thumbnail's rectangle sets the size of what is rendered.
    const GUIRect thumb = GUIRect::fromXYWH(0.0f, 0.0f, 4.0f, 4.0f);
    SmartReference<TextureResourceSet> small = LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, false, false, &thumb);
    ASSERT_TRUE(small && small->at(UDIMTile{0, 0}));
    EXPECT_EQ(small->at(UDIMTile{0, 0})->getTexture().getDesc().width, 4u);

    // The whole project shows the composited channel textures themselves, every tile.
    EXPECT_EQ(LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, true, true, nullptr), nullptr)
        << "no composite yet";
    SmartReference<TextureResourceSet> composite = TextureResourceSet::create();
    project->setChannelSet(kShownAlbedo, composite);
    EXPECT_EQ(LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, true, true, nullptr).get(), composite.get());
}

// A layer's own display is padded beyond the UV islands on every tile whose G-buffer
// has a padding lookup; thumbnails and the composite are not.
TEST_F(LayerDisplayGpu, ALayersOwnDisplayIsPaddedWhereATileHasAPaddingLookup)
{
    Layer* red = addFill(project->getRootLayer(), vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // Tile 1001 gets the G-buffer of a quad over part of it; 1002 none.
    testing::GBufferTestScene meshes({{{0.25f, 0.25f}, {0.75f, 0.5f}, {-1.0f, 0.5f, 2.0f}, {4.0f, 0.0f, 0.0f},
                                       {0.0f, 3.0f, -3.0f}, {0.0f, 0.70710678f, 0.70710678f}}},
                                     kShownSide, kShownSide);
    SmartReference<GBuffer> gbuffer =
        TileGBuffer::generate(meshes.project.linkedMeshes, kShownSide, kShownSide, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    project->linkedMeshes.getGBuffers().push_back(gbuffer);

    uint32_t passes = SeamPadding::passCount;
    SmartReference<TextureResourceSet> own = LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, false, true, nullptr);
    ASSERT_TRUE(own && own->at(UDIMTile{0, 0}) && own->at(UDIMTile{1, 0}));
    EXPECT_EQ(SeamPadding::passCount, passes + 1) << "tile 1001 alone has a padding lookup";
    EXPECT_EQ(middleOf(own->at(UDIMTile{0, 0})), (Texel{255, 0, 0, 255})) << "padding keeps what it pads";

    passes = SeamPadding::passCount;
    const GUIRect thumb = GUIRect::fromXYWH(0.0f, 0.0f, 4.0f, 4.0f);
    ASSERT_TRUE(LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, false, false, &thumb));
    ASSERT_TRUE(LayerUtil::getDisplayTextureForLayer(red, kShownAlbedo, false, false, nullptr));
    EXPECT_EQ(SeamPadding::passCount, passes) << "unpadded displays";
    project->linkedMeshes.getGBuffers().clear();
}

// A fill that keeps whole buffers of its own for the shown channel, as a paint layer
// does.
class OwnBuffersEffect : public CompositorTestFillEffect {
public:
    using CompositorTestFillEffect::CompositorTestFillEffect;
    SmartReference<TextureResourceSet> getDisplayBufferSet(uint32_t channel) const override
    {
        return channel == uint32_t(kShownAlbedo) ? buffers : SmartReference<TextureResourceSet>();
    }
    SmartReference<TextureResourceSet> buffers;
};

TEST_F(LayerDisplayGpu, APaintLayerShownByItselfIsItsOwnBuffers)
{
    Layer* root = project->getRootLayer();
    SmartReference<Layer> layer(new Layer);
    layer->uid = Layer::generateUID();
    auto* effect = new OwnBuffersEffect(vec4(0.0f, 1.0f, 0.0f, 1.0f));
    effect->setOwner(layer.get());
    layer->effect = SmartReference<LayerEffect>(effect);
    layer->parent = root;
    layer->channels = project->channels;
    root->colorChildren.push_back(layer);

    // Painted on 1001, 1002 switched off for the layer: the buffer itself, no render.
    // (The transparent tiles that stand in for unpainted ones are the neutral sets' own
    // test: they are read from data files the validation run's folder does not hold.)
    rux::TextureDesc desc;
    desc.width = desc.height = kShownSide;
    SmartReference<TextureResource> painted = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    ASSERT_TRUE(painted);
    effect->buffers = TextureResourceSet::create(painted);
    layer->excludedTiles.insert(UDIMTile{1, 0});
    SmartReference<TextureResourceSet> own = LayerUtil::getDisplayTextureForLayer(layer.get(), kShownAlbedo, false, true, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->at(UDIMTile{0, 0}), painted.get()) << "no render: the buffer is shown";
    EXPECT_EQ(own->at(UDIMTile{1, 0}), nullptr) << "a tile switched off for the layer stays out";

    // A thumbnail renders at its size; without whole buffers the layer is rendered.
    const GUIRect thumb = GUIRect::fromXYWH(0.0f, 0.0f, 4.0f, 4.0f);
    SmartReference<TextureResourceSet> small =
        LayerUtil::getDisplayTextureForLayer(layer.get(), kShownAlbedo, false, false, &thumb);
    ASSERT_TRUE(small && small->at(UDIMTile{0, 0}));
    EXPECT_NE(small->at(UDIMTile{0, 0}), painted.get());
    EXPECT_EQ(small->at(UDIMTile{0, 0})->getTexture().getDesc().width, 4u);
    effect->buffers = nullptr;
    layer->excludedTiles.clear();
    SmartReference<TextureResourceSet> rendered =
        LayerUtil::getDisplayTextureForLayer(layer.get(), kShownAlbedo, false, true, nullptr);
    ASSERT_TRUE(rendered && rendered->at(UDIMTile{0, 0}));
    EXPECT_EQ(middleOf(rendered->at(UDIMTile{0, 0})), (Texel{0, 255, 0, 255}));
}

TEST_F(LayerDisplayGpu, TheMaskDisplayShowsMasksAndLeavesAHiddenMaskRootHidden)
{
    Layer* root = project->getRootLayer();
    Layer* plain = addFill(root, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    Layer* masked = addFill(root, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    auto* base = new CompositorTestFillEffect(vec4(0.5f, 0.5f, 0.5f, 1.0f));
    base->setOwner(masked);
    masked->maskEffect = SmartReference<LayerEffect>(base);
    Layer* child = addFill(masked, vec4(1.0f, 1.0f, 1.0f, 1.0f), true);
    masked->visible = false;

    // A layer without a mask shows the shared transparent tiles (none where the program
    // runs without its data folder), nothing rendered.
    SmartReference<TextureResourceSet> blank = LayerUtil::getDisplayTextureForLayer(plain, 0, false, true, nullptr);
    const SmartReference<TextureResourceSet> shared = LayerUtil::getBlankTextureSet(project->getPaintingTiles());
    EXPECT_EQ(bool(blank), bool(shared));
    if (blank && shared) {
        EXPECT_EQ(blank->at(UDIMTile{0, 0}), shared->at(UDIMTile{0, 0}));
        if (TextureResource* transparent = blank->at(UDIMTile{0, 0})) {
            EXPECT_EQ(middleOf(transparent)[3], 0);
        }
    }

    // From inside the stack the whole-project Mask display shows the mask root's mask,
    // though the root is hidden; the root stays hidden.
    SmartReference<TextureResourceSet> mask = LayerUtil::getDisplayTextureForLayer(child, 0, true, true, nullptr);
    ASSERT_TRUE(mask && mask->at(UDIMTile{0, 0}));
    EXPECT_EQ(middleOf(mask->at(UDIMTile{0, 0}))[0], 255) << "the white child over the base's 0.5";
    EXPECT_FALSE(masked->visible);
}

TEST_F(LayerDisplayGpu, CopiedLayersPutTheirPictureOnTheClipboard)
{
    Layer* red = addFill(project->getRootLayer(), vec4(1.0f, 0.0f, 0.0f, 1.0f));
    SmartReference<Image> image = LayerUtil::layerToImage(red, kShownAlbedo, UDIMTile{}, 0xFFFFFFFFu);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(image->getWidth(), kShownSide) << "the project's descriptor of tile 1001";
    const uint8_t* p = image->getData() + (kShownSide / 2) * image->getRowSize() + (kShownSide / 2) * 4;
    EXPECT_EQ((Texel{p[2], p[1], p[0], p[3]}), (Texel{255, 0, 0, 255}));
    SmartReference<Image> limited = LayerUtil::layerToImage(red, kShownAlbedo, UDIMTile{}, 4);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->getWidth(), 4u);
    EXPECT_EQ(limited->getHeight(), 4u);
    EXPECT_EQ(LayerUtil::layerToImage(nullptr, kShownAlbedo, UDIMTile{}, 4), nullptr);
    // A mask comes out grey: its value in every colour component, opaque.
    Layer* maskChild = addFill(red, vec4(0.5f, 0.5f, 0.5f, 1.0f), true);
    SmartReference<Image> mask = LayerUtil::layerToImage(maskChild, 0, UDIMTile{}, 0xFFFFFFFFu);
    ASSERT_TRUE(mask);
    const uint8_t* m = mask->getData() + (kShownSide / 2) * mask->getRowSize() + (kShownSide / 2) * 4;
    EXPECT_GT(int(m[0]), 0);
    EXPECT_LT(int(m[0]), 255);
    EXPECT_EQ(int(m[0]), int(m[1]));
    EXPECT_EQ(int(m[1]), int(m[2]));
    EXPECT_EQ(int(m[3]), 255);
    red->maskChildren.clear();

    project->activeChannel = kShownAlbedo;
    project->select(red);
    LayerUtil::copySelectedLayers(red);
    EXPECT_TRUE(WindowSystem::getPayloadFromClipboard("Layers")) << "the picture comes beside the layers";
    SmartReference<Image> pasted;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(pasted));
    EXPECT_EQ(pasted->getWidth(), kShownSide);
}

}  // namespace
}  // namespace qorv
