#pragma once
// The device fixture of the effects' GPU tests: a texture project of one 64 x 64 tile
// whose Albedo channel (8-bit linear, so expected bytes are plain fractions) is
// composited by the graph compositor and read back.

#include "effects/Effect.h"

#include "image/Histogram.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace qorv::testing {

constexpr uint32_t kEffectGpuBlendStandard = 0;
constexpr int32_t kEffectGpuAlbedo = 2;
constexpr uint32_t kEffectGpuTileSide = 64;

// A solid colour on every channel: content below the layer under test.
class EffectGpuSolidContent : public LayerEffect, public GraphCompositeEffect {
public:
    explicit EffectGpuSolidContent(const vec4& c) : color(c) {}
    uint32_t getType() const override { return kEffectTypeFill; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new EffectGpuSolidContent(color));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return Hash().mix(channel).mix(color.x).mix(color.y).mix(color.z).mix(color.w).value;
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, nullptr, 7);
    }
    vec4 color;
};

// One texture on every channel: patterned content below the layer under test.
class EffectGpuTextureContent : public LayerEffect, public GraphCompositeEffect {
public:
    explicit EffectGpuTextureContent(SmartReference<TextureResource> t) : texture(std::move(t)) {}
    uint32_t getType() const override { return kEffectTypeFill; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new EffectGpuTextureContent(texture));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override { return Hash().mix(channel).value; }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, vec4(1, 1, 1, 1), &texture->getTexture(), 7);
    }
    SmartReference<TextureResource> texture;
};

// A tile of steps and a diagonal ramp, BGRA bytes: red checks, a green ramp, a blue box.
inline std::vector<uint8_t> effectGpuPattern()
{
    const uint32_t n = kEffectGpuTileSide;
    std::vector<uint8_t> bgra(size_t(n) * n * 4);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            uint8_t* p = &bgra[(size_t(y) * n + x) * 4];
            p[2] = ((x / 8 + y / 8) % 2) ? 200 : 60;
            p[1] = uint8_t((x * 3 + y) % 256);
            p[0] = (x > 20 && x < 40 && y > 10 && y < 50) ? 250 : 5;
            p[3] = 255;
        }
    return bgra;
}

// The bytes as an 8-bit linear texture of the tile (tile 1001); null when it cannot be made.
inline SmartReference<TextureResource> effectGpuPatternTexture(const std::vector<uint8_t>& bgra)
{
    rux::TextureDesc desc =
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false);
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = bgra.data();
    data.rowPitch[0] = kEffectGpuTileSide * 4u;
    data.slicePitch[0] = kEffectGpuTileSide * kEffectGpuTileSide * 4u;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

// The project paints Albedo alone, into one tile of kEffectGpuTileSide texels a side in
// 8-bit linear (the expected bytes are plain fractions); false when the tile's texture
// could not be made.
inline bool paintAlbedoOnly(LayerProject& project)
{
    project.channels = ChannelBitmask(1u << kEffectGpuAlbedo);
    project.getRootLayer()->channels = project.channels;
    PaintingTileDesc desc;
    desc.width = desc.height = kEffectGpuTileSide;
    project.paintingTiles.assign(1, PaintingTile(desc, true, &project));
    rux::TextureDesc textureDesc =
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    textureDesc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
    if (!texture)
        return false;
    project.setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(texture));
    return true;
}

// A layer of the effect on top of the project's root, with the blend and opacity on
// every channel.
inline Layer* addEffectLayerTo(LayerProject& project, const SmartReference<LayerEffect>& effect, uint32_t blend,
                               float opacity)
{
    SmartReference<Layer> layer(new Layer);
    effect->setOwner(layer.get());
    layer->effect = effect;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        layer->blend[c] = blend;
        layer->opacity[c] = opacity;
    }
    Layer* root = project.getRootLayer();
    layer->parent = root;
    root->colorChildren.push_back(layer);
    return layer.get();
}

// The project's Albedo composited afresh and read back (BGRA in memory), or null.
inline SmartReference<Image> compositedAlbedo(LayerProject& project)
{
    project.contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
    Compositor* compositor = project.getFinalCompositor();
    compositor->gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
    compositor->render(nullptr, Compositor::Config());
    return LayerPaintSupport::downloadTexture(project.getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
}

class EffectProjectGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        ASSERT_TRUE(paintAlbedoOnly(*project));
    }
    void TearDown() override
    {
        project.reset();
        releaseSparseImageGpuPrograms();
        // A texture set on a surface channel counts its histogram with a kept program.
        HistogramDB::clear();
        rux::test::GpuTest::TearDown();
    }

    Layer* addEffectLayer(const SmartReference<LayerEffect>& effect, uint32_t blend, float opacity)
    {
        return addEffectLayerTo(*project, effect, blend, opacity);
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    // Texel (5, 7) of the Albedo texture as RGBA bytes.
    std::array<int, 4> compositeAlbedoTexel()
    {
        SmartReference<Image> back = compositedAlbedo(*project);
        std::array<int, 4> rgba{-1, -1, -1, -1};
        if (!back)
            return rgba;
        const uint8_t* p = back->getData() + 7 * back->getRowSize() + 5 * 4;
        rgba = {p[2], p[1], p[0], p[3]}; // BGRA in memory
        return rgba;
    }

    std::unique_ptr<LayerProject> project;
};

// The same project with Albedo kept linear: an adjustment's sums reach the texture as
// they stand (a perceptual Albedo takes them on its encoded values).
class EffectLinearAlbedoGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (project)
            project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kColor8Linear;
    }
};


} // namespace qorv::testing
