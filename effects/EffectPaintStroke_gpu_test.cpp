// On the device: a stroke walked from stylus inputs and painted into a stroke buffer,
// laid onto a paint layer's surface and composited over the layer below.
#include "effects/EffectPaintStroke.h"
#include "effects/PaintEditorGpuTest.h"

#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStrokeSurface.h"
#include "effects/EffectPaintStrokeTube.h"
#include "effects/EffectPaintTestSupport.h"
#include "effects/EffectRasterized.h"
#include "geometry/ProjectVRAMDetails.h"
#include "gui/AutoWindow.h"
#include "gui/Slider.h"
#include "paint/BrushEditor.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"
#include "material/Material.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "paint/StrokePaint.h"
#include "paint/TransferToolSettings.h"
#include "paint/ToolPalette.h"
#include "paint/VPToolPaintBase.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/Projector.h"
#include "texproject/compositor/MaterialSurfaceFillDraw.h"
#include "texproject/compositor/TileGBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>

namespace qorv::testing {
namespace {

// A hard round brush of radius 0.05 UV dragged through the points, walked and painted.
StrokeBuffer paintStrokeAlong(std::initializer_list<vec2> points)
{
    PaintStroke stroke;
    stroke.brush.setValue(BrushSlot::Hardness, 1.0f);
    stroke.brush.setValue(BrushSlot::Size, 100.0f);
    stroke.brush.setValue(BrushSlot::Spacing, 0.1f);
    StrokeWalkSettings settings;
    for (const vec2& p : points) {
        SurfaceContact contact;
        contact.uv = vec4(p.x, p.y, 0, 0);
        addInputPoint(stroke, InputStrokePoint(contact, StrokeDynamicState{1, 1, 0}), settings);
        generateStrokeOutput(stroke, settings, false);
    }
    StrokeBuffer buffer{int(kEffectGpuTileSide), int(kEffectGpuTileSide)};
    finishStroke(stroke, settings, buffer, 1);
    return buffer;
}

using EffectPaintStrokeGpu = EffectProjectGpu;

TEST_F(EffectPaintStrokeGpu, AStrokeChangesExactlyTheTexelsUnderItAndShowsInTheComposite)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    ASSERT_TRUE(surface);
    surface->buffer = paintLayerClearTexture();
    const SmartReference<TextureResource> before = surface->buffer;
    const uint64_t hashBefore = surface->bufHash;

    // Through texel (5, 7), the one the fixture composites and reads back.
    const StrokeBuffer stroke = paintStrokeAlong({{5.5f / 64, 7.5f / 64}, {0.5f, 0.3f}, {0.7f, 0.3f}});
    ASSERT_TRUE(paintStrokeOnLayer(*paint, kEffectGpuAlbedo, UDIMTile{0, 0}, stroke, vec4(1, 0, 0, 1), 1.0f));
    EXPECT_NE(surface->buffer.get(), before.get());
    EXPECT_NE(surface->bufHash, hashBefore);

    SmartReference<Image> painted = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    SmartReference<Image> old = LayerPaintSupport::downloadTexture(before.get(), false);
    ASSERT_TRUE(painted && old);
    int changed = 0;
    for (int y = 0; y < int(kEffectGpuTileSide); ++y) {
        for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
            const uint8_t* p = painted->getData() + y * painted->getRowSize() + x * 4;
            const uint8_t* o = old->getData() + y * old->getRowSize() + x * 4;
            ASSERT_EQ(o[3], 0) << "the old texture, shared with undo, keeps its pixels at " << x << "," << y;
            const float coverage = stroke.at(x, y);
            if (coverage == 0.0f) {
                ASSERT_EQ(std::memcmp(p, o, 4), 0) << x << "," << y;
            } else if (coverage >= 1.0f) {
                ASSERT_EQ(p[2], 255) << x << "," << y;  // red, opaque (BGRA in memory)
                ASSERT_EQ(p[0], 0) << x << "," << y;
                ASSERT_EQ(p[3], 255) << x << "," << y;
            }
            changed += std::memcmp(p, o, 4) != 0;
        }
    }
    EXPECT_GT(changed, 40);

    EXPECT_EQ(compositeAlbedoTexel(), (std::array<int, 4>{255, 0, 0, 255}));
}

// A stroke laid on the CPU into a grey layer (value, alpha): over bare texels it lays
// its value opaque, where it covers half it lays the value at half alpha, and the eraser
// takes the alpha off (the alpha once moved toward the colour's second component).
TEST_F(EffectPaintStrokeGpu, AStrokeOnAGreyLayerLaysItsValueAndCoverageApart)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kGray8Linear;
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    ASSERT_TRUE(surface);
    const ChannelFormat format = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_EQ(format.components, 2);
    rux::TextureDesc desc = format.getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    SmartReference<Image> bare = Image::create(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, desc.format), "bare");
    ASSERT_TRUE(bare);
    std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
    surface->buffer = TextureResource::create(desc, bare, 0, 1001);
    const StrokeBuffer stroke = paintStrokeAlong({{0.3f, 0.5f}, {0.7f, 0.5f}});
    const vec4 grey(0.3f, 0.3f, 0.3f, 1.0f);
    const auto texel = [&](int x, int y) {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        const uint8_t* p = image ? image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 2 : nullptr;
        return p ? std::array<int, 2>{p[0], p[1]} : std::array<int, 2>{-1, -1};
    };
    ASSERT_TRUE(paintStrokeOnLayer(*paint, kEffectGpuAlbedo, UDIMTile{0, 0}, stroke, grey, 1.0f));
    const std::array<int, 2> covered = texel(32, 32);
    EXPECT_NEAR(covered[0], 77, 1) << "whole cover: the value";
    EXPECT_NEAR(covered[1], 255, 1) << "whole cover: opaque";
    EXPECT_EQ(texel(32, 5), (std::array<int, 2>{0, 0})) << "beside the stroke";
    ASSERT_TRUE(paintStrokeOnLayer(*paint, kEffectGpuAlbedo, UDIMTile{0, 0}, stroke, grey, 0.5f, nullptr, true));
    EXPECT_NEAR(texel(32, 32)[0], covered[0], 1) << "erased at half: the value stays";
    EXPECT_NEAR(texel(32, 32)[1], 128, 1) << "erased at half: half the alpha";
}

// What a Tube stroke lays of the tool's surface, drawn through the surface's fill: a
// textured channel its texture over the tile as it lies; a Fit To Brush surface a
// square of its own to run along the tube. A channel of a flat colour, one out of range
// and a UDIM texture set without the painted tile have none (the stroke lays the tool's
// colour).
TEST_F(EffectPaintStrokeGpu, ATubeTakesTheToolsSurfaceAsTheSurfacesFillDrawsIt)
{
    constexpr uint32_t kSide = 32;
    rux::TextureDesc targetDesc = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, false);
    targetDesc.format = rux::PIXEL_FORMAT_RGBA8;
    targetDesc.mipLevels = 1;
    targetDesc.renderTarget = true;
    rux::Texture target;
    ASSERT_TRUE(target.create(targetDesc));
    const auto texels = [](const rux::Texture& texture) {
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(texture), false);
        std::vector<uint8_t> out;
        if (image)
            out.assign(image->getData(), image->getData() + image->getDataSize());
        return out;
    };

    MaterialSurface coloured;
    coloured.projector.mode = Projector::UV;
    coloured.channel(kEffectGpuAlbedo).setColor(1.0f, 0.0f, 0.0f);
    {
        StrokeSurfaceContent content(coloured);
        bool along = true;
        EXPECT_FALSE(content.content(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0}, target, along));
        EXPECT_FALSE(content.content(uint32_t(kChannelCount), UDIMTile{0, 0}, target, along));
    }

    // A ramp: red counts columns, green rows.
    SmartReference<Image> ramp = Image::create(ImageDesc(kSide, kSide, ImageFormat::RGBA8), "tube surface");
    ASSERT_TRUE(ramp);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t* t = ramp->getData() + (size_t(y) * kSide + x) * 4;
            t[0] = uint8_t(x * 8), t[1] = uint8_t(y * 8), t[2] = 0, t[3] = 255;
        }
    rux::TextureDesc rampDesc = targetDesc;
    rampDesc.renderTarget = false;
    const SmartReference<TextureResource> rampTexture = TextureResource::create(rampDesc, ramp, 0, 1001);
    ASSERT_TRUE(rampTexture);
    MaterialSurface textured;
    textured.projector.mode = Projector::UV;
    textured.setTexture(kEffectGpuAlbedo, rampTexture);
    ASSERT_EQ(textured.whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::Texture);
    {
        StrokeSurfaceContent content(textured);
        bool along = true;
        const rux::Texture* laid = content.content(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0}, target, along);
        ASSERT_TRUE(laid);
        EXPECT_FALSE(along);
        const std::vector<uint8_t> got = texels(*laid), want = texels(rampTexture->getTexture());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1) << i / 4 << " " << i % 4;
    }
    textured.projector.mode = Projector::FitToBrush;
    {
        StrokeSurfaceContent content(textured);
        bool along = false;
        const rux::Texture* laid = content.content(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0}, target, along);
        ASSERT_TRUE(laid);
        EXPECT_TRUE(along);
        EXPECT_EQ(laid->getDesc().width, StrokeSurfaceContent::kAlongSide);
        EXPECT_EQ(laid->getDesc().height, StrokeSurfaceContent::kAlongSide);
    }
    // A solid material lays its mean; for a target of two channels (a grey channel's
    // paint) a grey with its alpha, covering whole.
    {
        SmartReference<Material> material(new Material());
        MaterialSurface solid(material);
        solid.solidMat = true;
        constexpr uint32_t kRoughness = 5;
        HistogramDB::storeMaterialChannelMean(HistogramDB::materialChannelKey(kRoughness, true, material->getHash()),
                                              vec4(0.3f, 0.3f, 0.3f, 0.0f));
        ASSERT_EQ(solid.whatMethod(int32_t(kRoughness)), MaterialSurface::Channel::SolidMaterial);
        rux::TextureDesc greyDesc = ChannelFormat(2, 8, false).getTextureDesc(kSide, kSide, false, false);
        greyDesc.mipLevels = 1;
        greyDesc.renderTarget = true;
        ASSERT_EQ(greyDesc.format, rux::PIXEL_FORMAT_RG8);
        rux::Texture grey;
        ASSERT_TRUE(grey.create(greyDesc));
        StrokeSurfaceContent content(solid);
        bool along = true;
        const rux::Texture* laid = content.content(kRoughness, UDIMTile{0, 0}, grey, along);
        ASSERT_TRUE(laid);
        const std::vector<uint8_t> got = texels(*laid);
        ASSERT_GE(got.size(), size_t(2));
        EXPECT_NEAR(got[0], 77, 1) << "the mean";
        EXPECT_EQ(got[1], 255) << "covering whole";
    }
    // UDIM textures with none for the tile painted: nothing to lay there (the fill would
    // draw its white stand-in).
    MaterialSurface tiled;
    tiled.projector.mode = Projector::UV;
    tiled.setTexture(kEffectGpuAlbedo, TextureResource::create(rampDesc, ramp, 0, 1002));
    tiled.channel(kEffectGpuAlbedo).UDIMTex = true;
    {
        StrokeSurfaceContent content(tiled);
        bool along = true;
        EXPECT_FALSE(content.content(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0}, target, along));
        EXPECT_TRUE(content.content(uint32_t(kEffectGpuAlbedo), UDIMTile{1, 0}, target, along));
    }
}

// What a Tube stroke takes from the brush tool's settings: a Tile Strip surface lays
// out tiles over a sheet of its features + 3 columns and its variations' rows; the
// overlap only where the surface runs along the tube; the mask (when on) along the tube,
// or over the tile when it is not aligned and the surface does not run along the tube;
// the profile only on the height channels among its channels, and not at amount 0; the
// stroke profile's tapers.
TEST_F(EffectPaintStrokeGpu, ATubeStrokesStyleComesFromTheToolsSettings)
{
    constexpr uint32_t kDisplacement = 10, kBump = 12;
    const SmartReference<TextureResource> mask = paintLayerClearTexture();
    ASSERT_TRUE(mask);
    const struct {
        const char* what;
        Projector::Mode mode;
        bool overlap;
        bool maskOn;
        bool align;
        float amount;
        uint32_t contourChannels;
        // Expected:
        bool tileStrip;
        int columns, rows;
        bool overlaps;
        bool masked, overTile;
        bool displacement, bump, albedo;
    } cases[] = {
        {"Tile Strip", Projector::TileStrip, true, false, true, 1.0f, 0xFFFFFFu, true, 5, 3, true, false, false, true,
         true, false},
        {"Fit To Spline", Projector::FitToSpline, true, true, false, 1.0f, 0xFFFFFFu, false, 1, 1, true, true, false,
         true, true, false},
        {"UV, overlap asked", Projector::UV, true, false, true, 0.0f, 0xFFFFFFu, false, 1, 1, false, false, false,
         false, false, false},
        {"Tri-Planar, mask not aligned", Projector::TriPlanar, false, true, false, 1.0f, 1u << kBump, false, 1, 1,
         false, true, true, false, true, false},
        {"Tri-Planar, mask aligned", Projector::TriPlanar, false, true, true, 1.0f, 1u << kDisplacement, false, 1, 1,
         false, true, false, true, false, false},
        {"mask off", Projector::UV, false, false, false, 0.5f, 0xFFFFFFu, false, 1, 1, false, false, true, true, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaintToolSettings settings;
        settings.surface.projector.mode = c.mode;
        settings.surface.projector.tileStrip.features = 2;
        settings.surface.projector.tileStrip.variations = 3;
        settings.vector.overlap = c.overlap;
        settings.vector.alphaMask = mask;
        settings.vector.maskEnabled = c.maskOn;
        settings.vector.alignMask = c.align;
        settings.vector.contourAmplitude = c.amount;
        settings.vector.contourChannels = c.contourChannels;
        settings.vector.taperStartPosition = 0.3f;
        settings.vector.taperEndAmount = 0.6f;
        PaintTubeStyle style(settings);
        EXPECT_EQ(style.layout.tileStrip, c.tileStrip);
        EXPECT_EQ(style.layout.deformation.taperStartPos, 0.3f) << "the profile's tapers";
        EXPECT_EQ(style.layout.deformation.taperEndAmount, 0.6f);
        TubeFill fill;
        style.apply(fill);
        EXPECT_EQ(fill.projection, int32_t(c.mode));
        EXPECT_EQ(fill.tileStripColumns, c.columns);
        EXPECT_EQ(fill.tileStripRows, c.rows);
        EXPECT_EQ(fill.overlap, c.overlaps);
        EXPECT_EQ(fill.mask != nullptr, c.masked);
        if (c.masked)
            EXPECT_EQ(fill.maskOverTile, c.overTile);
        const std::pair<uint32_t, bool> channels[] = {
            {kDisplacement, c.displacement}, {kBump, c.bump}, {uint32_t(kEffectGpuAlbedo), c.albedo}};
        for (const auto& [channel, shaped] : channels) {
            TubeFill one;
            style.applyContour(channel, one);
            EXPECT_EQ(one.contour != nullptr, shaped) << "channel " << channel;
            // The stroke's amount for every channel (its program takes the profile); only
            // a shaped channel gets the profile itself.
            EXPECT_EQ(one.contourAmount, c.amount) << "channel " << channel;
        }
    }
    // Along the tube a mask repeats over its stretch in tube widths times its proportions
    // as it lies: a mask twice as wide as high over twice the widths, turned a quarter
    // over half of them.
    rux::TextureDesc wideDesc = ChannelFormat(4, 8, false).getTextureDesc(64, 32, false, false);
    const SmartReference<TextureResource> wide = TextureResource::create(wideDesc, SmartReference<Image>(), 0, 1001);
    ASSERT_TRUE(wide);
    for (const auto& [texture, rotation, repeat] : {std::tuple{mask.get(), 0.0f, 1.5f},
                                                    std::tuple{wide.get(), 0.0f, 3.0f},
                                                    std::tuple{wide.get(), 90.0f, 0.75f}}) {
        PaintToolSettings settings;
        settings.surface.projector.mode = Projector::FitToSpline;
        settings.vector.alphaMask = SmartReference<TextureResource>(texture);
        settings.vector.maskEnabled = true;
        settings.vector.maskRotation = rotation;
        settings.vector.stretch = 1.5f;
        TubeFill fill;
        PaintTubeStyle(settings).apply(fill);
        EXPECT_NEAR(fill.maskRepeat, repeat, 1e-3f) << texture->getDesc().width << " turned " << rotation;
    }
}

// A stroke laid on the CPU onto a grey with its alpha (two channels: a mask, a grey
// paint layer) covers as it covers a colour: the grey in the first channel, the cover in
// the second; erasing takes the cover and leaves the grey. Texels beyond the stroke keep
// their bytes.
TEST_F(EffectPaintStrokeGpu, OnTheCPUAStrokeCoversAndErasesAGreyWithItsAlpha)
{
    constexpr uint32_t kMask = 0;
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    PaintSurfaceData* surface = paint->getSurface(kMask, UDIMTile{0, 0});
    ASSERT_TRUE(surface);
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> clear = Image::create(ImageDesc(side, side, ImageFormat::RG8), "grey with alpha");
    ASSERT_TRUE(clear);
    for (uint32_t i = 0; i < side * side; ++i) {
        clear->getData()[i * 2] = 30;  // a grey nothing covers yet
        clear->getData()[i * 2 + 1] = 0;
    }
    rux::TextureDesc desc = ChannelFormat(2, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    ASSERT_EQ(desc.format, rux::PIXEL_FORMAT_RG8);
    surface->buffer = TextureResource::create(desc, clear, 0, 1001);
    ASSERT_TRUE(surface->buffer);

    const StrokeBuffer stroke = paintStrokeAlong({{0.3f, 0.5f}, {0.7f, 0.5f}});
    const struct {
        const char* what;
        bool erase;
        std::array<int, 2> under;  // grey and cover where the stroke covers whole
    } steps[] = {
        {"a grey of 0.4", false, {102, 255}},
        {"erased", true, {102, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(paintStrokeOnLayer(*paint, kMask, UDIMTile{0, 0}, stroke, vec4(0.4f, 0.4f, 0.4f, 1.0f), 1.0f,
                                       nullptr, step.erase));
        SmartReference<Image> laid = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        ASSERT_TRUE(laid);
        ASSERT_EQ(laid->getPixelSize(), 2u);
        int whole = 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t* t = laid->getData() + y * laid->getRowSize() + x * 2;
                const float coverage = stroke.at(int(x), int(y));
                if (coverage == 0.0f) {
                    ASSERT_EQ((std::array<int, 2>{t[0], t[1]}), (std::array<int, 2>{30, 0})) << x << "," << y;
                } else if (coverage >= 1.0f) {
                    ASSERT_EQ((std::array<int, 2>{t[0], t[1]}), step.under) << x << "," << y;
                    ++whole;
                }
            }
        EXPECT_GT(whole, 20);
    }
}

TEST_F(EffectPaintStrokeGpu, MissingPixelsStartClearAndMismatchesPaintNothing)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const StrokeBuffer stroke = paintStrokeAlong({{0.5f, 0.5f}});

    // A surface without pixels gets a transparent texture of the stroke's size.
    ASSERT_TRUE(paintStrokeOnLayer(*paint, kEffectGpuAlbedo, UDIMTile{0, 0}, stroke, vec4(0, 1, 0, 1), 1.0f));
    PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, UDIMTile{0, 0});
    ASSERT_TRUE(surface && surface->buffer);
    EXPECT_EQ(surface->getTextureDesc().width, kEffectGpuTileSide);
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    ASSERT_TRUE(image);
    float centre[4], corner[4];
    const ImageReader readTexel(image->getFormat(), surface->getTextureDesc().sRGB);
    ASSERT_TRUE(readTexel);
    readTexel(image->getData() + 32 * image->getRowSize() + 32 * image->getPixelSize(), centre);
    readTexel(image->getData(), corner);
    EXPECT_NEAR(centre[1], 1.0f, 0.01f);
    EXPECT_NEAR(centre[3], 1.0f, 0.01f);
    EXPECT_EQ(corner[3], 0.0f);

    // A stroke of another size, or a channel past the last, leaves the layer as it was.
    const SmartReference<TextureResource> kept = surface->buffer;
    const uint64_t hash = surface->bufHash;
    const StrokeBuffer small(32, 32);
    EXPECT_FALSE(paintStrokeOnLayer(*paint, kEffectGpuAlbedo, UDIMTile{0, 0}, small, vec4(1, 0, 0, 1), 1.0f));
    EXPECT_FALSE(paintStrokeOnLayer(*paint, 24, UDIMTile{0, 0}, stroke, vec4(1, 0, 0, 1), 1.0f));
    EXPECT_EQ(surface->buffer.get(), kept.get());
    EXPECT_EQ(surface->bufHash, hash);
}

TEST_F(EffectPaintStrokeGpu, APainterDragShowsOnTheLayerAsItGrowsWithoutCompounding)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    // On the CPU (a read-back per hand-over) and on the device (the paint compositor):
    // the same pixels.
    SmartReference<Image> laid[2];
    for (const bool onDevice : {false, true}) {
        SCOPED_TRACE(onDevice ? "on the device" : "on the CPU");
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        const SmartReference<TextureResource> before = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer;

        // Half-opaque red: every hand-over lays the stroke over the pre-stroke pixels, so the
        // start texel stays half opaque however often the stroke is handed over.
        PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 0.5f);
        LayerPainter painter;
        painter.setDeviceStrokes(onDevice);
        target.setDevicePainter(onDevice ? &painter : nullptr);
        painter.setTarget(int(kEffectGpuTileSide), int(kEffectGpuTileSide), target.sink());
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        const Input::StylusState mouse;
        painter.getContact().uv = vec4(5.5f / 64, 7.5f / 64, 0, 0);
        painter.on3DClick(mouse, false);
        for (float u : {0.3f, 0.5f, 0.7f, 0.8f}) {
            painter.getContact().uv = vec4(u, 7.5f / 64, 0, 0);
            painter.on3DDrag(mouse, false);
        }
        painter.on3DRelease();
        EXPECT_EQ(painter.failedComposites(), 0);

        PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
        SmartReference<Image> painted = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        ASSERT_TRUE(painted);
        const StrokeBuffer* stroke = painter.strokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(stroke);
        for (int y = 0; y < int(kEffectGpuTileSide); ++y) {
            for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
                const uint8_t* p = painted->getData() + y * painted->getRowSize() + x * 4;
                if (stroke->at(x, y) == 0.0f) {
                    ASSERT_EQ(p[3], 0) << x << "," << y;
                } else if (stroke->at(x, y) >= 1.0f) {
                    ASSERT_EQ(p[2], 255) << x << "," << y;  // red, half opaque (straight alpha)
                    ASSERT_NEAR(p[3], 128, 1) << x << "," << y;
                }
            }
        }
        const uint8_t* start = painted->getData() + 7 * painted->getRowSize() + 5 * 4;
        EXPECT_EQ(start[2], 255);
        EXPECT_NEAR(start[3], 128, 1);
        // The pre-stroke texture, which an undo snapshot may share, is untouched.
        SmartReference<Image> old = LayerPaintSupport::downloadTexture(before.get(), false);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->getData()[7 * old->getRowSize() + 5 * 4 + 3], 0);
        EXPECT_EQ(target.deviceComposites() > 0, onDevice);

        // Half red over blue.
        const std::array<int, 4> texel = compositeAlbedoTexel();
        EXPECT_NEAR(texel[0], 128, 2);
        EXPECT_NEAR(texel[2], 128, 2);
        laid[onDevice] = painted;
    }
    ASSERT_EQ(laid[0]->getDataSize(), laid[1]->getDataSize());
    for (uint64_t i = 0; i < laid[0]->getDataSize(); ++i)
        ASSERT_NEAR(laid[0]->getData()[i], laid[1]->getData()[i], 1) << "byte " << i;
}

// A profiled stroke laid on the device into a paint layer reports its precomposite and
// its composite under the engine's group names.
TEST_F(EffectPaintStrokeGpu, AProfiledDeviceStrokeReportsItsPrecompositeAndComposite)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
    PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    target.setDevicePainter(&painter);
    painter.setTarget(int(kEffectGpuTileSide), int(kEffectGpuTileSide), target.sink());
    painter.showPerfMetrics() = true;
    const uint32_t start = Log::getBufferLength(false);
    const Input::StylusState mouse;
    painter.getContact().uv = vec4(0.3f, 0.5f, 0, 0);
    painter.on3DClick(mouse, false);
    painter.getContact().uv = vec4(0.6f, 0.5f, 0, 0);
    painter.on3DDrag(mouse, false);
    painter.on3DRelease();
    ASSERT_GT(target.deviceComposites(), 0);
    std::string log;
    Log::getBuffer(log, false);
    const std::string written = start <= log.size() ? log.substr(start) : log;
    for (const char* group : {"PROFILE REPORT", "Precomposite Strokebuffer", "Paint Composite"})
        EXPECT_NE(written.find(group), std::string::npos) << group << " in\n" << written;
}

// The painting tools on a selected project: armed by the paint layer under edit, the
// painter lays its colour and the eraser takes it away again; each hand-over files a
// recomposite of the project.
TEST_F(EffectPaintStrokeGpu, AMaskFromElsewhereIsLaidOverTheBaseUntilFinished)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
    const SmartReference<TextureResource> before = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer;
    const uint32_t side = kEffectGpuTileSide;
    // R8 fill masks: the left half, then only the left quarter.
    auto fillMask = [](uint32_t columns) {
        std::vector<uint8_t> texels(size_t(side) * side, 0);
        for (uint32_t y = 0; y < side; ++y)
            std::fill_n(texels.begin() + long(y * side), columns, uint8_t(255));
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(side);
        desc.format = rux::PIXEL_FORMAT_R8;
        auto texture = std::make_unique<rux::Texture>();
        EXPECT_TRUE(texture->create(desc, texels.data()));
        return texture;
    };
    const auto half = fillMask(side / 2), quarter = fillMask(side / 4);
    auto alphaAt = [&paint](uint32_t x) {
        SmartReference<Image> shown = LayerPaintSupport::downloadTexture(
            paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), false);
        return shown ? int(shown->getData()[5 * shown->getRowSize() + x * 4 + 3]) : -1;
    };

    PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(0, 1, 0, 1), 0.5f);
    const uint64_t hash = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->bufHash;
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, half.get(), false));
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, half.get(), false));
    EXPECT_NEAR(alphaAt(side / 2 - 1), 128, 1) << "laid again over the base, not over itself";
    EXPECT_EQ(alphaAt(side / 2), 0);
    EXPECT_GT(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->bufHash, hash);
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, quarter.get(), false));
    EXPECT_EQ(alphaAt(side / 2 - 1), 0) << "the smaller mask replaces the larger";
    EXPECT_NEAR(alphaAt(0), 128, 1);
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, nullptr, false));
    EXPECT_EQ(alphaAt(0), 0) << "no mask shows the base again";
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, quarter.get(), true));
    EXPECT_NEAR(alphaAt(0), 128, 1);
    EXPECT_EQ(target.deviceComposites(), 5);

    // Finished: the next mask goes over what the last one left, and the texture the
    // tile had before the first mask was never written.
    ASSERT_TRUE(target.compositeMask(UDIMTile{0, 0}, quarter.get(), true));
    EXPECT_NEAR(alphaAt(0), 191, 1);
    SmartReference<Image> old = LayerPaintSupport::downloadTexture(before.get(), false);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->getData()[5 * old->getRowSize() + 3], 0);
    EXPECT_NE(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), before.get());
}

// The program's hooks between the brush editor, the palette and the edited layer, for
// one test: installed on construction, gone with it whatever the test ends on.
struct PaintEffectHooks {
    PaintEffectHooks() { installBrushEditorHooks(); }
    ~PaintEffectHooks()
    {
        ToolPalette::editedSource = nullptr;
        BrushEditor::editingMask = nullptr;
        BrushEditor::loadPreset = nullptr;
    }
    PaintEffectHooks(const PaintEffectHooks&) = delete;
    PaintEffectHooks& operator=(const PaintEffectHooks&) = delete;
};

// Picks the clone tool's source at the contact, as the source key and a press do.
static void selectCloneSource(VPToolCloneStamp& clone, const SurfaceContact& at)
{
    VPToolPaintBase::painter().getContact() = at;
    clone.setSelectingSource(true);
    clone.selectSourcePoint();
    clone.setSelectingSource(false);
}

class EffectPaintToolGpu : public EffectPaintLayerGpu {
protected:
    void SetUp() override
    {
        EffectPaintLayerGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registerPaintLayerStroke();
        LayerProject::selected = project.get();
        painterTool.paintSettings().brush.setValue(BrushSlot::Hardness, 1.0f);
        painterTool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
        paint->getToolPalette().getSettings(PaintToolBrush).surface.setColor(kEffectGpuAlbedo, vec4(1, 0, 0, 1));
        eraserTool.paintSettings().brush = painterTool.paintSettings().brush;
    }
    void TearDown() override
    {
        painterTool.strokeRelease();
        eraserTool.strokeRelease();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::PrepareHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        // The stack kept for a transfer tool goes with the tool out of hand.
        VPTool::mLastActiveToolType = 0;
        if (LayerProject::transferToolRefresh)
            LayerProject::transferToolRefresh();
        LayerProject::transferToolRefresh = nullptr;
        LayerPainter::TransferTargetCheckHook = nullptr;
        LayerProject::selected = nullptr;
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
        EffectPaintLayerGpu::TearDown();
    }
    // A click at UV (0.5, v) dragged to (0.7, v).
    void drag(VPToolPaintBase& tool, float v = 0.5f) { ASSERT_TRUE(testing::paintDragAlongV(tool, mouse, v)); }
    // Alpha and red of the layer's texel (x, y) as bytes.
    std::array<int, 2> layerTexel(int x, int y)
    {
        SmartReference<Image> image = layerImage();
        if (!image)
            return {-1, -1};
        const uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
        return {p[3], p[2]};
    }
    // The project's Albedo as `surface` shows it in a fill layer over everything; the
    // layer is taken away again.
    SmartReference<Image> shownAsFillLayer(const MaterialSurface& surface)
    {
        auto* fill = new EffectFill();
        fill->getSurface() = surface;
        addEffectLayer(SmartReference<LayerEffect>(fill), kEffectGpuBlendStandard, 1.0f);
        compositeAlbedoTexel();
        SmartReference<Image> shown =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        project->getRootLayer()->colorChildren.pop_back();
        return shown;
    }

    // A mesh of one sub-mesh, linked to the project as what it paints.
    struct LinkedMesh {
        SmartReference<Scene> scene;
        SmartReference<MeshSceneObject> object;
        SmartReference<SubMeshSceneObject> sub;
    };
    LinkedMesh linkMesh(const SmartReference<Mesh>& mesh)
    {
        LinkedMesh m;
        m.scene = SmartReference<Scene>(new Scene(nullptr, true));
        m.object = SmartReference<MeshSceneObject>(new MeshSceneObject(m.scene.get()));
        m.scene->addObject(m.object);
        m.object->setMesh(mesh, 0);
        m.sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(m.scene.get()));
        m.object->addChild(m.sub.get(), false);
        m.sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        project->owner = m.object.get();
        project->meshObjectIds = {m.sub->id};
        return m;
    }
    // A 4 x 4 grid over x, y in -1..1 with u = (x + 1) / 2, v = (y + 1) / 2.
    static SmartReference<Mesh> squarePlane()
    {
        SmartReference<Mesh> mesh = gridMesh(4);
        float* position = mesh->attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            for (int k = 0; k < 2; ++k)
                position[3 * v + k] = position[3 * v + k] / 2.0f - 1.0f;
        return mesh;
    }
    // A 4 x 4 grid over two UV cells: x in 0..2, y in 0..1, with u = x, v = y.
    static SmartReference<Mesh> twoCellPlane()
    {
        SmartReference<Mesh> mesh = gridMesh(4);
        float* position = mesh->attrib(Mesh::AttribPosition);
        float* uv = mesh->attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            position[3 * v] /= 2.0f;
            position[3 * v + 1] /= 4.0f;
            uv[2 * v] *= 2.0f;
        }
        return mesh;
    }
    // Two quads side by side (x -1..0 and 0..1) of one mesh, each its own sub-mesh with
    // UVs 0..1, linked to a project of a texture set per material: the first quad's set
    // is tile (0, 0), the second's (1, 0).
    struct MaterialQuads {
        SmartReference<Scene> scene;
        SmartReference<MeshSceneObject> object;
        SmartReference<SubMeshSceneObject> first, second;
    };
    MaterialQuads linkMaterialQuads()
    {
        MeshDesc meshDesc;
        meshDesc.vertexCount = 8;
        meshDesc.indexCount = 12;
        meshDesc.wireframeIndexCount = 8;
        SmartReference<Mesh> mesh(new Mesh(meshDesc));
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* t = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t piece = 0; piece < 2; ++piece)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t v = piece * 4 + k;
                p[3 * v] = float(piece) - 1.0f + float(k & 1), p[3 * v + 1] = k < 2 ? -1.0f : 1.0f, p[3 * v + 2] = 0.0f;
                n[3 * v] = 0.0f, n[3 * v + 1] = 0.0f, n[3 * v + 2] = 1.0f;
                t[2 * v] = float(k & 1), t[2 * v + 1] = k < 2 ? 0.0f : 1.0f;
            }
        const uint32_t corners[12] = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6};
        std::copy(corners, corners + 12, mesh->indices);
        const uint32_t lines[8] = {0, 1, 0, 2, 4, 5, 4, 6};
        std::copy(lines, lines + 8, mesh->wireframeIndices);
        MaterialQuads q;
        q.scene = SmartReference<Scene>(new Scene(nullptr, true));
        q.object = SmartReference<MeshSceneObject>(new MeshSceneObject(q.scene.get()));
        q.scene->addObject(q.object);
        q.object->setMesh(mesh, 0);
        q.first = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(q.scene.get()));
        q.second = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(q.scene.get()));
        q.object->addChild(q.first.get(), false);
        q.object->addChild(q.second.get(), false);
        q.first->setSubMesh(SmartReference<Material>(), 0, 6, 0, 4);
        q.second->setSubMesh(SmartReference<Material>(), 6, 6, 4, 4);
        project->owner = q.object.get();
        project->meshObjectIds = {q.first->id, q.second->id};
        addSecondUDIMTile();
        project->options.tmode = LayerProject::kTileModeMultipleSets;
        project->linkedMeshes.setMeshes({q.first.get(), q.second.get()},
                                        {{UDIMTile{0, 0}, {q.first.get()}}, {UDIMTile{1, 0}, {q.second.get()}}});
        return q;
    }
    // A cast at UV (u, v) onto one of linkMaterialQuads' quads (the first lies at x = u - 1,
    // the second at x = u).
    static SurfaceContact quadContact(const MaterialQuads& quads, SubMeshSceneObject* sub, float u, float v)
    {
        const bool first = sub == quads.first.get();
        SurfaceContact c = planeContact(sub, u, v, vec4(first ? u - 1.0f : u, 2.0f * v - 1.0f, 0.0f, 1.0f));
        // Each quad's first triangle lies below its diagonal (u = v), the second above.
        c.triIndex = (first ? 0 : 2) + (u < v ? 1 : 0);
        return c;
    }
    // The project on UDIM tiles 1001 and 1002.
    void addSecondUDIMTile()
    {
        project->options.tmode = LayerProject::kTileModeUDIM;
        PaintingTileDesc second;
        second.width = second.height = kEffectGpuTileSide;
        second.tile = UDIMTile{1, 0};
        project->paintingTiles.emplace_back(second, true, project.get());
    }
    // A cast onto a plane facing +z: at UV (u, v), at `hit` on the sub-mesh.
    static SurfaceContact planeContact(SubMeshSceneObject* sub, float u, float v, const vec4& hit)
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        c.hitPos = hit;
        c.normal = c.faceN = vec4(0, 0, 1, 0);
        c.setFrameRow(0, vec4(1, 0, 0, 0));
        c.setFrameRow(1, vec4(0, 1, 0, 0));
        c.setFrameRow(2, vec4(0, 0, 1, 0));
        c.setFrameRow(3, c.hitPos);
        c.subMesh = sub;
        return c;
    }
    // On squarePlane.
    static SurfaceContact squareContact(SubMeshSceneObject* sub, float u, float v)
    {
        return planeContact(sub, u, v, vec4(2.0f * u - 1.0f, 2.0f * v - 1.0f, 0.0f, 1.0f));
    }
    // squarePlane with u running against x (u = (1 - x) / 2), linked, and the mesh the
    // project's layers are drawn over.
    LinkedMesh linkMirroredPlane()
    {
        SmartReference<Mesh> mirrored = squarePlane();
        float* uv = mirrored->attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mirrored->vertexCount; ++v)
            uv[2 * v] = 1.0f - uv[2 * v];
        LinkedMesh plane = linkMesh(mirrored);
        project->linkedMeshes.setMeshes({plane.sub.get()}, {{UDIMTile{0, 0}, {plane.sub.get()}}});
        return plane;
    }
    // An RGBA8 texture of the tile's height whose red climbs from 0 to 256 over its
    // `widths` tile sides (4 a column at one) and whose blue is 128.
    static SmartReference<TextureResource> surfaceRamp(uint32_t widths = 1)
    {
        const uint32_t side = kEffectGpuTileSide, wide = side * widths;
        SmartReference<Image> ramp = Image::create(ImageDesc(wide, side, ImageFormat::RGBA8), "surface texture");
        if (!ramp)
            return SmartReference<TextureResource>();
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < wide; ++x) {
                uint8_t* t = ramp->getData() + (size_t(y) * wide + x) * 4;
                t[0] = uint8_t(x * 4 / widths), t[1] = 0, t[2] = 128, t[3] = 255;
            }
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(wide, side, false, false);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        return TextureResource::create(desc, ramp, 0, 1001);
    }
    // On twoCellPlane.
    static SurfaceContact twoCellContact(SubMeshSceneObject* sub, float u, float v)
    {
        return planeContact(sub, u, v, vec4(u, v, 0.0f, 1.0f));
    }

    // The project paints the plane's mesh, or no mesh at all; the layer starts clear.
    void paintOnPlaneOrNot(const LinkedMesh& plane, bool onMesh)
    {
        project->owner = onMesh ? plane.object.get() : nullptr;
        project->meshObjectIds = onMesh ? std::vector<uint64_t>{plane.sub->id} : std::vector<uint64_t>{};
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
    }
    // One painter dab at (u, v): on the square plane's face, or at the bare texture
    // coordinate on no mesh.
    bool dabOnPlaneOrNot(const LinkedMesh& plane, bool onMesh, float u, float v)
    {
        SurfaceContact at = squareContact(plane.sub.get(), u, v);
        if (!onMesh) {
            at = SurfaceContact();
            at.uv = vec4(u, v, 0, 0);
        }
        const bool pressed = painterTool.strokePress(&at, mouse);
        painterTool.strokeRelease();
        return pressed;
    }

    // A painter stroke along v 0.5 from u0 to u1 on no mesh (the fixture's red), its
    // undo hint taken.
    void redStrokeAlongTheMiddle(float u0, float u1)
    {
        SurfaceContact at;
        at.uv = vec4(u0, 0.5f, 0, 0);
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        at.uv = vec4(u1, 0.5f, 0, 0);
        painterTool.strokeMove(&at, mouse);
        painterTool.strokeRelease();
        History::getAndClearHint();
    }
    // The layer's Albedo (alpha, red) at u on the tile's middle row; -1s without a surface.
    std::array<int, 2> middleRowTexel(const UDIMTile& tile, float u) const
    {
        PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, tile);
        SmartReference<Image> back =
            surface && surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                       : SmartReference<Image>();
        if (!back)
            return std::array<int, 2>{-1, -1};
        const int x = int((u - float(tile.u)) * float(kEffectGpuTileSide)), y = int(kEffectGpuTileSide / 2);
        const uint8_t* p = back->getData() + size_t(y) * back->getRowSize() + size_t(x) * 4;
        return std::array<int, 2>{p[3], p[2]};
    }

    // A tile-sized RGBA8 texture (tile 1001) whose texel (x, y) `texel` fills (RGBA bytes).
    static SmartReference<TextureResource> surfaceTexture(
        const std::function<void(uint32_t x, uint32_t y, uint8_t* rgba)>& texel)
    {
        const uint32_t side = kEffectGpuTileSide;
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::RGBA8), "surface texture");
        if (!image)
            return SmartReference<TextureResource>();
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                texel(x, y, image->getData() + (size_t(y) * side + x) * 4);
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, false);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        return TextureResource::create(desc, image, 0, 1001);
    }

    // A tile-sized paint layer surface (BGRA8, sRGB, tile 1001) whose texel at (u, v), its
    // centre, `texel` fills (BGRA bytes).
    static SmartReference<TextureResource> layerSurface(const char* name,
                                                        const std::function<void(float u, float v, uint8_t* bgra)>& texel)
    {
        const uint32_t side = kEffectGpuTileSide;
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), name);
        if (!image)
            return SmartReference<TextureResource>();
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                texel((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side),
                      image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4);
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
        desc.loadStore = false;
        return TextureResource::create(desc, image, 0, 1001);
    }

    // Red on its left half, green on its right.
    static SmartReference<TextureResource> redGreenHalves()
    {
        return surfaceTexture([](uint32_t x, uint32_t, uint8_t* t) {
            t[0] = x < kEffectGpuTileSide / 2 ? 255 : 0, t[1] = x < kEffectGpuTileSide / 2 ? 0 : 255, t[2] = 0, t[3] = 255;
        });
    }

    // A Tube stroke from u 0.2 to 0.8 in twelve moves (`contactAt` gives the contact at
    // u), laid as one tube on one tile, the step named "Paint".
    // The edited layer's brush tool as a hard Tube brush of `size` (400: 0.4 of UV wide)
    // laying `surface`, over a cleared Albedo.
    void armTubeBrush(const MaterialSurface& surface, float size = 400.0f)
    {
        PaintToolSettings& settings = paint->getToolPalette().getSettings(PaintToolBrush);
        settings.surface = surface;
        settings.brush.setValue(BrushSlot::Hardness, 1.0f);
        settings.brush.setValue(BrushSlot::Size, size);
        settings.brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        History::getAndClearHint();
    }

    // The contact at UV (u, 0.5) of the mirrored plane: it lies at x = 1 - 2u.
    static std::function<SurfaceContact(float)> mirroredPlaneContactAt(const LinkedMesh& plane)
    {
        SubMeshSceneObject* sub = plane.sub.get();
        return [sub](float u) { return planeContact(sub, u, 0.5f, vec4(1.0f - 2.0f * u, 0.0f, 0.0f, 1.0f)); };
    }

    // The tile's G-buffer of the linked meshes, at the tile's size, where the project keeps it.
    bool pushTileGBuffer()
    {
        const uint32_t side = kEffectGpuTileSide;
        const SmartReference<GBuffer> gbuffer =
            TileGBuffer::generate(project->linkedMeshes, side, side, UDIMTile{0, 0}, 0);
        if (!gbuffer)
            return false;
        project->linkedMeshes.getGBuffers().push_back(gbuffer);
        return true;
    }

    // A material whose albedo is white times `map` (a texture of the global table, where a
    // material reads its maps), after the subroutines `before` names; null when the text
    // or the map's field does not take.
    static SmartReference<Material> albedoMapMaterial(const char* name, const SmartReference<TextureResource>& map,
                                                      const char* before = "")
    {
        SmartReference<Material> material(new Material());
        material->name = name;
        const std::string text =
            std::string(before) + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n";
        MaterialSubroutine* albedo = material->fromString(text.c_str()) ? material->getSubroutine(SlotAlbedo) : nullptr;
        auto* field = albedo ? dynamic_cast<MatFieldTextures*>(albedo->getField("Albedo Map", 0)) : nullptr;
        if (!field)
            return SmartReference<Material>();
        field->setTexture(map, true);
        field->setToggle(true);
        return material;
    }
    // The project paints no mesh again and keeps no G-buffer.
    void unlinkMeshes()
    {
        project->linkedMeshes.getGBuffers().clear();
        project->linkedMeshes.setMeshes({}, {});
        project->owner = nullptr;
        project->meshObjectIds.clear();
    }

    void tubeStrokeAcross(const std::function<SurfaceContact(float)>& contactAt)
    {
        SurfaceContact at = contactAt(0.2f);
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        for (int k = 1; k <= 12; ++k) {
            at = contactAt(0.2f + 0.05f * float(k));
            painterTool.strokeMove(&at, mouse);
        }
        EXPECT_EQ(VPToolPaintBase::painter().tubeTiles().size(), 1u) << "laid as a tube";
        painterTool.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
    }

    VPToolLayerPainter painterTool;
    VPToolLayerEraser eraserTool;
    const Input::StylusState mouse{};
};

TEST_F(EffectPaintToolGpu, ThePainterPaintsTheEditedLayerAndTheEraserTakesItAway)
{
    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(project.get());
    ASSERT_TRUE(request) << "the project is asked to composite the stroke";
    EXPECT_TRUE(request->flags & LayerProject::RequestPartial);
    // Row 32 at u 0.5 to 0.7 (texels 32 to 44) is under the stroke, texel 10 is not.
    EXPECT_EQ(layerTexel(32, 32), (std::array<int, 2>{255, 255}));
    EXPECT_EQ(layerTexel(44, 32), (std::array<int, 2>{255, 255}));
    EXPECT_EQ(layerTexel(10, 32)[0], 0);
    EXPECT_EQ(compositeAlbedoTexel()[3], 255);

    drag(eraserTool);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(layerTexel(32, 32)[0], 0) << "erased";
    EXPECT_EQ(layerTexel(32, 32)[1], 255) << "the colour under a cleared alpha stays";
}

// A stroke lays the flat colour the brush tool's surface holds for the painted channel
// (the fixture's surface holds red); a new layer's brush paints black.
TEST_F(EffectPaintToolGpu, ThePainterLaysTheColourOfTheBrushSurface)
{
    ASSERT_TRUE(project->select(paintLayer));
    auto bgra = [this](int x, int y) {
        SmartReference<Image> image = layerImage();
        if (!image)
            return std::array<int, 4>{-1, -1, -1, -1};
        const uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    drag(painterTool);
    EXPECT_EQ(bgra(32, 32), (std::array<int, 4>{0, 0, 255, 255})) << "the surface's red";
    History::getAndClearHint();

    paint->getToolPalette().setSettings(PaintToolBrush, ToolPalette().getSettings(PaintToolBrush));
    drag(painterTool);
    EXPECT_EQ(bgra(32, 32), (std::array<int, 4>{0, 0, 0, 255})) << "a new palette's black";
}

// What a stroke of each channel lays from the brush surface: a colour channel its colour,
// a grey channel its value on every component, so the mask value the mini bar writes
// into the surface is the grey a mask stroke lays.
TEST_F(EffectPaintToolGpu, AStrokesColourIsTheBrushSurfacesColourOfItsChannel)
{
    constexpr int32_t kMask = 0, kRoughness = 5;
    MaterialSurface& surface = paint->getToolPalette().getSettings(PaintToolBrush).surface;
    surface.setColor(kRoughness, vec4(0.3f, 1.0f, 1.0f, 1.0f));  // how a new palette holds a grey
    surface.channel(kMask).setColor(0.25f, 0.25f, 0.25f);      // what the mask "Value" slider writes
    const struct {
        int32_t channel;
        vec4 colour;
    } cases[] = {
        {kEffectGpuAlbedo, vec4(1, 0, 0, 1)},
        {kRoughness, vec4(0.3f, 0.3f, 0.3f, 1)},
        {kMask, vec4(0.25f, 0.25f, 0.25f, 1)},
    };
    for (const auto& c : cases) {
        const vec4 laid = paintStrokeColour(*paint, uint32_t(c.channel));
        EXPECT_EQ(laid.x, c.colour.x) << "channel " << c.channel;
        EXPECT_EQ(laid.y, c.colour.y) << "channel " << c.channel;
        EXPECT_EQ(laid.z, c.colour.z) << "channel " << c.channel;
        EXPECT_EQ(laid.w, c.colour.w) << "channel " << c.channel;
    }
}

// Painting a mask as a user does: the mini bar's "Value" over a paint layer inside a
// layer's mask, then a drag; the mask channel takes the value under the stroke, covered
// whole (a grey with its alpha), and nothing beyond it; a second stroke at 0 over the
// first darkens it to 0.
TEST_F(EffectPaintToolGpu, TheMiniBarsMaskValueIsTheGreyAMaskStrokeLays)
{
    constexpr int32_t kMask = 0;
    SmartReference<EffectPaint> maskPaint(new EffectPaint());
    SmartReference<Layer> maskLayer(new Layer);
    maskPaint->setOwner(maskLayer.get());
    maskLayer->effect = maskPaint;
    maskLayer->parent = paintLayer;
    paintLayer->maskChildren.push_back(maskLayer);
    ASSERT_TRUE(project->select(maskLayer.get()));
    const PaintEffectHooks hooks;

    // A hard round brush of radius 0.05 UV: whole under the stroke's middle.
    maskPaint->getToolPalette().getSettings(PaintToolBrush).brush.setValue(BrushSlot::Hardness, 1.0f);
    maskPaint->getToolPalette().getSettings(PaintToolBrush).brush.setValue(BrushSlot::Size, 100.0f);

    BrushEditor editor;
    SmartReference<AutoWindow> bar(new AutoWindow());
    editor.placeMinibarUI(*bar);
    Slider* value = nullptr;
    for (size_t i = 0; i < bar->getElementCount() && !value; ++i)
        if (auto* slider = dynamic_cast<Slider*>(bar->getElement(i).get());
            slider && std::string(slider->getText()) == "Value")
            value = slider;
    ASSERT_TRUE(value) << "a mask's mini bar has its Value";

    const struct {
        float value;
        int byte;
    } strokes[] = {{0.3f, 77}, {0.0f, 0}};
    for (const auto& stroke : strokes) {
        SCOPED_TRACE(stroke.value);
        value->getConverter().fromFloat(stroke.value);
        drag(painterTool);
        PaintSurfaceData* surface = maskPaint->getSurfaceOrNull(kMask, UDIMTile{0, 0});
        ASSERT_TRUE(surface && surface->buffer) << "the stroke painted the mask channel";
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        ASSERT_TRUE(image);
        // A mask's paint is a grey with its alpha: value and alpha, 16 bits each.
        ASSERT_EQ(image->getFormat(), ImageFormat::RG16);
        auto texel = [&](int x, int y) {
            const auto* p = reinterpret_cast<const uint16_t*>(image->getData() + size_t(y) * image->getRowSize()) + x * 2;
            return std::array<float, 2>{float(p[0]) / 65535.0f, float(p[1]) / 65535.0f};
        };
        // Row 32 at u 0.5 to 0.7 (texels 32 to 44) is under the stroke, texel 10 is not.
        for (int x : {32, 38, 44}) {
            EXPECT_NEAR(texel(x, 32)[0] * 255.0f, float(stroke.byte), 1.0f) << x;
            EXPECT_NEAR(texel(x, 32)[1], 1.0f, 1.0f / 255.0f) << x << ": covered whole, whatever the value";
        }
        EXPECT_EQ(texel(10, 32)[1], 0.0f);
    }
    EXPECT_EQ(layerTexel(32, 32)[0], 0) << "the masked layer's own colour is not painted";
}

// A stroke in a grey channel over a fill: the channel shows the stroke's value where it
// lies and the fill everywhere else (a grey paint layer keeps value and alpha; its bare
// texels once wrote their value 0 over the fill, and its painted ones took the painted
// value as their alpha).
TEST_F(EffectPaintToolGpu, AGreyStrokeShowsOverTheFillBelowIt)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kGray8Linear;
    const ChannelFormat paintFormat = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_EQ(paintFormat.components, 2);
    // The fill below: value 0.8, opaque (a grey colour is given as (value, alpha)).
    Layer* root = project->getRootLayer();
    root->colorChildren.front()->effect =
        SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.8f, 1.0f, 0.0f, 0.0f)));
    const uint32_t side = kEffectGpuTileSide;
    rux::TextureDesc desc = paintFormat.getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    SmartReference<Image> bare = Image::create(ImageDesc(side, side, desc.format), "grey paint");
    ASSERT_TRUE(bare);
    std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, bare, 0, 1001);
    paint->getToolPalette().getSettings(PaintToolBrush).surface.setColor(kEffectGpuAlbedo, vec4(0.3f, 1, 1, 1));
    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);
    project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
    compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
    compositor().render(nullptr, Compositor::Config());
    SmartReference<Image> shown =
        LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
    ASSERT_TRUE(shown);
    const auto value = [&](uint32_t x, uint32_t y) { return int(shown->getData()[y * shown->getRowSize() + x * 4]); };
    EXPECT_NEAR(value(40, 32), 77, 1) << "under the stroke";
    EXPECT_NEAR(value(5, 7), 204, 1) << "beside it: the fill";
}

// The brush tool's surface holding a texture on the painted channel: the stroke lays the
// texture where it paints (each texel the texture's, laid out over the tile), not the
// tool's colour; beyond the stroke nothing changes.
TEST_F(EffectPaintToolGpu, ThePainterLaysTheTextureOfTheToolsSurface)
{
    ASSERT_TRUE(project->select(paintLayer));
    const SmartReference<TextureResource> ramp = surfaceTexture([](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x * 4), t[1] = uint8_t(y * 4), t[2] = 128, t[3] = 255;
    });
    ASSERT_TRUE(ramp);
    MaterialSurface surface;
    surface.projector.mode = Projector::UV;
    surface.setTexture(kEffectGpuAlbedo, ramp);
    paint->getToolPalette().setSurface(PaintToolBrush, surface);
    drag(painterTool);
    SmartReference<Image> shown = layerImage();
    ASSERT_TRUE(shown);
    // Row 32 at u 0.5 to 0.7 (texels 32 to 44) is under the stroke (the layer is BGRA).
    for (uint32_t x = 32; x <= 44; ++x) {
        const uint8_t* p = shown->getData() + 32 * shown->getRowSize() + size_t(x) * 4;
        EXPECT_NEAR(p[2], int(x * 4), 1) << x;
        EXPECT_NEAR(p[1], 128, 1) << x;
        EXPECT_NEAR(p[0], 128, 1) << x;
        EXPECT_EQ(p[3], 255) << x;
    }
    EXPECT_EQ(layerTexel(10, 32)[0], 0);
}

// A surface placed by the brush (Fit To Brush) lays its texture's square over each dab's
// square: a texture red on its left half and green on its right lays red left of each
// dab's centre and green right of it, wherever the dab lies (laid over the tile, both
// dabs would take one colour each; before, dab strokes laid a flat colour). A brush
// without a tip image stamps the whole square, corners too. Dabs on no mesh are stamped
// so on the CPU.
TEST_F(EffectPaintToolGpu, ABrushPlacedSurfaceLaysItsSquareOverEachDab)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    ASSERT_TRUE(project->select(paintLayer));
    const uint32_t side = kEffectGpuTileSide;
    const SmartReference<TextureResource> halves = surfaceTexture([](uint32_t x, uint32_t, uint8_t* t) {
        t[0] = x < side / 2 ? 255 : 0, t[1] = x < side / 2 ? 0 : 255, t[2] = 0, t[3] = 255;
    });
    ASSERT_TRUE(halves);
    const struct {
        const char* what;
        Projector::Mode mode;
        bool placedByDab;
        bool onMesh;
    } cases[] = {{"placed by the brush", Projector::FitToBrush, true, true},
                 {"placed by the brush, on no mesh", Projector::FitToBrush, true, false},
                 {"laid by UV", Projector::UV, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paintOnPlaneOrNot(plane, c.onMesh);
        MaterialSurface surface;
        surface.projector.mode = c.mode;
        surface.setTexture(kEffectGpuAlbedo, halves);
        paint->getToolPalette().setSurface(PaintToolBrush, surface);
        painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
        for (const float u : {0.25f, 0.75f}) {
            ASSERT_TRUE(dabOnPlaneOrNot(plane, c.onMesh, u, 0.5f));
            EXPECT_EQ(History::getAndClearHint(), "Paint");
        }
        SmartReference<Image> shown = layerImage();
        ASSERT_TRUE(shown);
        // BGRA: red at 2, green at 1; u 0.08 either side of each dab's centre.
        const auto rgAt = [&](float u, float v = 0.5f) {
            const uint8_t* p =
                shown->getData() + size_t(v * float(side)) * shown->getRowSize() + size_t(u * float(side)) * 4;
            return std::array<int, 3>{p[2], p[1], p[3]};
        };
        for (const float centre : {0.25f, 0.75f}) {
            const std::array<int, 3> left = rgAt(centre - 0.08f), right = rgAt(centre + 0.08f);
            EXPECT_EQ(left[2], 255) << centre;
            EXPECT_EQ(right[2], 255) << centre;
            const bool leftOfTexture = centre < 0.5f;
            // Past the round tip's rim, inside its square.
            EXPECT_EQ(rgAt(centre + 0.12f, 0.5f + 0.12f)[2], c.placedByDab ? 255 : 0) << "a corner at " << centre;
            if (c.placedByDab) {
                EXPECT_EQ(left, (std::array<int, 3>{255, 0, 255})) << "the square's left half at " << centre;
                EXPECT_EQ(right, (std::array<int, 3>{0, 255, 255})) << "its right half at " << centre;
            } else {
                EXPECT_EQ(left, right) << "one half of the tile's texture under the dab at " << centre;
                EXPECT_EQ(left[0], leftOfTexture ? 255 : 0) << centre;
            }
        }
        EXPECT_EQ(rgAt(0.5f)[2], 0) << "between the dabs";
    }
    project->owner = nullptr;
    project->meshObjectIds.clear();
}

// A sprite sheet placed by a brush of two tip frames: each dab lays one frame of the sheet
// (its left or its right half, each a flat colour here) over its whole square; without
// the sheet each dab lays the whole texture. On meshes and on no mesh.
TEST_F(EffectPaintToolGpu, ASpriteSheetGivesEachDabItsFrame)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    ASSERT_TRUE(project->select(paintLayer));
    const SmartReference<TextureResource> halves = redGreenHalves();
    ASSERT_TRUE(halves);
    painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
    // The painter's settings outlive the test (one record per tool type).
    struct FramesBack {
        Brush& brush;
        int32_t kept;
        ~FramesBack() { brush.texFrames = kept; }
    } framesBack{painterTool.paintSettings().brush, painterTool.paintSettings().brush.texFrames};
    painterTool.paintSettings().brush.texFrames = 2;
    for (const bool sheet : {true, false})
        for (const bool onMesh : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (sheet ? "a sprite sheet" : "one picture") << (onMesh ? ", on a mesh" : ""));
            paintOnPlaneOrNot(plane, onMesh);
            MaterialSurface surface;
            surface.projector.mode = Projector::FitToBrush;
            surface.projector.useSpriteSheet = sheet;
            surface.setTexture(kEffectGpuAlbedo, halves);
            paint->getToolPalette().setSurface(PaintToolBrush, surface);
            for (const float u : {0.25f, 0.75f})
                ASSERT_TRUE(dabOnPlaneOrNot(plane, onMesh, u, 0.5f));
            History::getAndClearHint();
            SmartReference<Image> shown = layerImage();
            ASSERT_TRUE(shown);
            const auto redGreen = [&](float u) {
                const uint8_t* p = shown->getData() + 32 * shown->getRowSize() + size_t(u * float(kEffectGpuTileSide)) * 4;
                return std::array<int, 3>{p[2], p[1], p[3]};
            };
            for (const float centre : {0.25f, 0.75f}) {
                const std::array<int, 3> left = redGreen(centre - 0.1f), right = redGreen(centre + 0.1f);
                EXPECT_EQ(left[2], 255) << centre;
                if (sheet) {
                    EXPECT_EQ(left, right) << "one frame over the dab at " << centre;
                    EXPECT_EQ(left[0] + left[1], 255) << "red or green, not a mix, at " << centre;
                } else {
                    EXPECT_EQ(left, (std::array<int, 3>{255, 0, 255})) << centre;
                    EXPECT_EQ(right, (std::array<int, 3>{0, 255, 255})) << centre;
                }
            }
        }
    project->owner = nullptr;
    project->meshObjectIds.clear();
}

// The surface's UV tiling repeats its texture across each dab: at two across, a texture
// red on its left half and green on its right lays red, green, red, green along the dab.
// On a mesh and on no mesh.
TEST_F(EffectPaintToolGpu, ABrushPlacedSurfacesTilingRepeatsItAcrossTheDab)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    ASSERT_TRUE(project->select(paintLayer));
    const SmartReference<TextureResource> halves = redGreenHalves();
    ASSERT_TRUE(halves);
    MaterialSurface surface;
    surface.projector.mode = Projector::FitToBrush;
    surface.projector.setUVScale(vec2(2.0f, 1.0f));
    surface.setTexture(kEffectGpuAlbedo, halves);
    paint->getToolPalette().setSurface(PaintToolBrush, surface);
    painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
    for (const bool onMesh : {true, false}) {
        SCOPED_TRACE(onMesh ? "on a mesh" : "on no mesh");
        paintOnPlaneOrNot(plane, onMesh);
        ASSERT_TRUE(dabOnPlaneOrNot(plane, onMesh, 0.5f, 0.5f));
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        SmartReference<Image> shown = layerImage();
        ASSERT_TRUE(shown);
        // Texels 24, 29, 34 and 39 lie at tip x -0.78, -0.26, 0.26 and 0.78.
        for (const auto& [x, red] : {std::pair{24, true}, std::pair{29, false}, std::pair{34, true}, std::pair{39, false}}) {
            const uint8_t* p = shown->getData() + 32 * shown->getRowSize() + size_t(x) * 4;
            EXPECT_EQ((std::array<int, 3>{p[2], p[1], p[3]}), (std::array<int, 3>{red ? 255 : 0, red ? 0 : 255, 255}))
                << "texel " << x;
        }
    }
    project->owner = nullptr;
    project->meshObjectIds.clear();
}

// On a grey layer (value, alpha) a surface placed by the brush lays its square's values:
// a texture white on its left half and black on its right lays white left of the dab's
// centre and black right of it, both opaque.
TEST_F(EffectPaintToolGpu, OnAGreyLayerABrushPlacedSurfaceLaysItsSquaresValues)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kGray8Linear;
    const ChannelFormat paintFormat = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_EQ(paintFormat.components, 2);
    const uint32_t side = kEffectGpuTileSide;
    rux::TextureDesc desc = paintFormat.getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    SmartReference<Image> bare = Image::create(ImageDesc(side, side, desc.format), "grey paint");
    ASSERT_TRUE(bare);
    std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
    PaintSurfaceData* layer = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    layer->buffer = TextureResource::create(desc, bare, 0, 1001);
    const SmartReference<TextureResource> halves = surfaceTexture([](uint32_t x, uint32_t, uint8_t* t) {
        t[0] = t[1] = t[2] = x < kEffectGpuTileSide / 2 ? 255 : 0, t[3] = 255;
    });
    ASSERT_TRUE(halves);
    MaterialSurface surface;
    surface.projector.mode = Projector::FitToBrush;
    surface.setTexture(kEffectGpuAlbedo, halves);
    paint->getToolPalette().setSurface(PaintToolBrush, surface);
    painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
    const LinkedMesh plane = linkMesh(squarePlane());
    ASSERT_TRUE(project->select(paintLayer));
    SurfaceContact at = squareContact(plane.sub.get(), 0.25f, 0.5f);
    ASSERT_TRUE(painterTool.strokePress(&at, mouse));
    painterTool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    SmartReference<Image> shown = LayerPaintSupport::downloadTexture(layer->buffer.get(), false);
    ASSERT_TRUE(shown);
    const auto valueAlpha = [&](float u) {
        const uint8_t* p = shown->getData() + 32 * shown->getRowSize() + size_t(u * float(side)) * 2;
        return std::array<int, 2>{p[0], p[1]};
    };
    EXPECT_EQ(valueAlpha(0.17f), (std::array<int, 2>{255, 255})) << "the square's white half";
    EXPECT_EQ(valueAlpha(0.33f), (std::array<int, 2>{0, 255})) << "its black half, opaque";
    EXPECT_EQ(valueAlpha(0.6f)[1], 0) << "beside the dab";
}

// A surface placed by position (Tri-Planar) is laid as a fill layer of it shows it, over
// the meshes: on a plane whose u runs against x the texture's ramp runs against u under
// the stroke (laid by UV, as before, it ran along u). So too into the program's 8-bit
// sRGB layer and channel textures, whether the stack is worked at 16 bits or in 8-bit
// sRGB: the texture's blue of 128 is the value 0.5, which such a texture keeps encoded
// as 188 (the stroke laid it as 128 at 16 bits, darker than the fill layer shows it).
TEST_F(EffectPaintToolGpu, APositionPlacedSurfaceIsLaidAsItsFillLayerShowsIt)
{
    const LinkedMesh plane = linkMirroredPlane();
    ASSERT_TRUE(project->select(paintLayer));
    const uint32_t side = kEffectGpuTileSide;
    MaterialSurface surface;
    surface.projector.mode = Projector::TriPlanar;
    surface.setTexture(kEffectGpuAlbedo, surfaceRamp());
    paint->getToolPalette().setSurface(PaintToolBrush, surface);

    const LayerProject::PerfOptions saved = LayerProject::perf;
    const struct {
        const char* what;
        bool sRGB, sixteen;
        int blue;
    } cases[] = {{"8-bit linear textures", false, true, 128},
                 {"8-bit sRGB textures, worked at 16 bits", true, true, 188},
                 {"8-bit sRGB textures, worked in 8-bit sRGB", true, false, 188}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerProject::perf[6] = 0;
        LayerProject::perf[13] = c.sixteen ? 1 : 0;
        compositor().clearCaches();
        rux::TextureDesc own = ChannelFormat(4, 8, c.sRGB).getTextureDesc(side, side, false, true);
        own.loadStore = false;
        SmartReference<Image> clear = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "paint layer");
        ASSERT_TRUE(clear);
        std::memset(clear->getData(), 0, size_t(clear->getDataSize()));
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(own, clear, 0, 1001);
        project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(TextureResource::create(own, nullptr, 0, 1001)));
        // The dabs lie on the plane where x runs from 0 to 0.4: u 0.5 to 0.3.
        SurfaceContact at = planeContact(plane.sub.get(), 0.5f, 0.5f, vec4(0.0f, 0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        at = planeContact(plane.sub.get(), 0.3f, 0.5f, vec4(0.4f, 0.0f, 0.0f, 1.0f));
        painterTool.strokeMove(&at, mouse);
        painterTool.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        SmartReference<Image> laid = layerImage();
        ASSERT_TRUE(laid);

        // The same surface as a fill layer over everything: the composite shows it.
        SmartReference<Image> shown = shownAsFillLayer(surface);
        ASSERT_TRUE(shown);
        int previous = 256;
        for (uint32_t x = 21; x <= 31; ++x) {
            SCOPED_TRACE(x);
            const uint8_t* p = laid->getData() + 32 * laid->getRowSize() + size_t(x) * 4;
            const uint8_t* q = shown->getData() + 32 * shown->getRowSize() + size_t(x) * 4;
            EXPECT_EQ(p[3], 255) << "under the stroke";
            EXPECT_NEAR(p[2], q[2], 2) << "red as the fill layer shows it";
            EXPECT_NEAR(p[0], q[0], 2) << "blue as the fill layer shows it";
            EXPECT_NEAR(p[0], c.blue, 2) << "the texture's blue, as the layer keeps it";
            EXPECT_LT(p[2], previous) << "the ramp runs against u";
            previous = p[2];
        }
    }
    LayerProject::perf = saved;
    project->linkedMeshes.setMeshes({}, {});
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
}

TEST_F(EffectPaintToolGpu, NothingToPaintLeavesThePressToTheViewport)
{
    SurfaceContact at;
    at.uv = vec4(0.5f, 0.5f, 0, 0);
    // No layer under edit: the solid layer below is selected instead.
    ASSERT_TRUE(project->select(project->getRootLayer()->colorChildren.front().get()));
    EXPECT_FALSE(painterTool.strokePress(&at, mouse));
    project->clearSelection();
    EXPECT_FALSE(painterTool.strokePress(&at, mouse));
    ASSERT_TRUE(project->select(paintLayer));
    LayerProject::selected = nullptr;
    EXPECT_FALSE(painterTool.strokePress(&at, mouse));
    LayerProject::selected = project.get();
    project->paintingTiles.clear();
    EXPECT_FALSE(painterTool.strokePress(&at, mouse));
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_EQ(layerTexel(32, 32)[0], 0);
}

// The clone stamp on the same layer: a red stroke painted first, then copied from a
// source on it to a clear part of the layer.
TEST_F(EffectPaintToolGpu, TheCloneStampCopiesTheLayerFromItsSource)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = gridMesh(2);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    static SubMeshSceneObject* linked = nullptr;
    linked = sub.get();
    SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;

    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);
    History::getAndClearHint();
    ASSERT_EQ(layerTexel(38, 13)[0], 0);

    VPToolCloneStamp clone;
    clone.paintSettings().brush = painterTool.paintSettings().brush;
    paint->getToolPalette().getSettings(PaintToolBrush).surface.setColor(kEffectGpuAlbedo, vec4(0, 1, 0, 1));  // never laid
    SurfaceContact source;
    source.uv = vec4(0.6f, 0.5f, 0, 0);
    source.subMesh = sub.get();
    selectCloneSource(clone, source);
    ASSERT_TRUE(CloneStampTool::instance().hasSource());
    EXPECT_EQ(History::getAndClearHint(), "Select clone source point");

    SurfaceContact at = source;
    at.uv = vec4(0.6f, 0.2f, 0, 0);
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    EXPECT_EQ(LayerPainter::engine().getTransferPaintToolType(), CloneStampTool::kType)
        << "the clone is the engine's transfer tool while its stroke runs";
    clone.strokeRelease();
    EXPECT_EQ(LayerPainter::engine().getTransferPaintToolType(), 0u) << "and no longer once it ended";
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(layerTexel(38, 13), (std::array<int, 2>{255, 255})) << "the source's red, not the tool's green";
    EXPECT_EQ(layerTexel(38, 32), (std::array<int, 2>{255, 255})) << "the source itself stays";
    EXPECT_EQ(layerTexel(38, 24)[0], 0) << "outside the dab";
    EXPECT_EQ(layerTexel(20, 13)[0], 0);
    EXPECT_NEAR(CloneStampTool::instance().sourceContact().uv.y, 0.5f, 1e-6f) << "a click leaves the source in place";

    // "All Layers" takes the project's composite: from a place this layer leaves clear
    // the copy is the blue of the layer below (this layer alone has nothing there).
    EXPECT_EQ(compositeAlbedoTexel()[3], 255);
    CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
    source.uv = vec4(0.2f, 0.8f, 0, 0);
    selectCloneSource(clone, source);
    at.uv = vec4(0.8f, 0.8f, 0, 0);
    History::getAndClearHint();
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    SmartReference<Image> shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* blue = shown->getData() + size_t(51) * shown->getRowSize() + size_t(51) * 4;
    EXPECT_EQ((std::array<int, 3>{blue[0], blue[2], blue[3]}), (std::array<int, 3>{255, 0, 255}))
        << "the blue of the layer below";

    // Under a green layer the stack still ends at this layer: the copy is the blue below,
    // never the green above that the project's composite shows.
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0, 1, 0, 1))),
                                  kEffectGpuBlendStandard, 1.0f);
    EXPECT_EQ(compositeAlbedoTexel(), (std::array<int, 4>{0, 255, 0, 255})) << "the composite shows the green";
    at.uv = vec4(0.8f, 0.2f, 0, 0);
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* under = shown->getData() + size_t(13) * shown->getRowSize() + size_t(51) * 4;
    EXPECT_EQ((std::array<int, 3>{under[0], under[1], under[3]}), (std::array<int, 3>{255, 0, 255}))
        << "the blue below, not the green above";
    ASSERT_EQ(project->getRootLayer()->colorChildren.back().get(), above);
    project->getRootLayer()->colorChildren.pop_back();

    SurfaceContact::LinkedSubMeshHook = nullptr;
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// The clone stamp on a grey layer (value, alpha): "All Layers" copies the stack's value
// and coverage (a half-covering layer below) onto a bare part of the layer (read as
// (value, alpha, 0, 1), the copy came out opaque).
TEST_F(EffectPaintToolGpu, TheCloneStampCopiesTheStackOntoAGreyLayer)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kGray8Linear;
    const ChannelFormat format = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_EQ(format.components, 2);
    project->getRootLayer()->colorChildren.front()->effect =
        SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.6f, 0.5f, 0.0f, 0.0f)));
    rux::TextureDesc desc = format.getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    SmartReference<Image> bare = Image::create(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, desc.format), "bare");
    ASSERT_TRUE(bare);
    std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    surface->buffer = TextureResource::create(desc, bare, 0, 1001);

    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = gridMesh(2);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    static SubMeshSceneObject* linked = nullptr;
    linked = sub.get();
    SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
    ASSERT_TRUE(project->select(paintLayer));
    compositeAlbedoTexel();

    VPToolCloneStamp clone;
    clone.paintSettings().brush = painterTool.paintSettings().brush;
    SurfaceContact source;
    source.uv = vec4(0.2f, 0.8f, 0, 0);
    source.subMesh = sub.get();
    selectCloneSource(clone, source);
    ASSERT_TRUE(CloneStampTool::instance().hasSource());
    SurfaceContact at = source;
    at.uv = vec4(0.8f, 0.8f, 0, 0);
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    SmartReference<Image> shown = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    ASSERT_TRUE(shown);
    const uint8_t* copied = shown->getData() + size_t(51) * shown->getRowSize() + size_t(51) * 2;
    EXPECT_NEAR(copied[0], 153, 1) << "the value of the layer below";
    EXPECT_NEAR(copied[1], 128, 1) << "its coverage";
    const uint8_t* outside = shown->getData() + size_t(13) * shown->getRowSize() + size_t(13) * 2;
    EXPECT_EQ((std::array<int, 2>{outside[0], outside[1]}), (std::array<int, 2>{0, 0})) << "outside the dab";

    SurfaceContact::LinkedSubMeshHook = nullptr;
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// On a perceptual (sRGB) Albedo an "All Layers" clone or smudge over a part this layer
// leaves clear lays the mid-grey fill below as the composite shows it, on the device and
// on the CPU: the stack the tools read keeps the channel's values (it came out decoded
// once too often, darker).
TEST_F(EffectPaintToolGpu, OnAPerceptualChannelAllLayersToolsLayTheStacksValues)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kColor8Perceptual;
    const uint32_t side = kEffectGpuTileSide;
    rux::TextureDesc shown = project->getFinalChannelFormat(kEffectGpuAlbedo).getTextureDesc(side, side, false, true);
    shown.loadStore = false;
    project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(TextureResource::create(shown, nullptr, 0, 1001)));
    project->getRootLayer()->colorChildren.front()->effect =
        SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1.0f)));
    const ChannelFormat painted = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_TRUE(painted.srgb);
    const auto bgraAt = [](TextureResource* texture, float u, float v) {
        SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
        if (!image)
            return std::array<int, 4>{-1, -1, -1, -1};
        const uint8_t* p = image->getData() + size_t(v * float(image->getDesc().height)) * image->getRowSize() +
                           size_t(u * float(image->getDesc().width)) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    static SubMeshSceneObject* linked = nullptr;
    linked = sub;
    ASSERT_TRUE(project->select(paintLayer));
    const struct {
        const char* what;
        bool clone;
        bool onDevice;
    } cases[] = {{"clone on the device", true, true},
                 {"clone on the CPU", true, false},
                 {"smudge on the device", false, true},
                 {"smudge on the CPU", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rux::TextureDesc desc = painted.getTextureDesc(side, side, false, true);
        desc.loadStore = false;
        PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
        SmartReference<Image> bare = Image::create(ImageDesc(side, side, desc.format), "bare");
        ASSERT_TRUE(bare);
        std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
        surface->buffer = TextureResource::create(desc, bare, 0, 1001);
        ASSERT_TRUE(surface->buffer);
        // Without the meshes a stroke is laid on the CPU.
        project->owner = c.onDevice ? plane.object.get() : nullptr;
        project->meshObjectIds = c.onDevice ? std::vector<uint64_t>{sub->id} : std::vector<uint64_t>{};
        compositeAlbedoTexel();
        SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
        const std::array<int, 4> fill = bgraAt(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), 0.2f, 0.8f);
        ASSERT_GT(fill[0], 40) << "a mid-grey, where a decode too many shows";
        ASSERT_LT(fill[0], 220);
        float u = 0.8f, v = 0.8f;
        if (c.clone) {
            CloneStampTool::instance() = CloneStampTool();
            CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
            VPToolCloneStamp clone;
            clone.paintSettings().brush = painterTool.paintSettings().brush;
            selectCloneSource(clone, squareContact(sub, 0.2f, 0.8f));
            ASSERT_TRUE(CloneStampTool::instance().hasSource());
            History::getAndClearHint();
            SurfaceContact at = squareContact(sub, u, v);
            VPToolPaintBase::EventInfo left;
            left.button = 1;
            ASSERT_FALSE(clone.clonePress(left, &at));
            ASSERT_TRUE(clone.strokePress(&at, mouse));
            clone.strokeRelease();
        } else {
            SmudgeToolSettings::shared().selectFrom = SelectFromAllLayers;
            VPToolSmudge smudge;
            smudge.paintSettings().brush = painterTool.paintSettings().brush;
            smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
            SurfaceContact at = squareContact(sub, 0.42f, 0.86f);
            ASSERT_TRUE(smudge.strokePress(&at, mouse));
            at = squareContact(sub, 0.58f, 0.86f);
            smudge.strokeMove(&at, mouse);
            smudge.strokeRelease();
            u = 0.5f, v = 0.86f;
        }
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        // The layer keeps what its sampler reads back: the grey's value, which its sRGB
        // surface holds encoded as the channel texture does.
        const std::array<int, 4> laid = bgraAt(surface->buffer.get(), u, v);
        EXPECT_GT(laid[3], 128) << "the stack laid into this layer";
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(laid[k], fill[k], 2) << "component " << k << " of the layer's copy";
        compositeAlbedoTexel();
        const std::array<int, 4> after = bgraAt(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), u, v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[k], fill[k], 2) << "component " << k << " as the composite shows it";
        VPToolPaintBase::painter().clearTarget();
    }
    project->owner = nullptr;
    project->meshObjectIds.clear();
    SurfaceContact::LinkedSubMeshHook = nullptr;
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// The stack kept for an "All Layers" clone holds the project's composite: it goes with the
// project.
TEST_F(EffectPaintToolGpu, ADestroyedProjectTakesTheStackKeptForTheCloneWithIt)
{
    ASSERT_TRUE(project->select(paintLayer));
    CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
    VPTool::mLastActiveToolType = VPToolCloneStamp::kType;
    compositeAlbedoTexel();
    LayerProject::transferToolRefresh();
    ProjectVRAMDetails none;
    paintStrokeTransferVRAMDetails(none);
    EXPECT_EQ(none.totalBytes, 0u) << "at the project's full size nothing is kept between strokes";
    // The stack is kept while the viewport undersamples.
    undersampleViewport();
    compositeAlbedoTexel();
    LayerProject::transferToolRefresh();
    ProjectVRAMDetails kept;
    paintStrokeTransferVRAMDetails(kept);
    ASSERT_GT(kept.totalBytes, 0u) << "the stack is kept";
    paint = nullptr;
    project.reset();
    ProjectVRAMDetails after;
    paintStrokeTransferVRAMDetails(after);
    EXPECT_EQ(after.totalBytes, 0u);
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// "All Layers": the stack a clone samples is made after each settled composite while the
// clone is in hand and taken while nothing changed; a change to another layer since
// (its composite not yet made, or still at the live composites' reduced size) has the
// stack made again, so the clone copies the new picture.
TEST_F(EffectPaintToolGpu, AnAllLayersCloneAfterAnotherLayersChangeSamplesTheNewComposite)
{
    auto* below = dynamic_cast<EffectGpuSolidContent*>(project->getRootLayer()->colorChildren.front()->effect.get());
    ASSERT_TRUE(below);
    ASSERT_GT(project->options.getLiveLOD(), 0u) << "live composites at a reduced size";
    ASSERT_TRUE(LayerProject::transferToolRefresh) << "installed with the painting tools' hooks";
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    static SubMeshSceneObject* linked = nullptr;
    linked = sub;
    SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
    // Laid on the CPU (no meshes linked), reading the stack's pixels.
    project->owner = nullptr;
    project->meshObjectIds.clear();
    ASSERT_TRUE(project->select(paintLayer));
    CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
    VPTool::mLastActiveToolType = VPToolCloneStamp::kType;
    compositeAlbedoTexel();
    LayerProject::transferToolRefresh();  // the blue composite settled

    const struct {
        const char* what;
        vec4 below;
        std::array<int, 3> bgr;
    } steps[] = {
        {"nothing changed since the stack was made", vec4(0, 0, 1, 1), {255, 0, 0}},
        {"the layer below turned green since", vec4(0, 1, 0, 1), {0, 255, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        below->color = step.below;
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        CloneStampTool::instance() = CloneStampTool();
        VPToolCloneStamp clone;
        clone.paintSettings().brush = painterTool.paintSettings().brush;
        selectCloneSource(clone, squareContact(sub, 0.2f, 0.8f));
        ASSERT_TRUE(CloneStampTool::instance().hasSource());
        SurfaceContact at = squareContact(sub, 0.8f, 0.8f);
        VPToolPaintBase::EventInfo left;
        left.button = 1;
        ASSERT_FALSE(clone.clonePress(left, &at));
        ASSERT_TRUE(clone.strokePress(&at, mouse));
        clone.strokeRelease();
        SmartReference<Image> image = layerImage();
        ASSERT_TRUE(image);
        const uint8_t* p = image->getData() + size_t(0.8f * float(image->getDesc().height)) * image->getRowSize() +
                           size_t(0.8f * float(image->getDesc().width)) * 4;
        EXPECT_GT(p[3], 128) << "the stack laid into this layer";
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], step.bgr[size_t(k)], 2) << "component " << k;
        VPToolPaintBase::painter().clearTarget();
    }
    project->owner = nullptr;
    SurfaceContact::LinkedSubMeshHook = nullptr;
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// An undo snapshot of the paint layer keeps the clone's source, by the sub-mesh's id:
// reading it brings the source and the pick back, and the next press finds the sub-mesh.
TEST_F(EffectPaintToolGpu, AnUndoSnapshotTakesTheCloneSourceBack)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = gridMesh(2);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    static SubMeshSceneObject* linked = nullptr;
    linked = sub.get();
    SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
    CloneStampTool& clone = CloneStampTool::instance();
    clone = CloneStampTool();

    SurfaceContact picked;
    picked.uv = vec4(0.3f, 0.7f, 0, 0);
    picked.triIndex = 2;
    picked.subMesh = sub.get();
    ASSERT_TRUE(clone.selectSourcePoint(picked));
    std::string snapshot;
    {
        MemoryWriteStream out(0, 1 << 16);
        Serializer writer(&out, Serializer::HintUndoHistory);
        paint->write(writer);
        snapshot.assign((const char*)out.data, size_t(out.length()));
    }
    std::string sceneFile;
    {
        MemoryWriteStream out(0, 1 << 16);
        Serializer writer(&out, Serializer::HintSceneFile);
        paint->write(writer);
        sceneFile.assign((const char*)out.data, size_t(out.length()));
    }
    EXPECT_EQ(sceneFile.find("SContact"), std::string::npos) << "a scene file keeps no clone source";

    // The source moves on (another pick), then the undo step reads the snapshot.
    SurfaceContact elsewhere = picked;
    elsewhere.uv = vec4(0.9f, 0.1f, 0, 0);
    ASSERT_TRUE(clone.selectSourcePoint(elsewhere));
    {
        MemoryReadStream in(snapshot.data(), int64_t(snapshot.size()));
        Serializer reader(&in, Serializer::HintUndoHistory);
        paint->read(reader);
    }
    EXPECT_EQ(clone.sourceContact().uv, picked.uv);
    EXPECT_EQ(clone.anchorContact().uv, picked.uv);
    EXPECT_EQ(clone.sourceContact().cSMID, sub->id);
    EXPECT_FALSE(clone.hasSource()) << "no pointer is read back";
    VPToolCloneStamp tool;
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    EXPECT_FALSE(tool.clonePress(left, &picked)) << "the press finds the sub-mesh and paints";
    EXPECT_EQ(clone.sourceContact().subMesh, sub.get());
    EXPECT_EQ(clone.sourceContact().triIndex, 2);

    SurfaceContact::LinkedSubMeshHook = nullptr;
    clone = CloneStampTool();
}

// Smudge on the same layer: the red stroke is dragged upwards out of its band.
TEST_F(EffectPaintToolGpu, TheSmudgeDragsTheLayerAlongTheStroke)
{
    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);
    History::getAndClearHint();
    ASSERT_EQ(layerTexel(38, 24)[0], 0);

    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    paint->getToolPalette().getSettings(PaintToolBrush).surface.setColor(kEffectGpuAlbedo, vec4(0, 1, 0, 1));  // never laid
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    SurfaceContact at;
    at.uv = vec4(0.6f, 0.5f, 0, 0);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    at.uv = vec4(0.6f, 0.3f, 0, 0);
    smudge.strokeMove(&at, mouse);
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> dragged = layerTexel(38, 24);
    EXPECT_GT(dragged[0], 0) << "red carried up out of the band";
    EXPECT_EQ(dragged[1], 255) << "red, not the tool's colour";
    EXPECT_EQ(layerTexel(10, 24)[0], 0) << "beside the stroke";
    EXPECT_EQ(layerTexel(38, 5)[0], 0) << "past the stroke's end";

    // "All Layers" drags the stack up to this layer: over a part this layer leaves clear
    // the smudge lays the blue below.
    EXPECT_EQ(compositeAlbedoTexel()[3], 255);
    SmudgeToolSettings::shared().selectFrom = SelectFromAllLayers;
    at.uv = vec4(0.2f, 0.85f, 0, 0);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    at.uv = vec4(0.2f, 0.65f, 0, 0);
    smudge.strokeMove(&at, mouse);
    smudge.strokeRelease();
    SmartReference<Image> shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* blue = shown->getData() + size_t(48) * shown->getRowSize() + size_t(13) * 4;
    EXPECT_EQ((std::array<int, 3>{blue[0], blue[1], blue[2]}), (std::array<int, 3>{255, 0, 0}))
        << "the blue below dragged into this layer";
    EXPECT_GT(blue[3], 128);
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}


// On UDIM tiles a smudge laid on the CPU (a stroke on no mesh) from red in 1001 over the
// border into 1002 carries the red over it: each tile's dabs read the other tile's paint
// beyond the border (each tile read its own paint alone, so 1002 took nothing).
TEST_F(EffectPaintToolGpu, OnUDIMTilesACPUSmudgeCarriesPaintOverTheBorder)
{
    addSecondUDIMTile();
    ASSERT_TRUE(project->select(paintLayer));
    // Red along v 0.5 from u 0.75 to 0.95 (radius 0.05), none of it in 1002.
    redStrokeAlongTheMiddle(0.8f, 0.9f);
    SurfaceContact at;
    const auto texel = [&](const UDIMTile& tile, float u) { return middleRowTexel(tile, u); };
    ASSERT_EQ(texel(UDIMTile{0, 0}, 0.9f)[0], 255);
    EXPECT_LE(texel(UDIMTile{1, 0}, 1.02f)[0], 0) << "nothing in 1002 yet";

    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    at.uv = vec4(0.9f, 0.5f, 0, 0);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    for (float u : {0.98f, 1.06f, 1.14f}) {
        at.uv = vec4(u, 0.5f, 0, 0);
        smudge.strokeMove(&at, mouse);
    }
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> carried = texel(UDIMTile{1, 0}, 1.04f);
    EXPECT_GT(carried[0], 0) << "red carried over the border";
    EXPECT_EQ(carried[1], 255) << "red";
    // No step at the border: the last texel of 1001 and the first of 1002 alike.
    const int last = texel(UDIMTile{0, 0}, 0.999f)[0], first = texel(UDIMTile{1, 0}, 1.001f)[0];
    EXPECT_LT(std::abs(last - first), 24) << last << " | " << first;
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// On UDIM tiles a clone laid on the CPU (a stroke on no mesh) whose source lies on the
// next tile copies that tile's paint (it read its own tile's pixels alone, so it copied
// nothing).
TEST_F(EffectPaintToolGpu, OnUDIMTilesACPUCloneCopiesFromTheSourcesTile)
{
    // The source is picked on a mesh; the stroke's contacts lie on none.
    const LinkedMesh plane = linkMesh(twoCellPlane());
    addSecondUDIMTile();
    ASSERT_TRUE(project->select(paintLayer));
    // Red in 1002 round (1.5, 0.5).
    redStrokeAlongTheMiddle(1.45f, 1.55f);
    SurfaceContact at;
    const auto texel = [&](const UDIMTile& tile, float u) { return middleRowTexel(tile, u); };
    ASSERT_EQ(texel(UDIMTile{1, 0}, 1.5f), (std::array<int, 2>{255, 255}));

    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    VPToolCloneStamp clone;
    clone.paintSettings().brush = painterTool.paintSettings().brush;
    selectCloneSource(clone, twoCellContact(plane.sub.get(), 1.5f, 0.5f));
    ASSERT_TRUE(CloneStampTool::instance().hasSource());
    History::getAndClearHint();
    at.uv = vec4(0.5f, 0.5f, 0, 0);
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(texel(UDIMTile{0, 0}, 0.5f), (std::array<int, 2>{255, 255})) << "1002's red copied into 1001";
    EXPECT_EQ(texel(UDIMTile{0, 0}, 0.2f)[0], 0) << "outside the dab";
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// On a mesh the clone and the smudge lay their dabs on the device, each dab's sticker
// walked over the surface, with the brush's symmetric copies: mirrored across x = 0, the
// copy on the left clones from the mirror of the source and smudges its own side. (On the
// CPU, which lays the stroke's own dabs by their texture coordinates, the left stays as
// it was.) The plane spans x, y in -1..1 with u = (x + 1) / 2, v = (y + 1) / 2.
// A Tube brush painting on a mesh with a Tile Strip surface, as a user paints: the
// stroke lays the sheet's start cap (red) at its start, plain tiles (green) along it and
// the end cap (blue) at its end; the one feature (yellow) is never picked without
// randomness. Each tile keeps its cell's proportions: a square sheet's cells run a
// quarter of the tube's width along it (eleven tiles along this stroke), a sheet twice as
// wide as high has cells twice as long (six tiles).
TEST_F(EffectPaintToolGpu, ATubeBrushLaysATileStripSurfacesCellsAlongTheStroke)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    const auto contactAt = [&](float u, float v) { return squareContact(sub, u, v); };
    const uint32_t side = kEffectGpuTileSide;
    const struct {
        uint32_t widths;  // the sheet's width over its height
        int capMin, capMax;  // the start cap's texels along the stroke's middle
    } sheets[] = {{1, 3, 5}, {2, 6, 8}};
    ASSERT_TRUE(project->select(paintLayer));
    for (const auto& c : sheets) {
        SCOPED_TRACE(c.widths);
        // The sheet: four columns, the start cap, a plain tile, the feature, the end cap.
        const uint32_t width = side * c.widths;
        SmartReference<Image> sheet = Image::create(ImageDesc(width, side, ImageFormat::RGBA8), "tile strip");
        ASSERT_TRUE(sheet);
        const uint8_t columns[4][3] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}};
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* t = sheet->getData() + (size_t(y) * width + x) * 4;
                std::memcpy(t, columns[x * 4 / width], 3);
                t[3] = 255;
            }
        rux::TextureDesc sheetDesc = ChannelFormat(4, 8, false).getTextureDesc(width, side, false, false);
        sheetDesc.format = rux::PIXEL_FORMAT_RGBA8;
        MaterialSurface surface;
        surface.projector.mode = Projector::TileStrip;
        surface.projector.tileStrip.features = 1;
        surface.setTexture(kEffectGpuAlbedo, TextureResource::create(sheetDesc, sheet, 0, 1001));
        // The painter paints with the edited layer's palette, as in the program.
        const PaintEffectHooks hooks;
        armTubeBrush(surface, 100.0f);

        tubeStrokeAcross([&](float u) { return contactAt(u, 0.5f); });

        SmartReference<Image> shown = layerImage();
        ASSERT_TRUE(shown);
        // Along row 32 (v 0.5), the layer's BGRA texels where the stroke covers whole.
        std::vector<std::array<int, 3>> along;
        for (uint32_t x = 0; x < side; ++x) {
            const uint8_t* p = shown->getData() + 32 * shown->getRowSize() + size_t(x) * 4;
            if (p[3] == 255)
                along.push_back({p[2], p[1], p[0]});
        }
        ASSERT_GT(along.size(), side / 3);
        const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, yellow{255, 255, 0}, blue{0, 0, 255};
        EXPECT_EQ(along.front(), red) << "the start cap";
        EXPECT_EQ(along.back(), blue) << "the end cap";
        EXPECT_EQ(along[along.size() / 2], green) << "a plain tile";
        EXPECT_EQ(std::count(along.begin(), along.end(), yellow), 0) << "no feature picked";
        const int cap = int(std::find_if(along.begin(), along.end(), [&](const auto& t) { return t != red; }) -
                            along.begin());
        EXPECT_GE(cap, c.capMin) << "the start cap's length";
        EXPECT_LE(cap, c.capMax) << "the start cap's length";
    }
}

// A Tube brush lays its surface's texels where the surface's projection places them,
// on a plane whose UVs run against x (so placing by position and by UV differ): a
// Tri-Planar or Planar surface as its fill layer shows it over the mesh (the ramp running
// against u), a UV surface in place (the ramp running with u), a Fit To Spline surface along the
// tube from the stroke's start, one square of the texture per tube width (its red
// climbing and starting again after a width), and a Fit To Brush surface the same way,
// drawn over the tile's surface (the project's G-buffer) instead of the mesh. A
// Tri-Planar surface weighed by the project's Normal map turns to the projection the
// map leans to, as its fill layer does.
TEST_F(EffectPaintToolGpu, ATubeBrushLaysItsSurfacesTexelsWhereItsProjectionPlacesThem)
{
    // The project's tangent-space Normal input map.
    constexpr uint32_t kTubeNormalMap = 2;
    const LinkedMesh plane = linkMirroredPlane();
    const uint32_t side = kEffectGpuTileSide;
    const SmartReference<TextureResource> texture = surfaceRamp(), wide = surfaceRamp(2);
    ASSERT_TRUE(texture && wide);
    // The contact at UV (u, 0.5) lies at x = 1 - 2u.
    const auto contactAt = [&](float u) {
        return planeContact(plane.sub.get(), u, 0.5f, vec4(1.0f - 2.0f * u, 0.0f, 0.0f, 1.0f));
    };
    // The tile's G-buffer, as the project keeps one for its meshes.
    const SmartReference<GBuffer> gbuffer = TileGBuffer::generate(project->linkedMeshes, side, side, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    project->linkedMeshes.getGBuffers().push_back(gbuffer);
    // The painter paints with the edited layer's palette, as in the program.
    const PaintEffectHooks hooks;
    ASSERT_TRUE(project->select(paintLayer));
    const struct {
        const char* what;
        Projector::Mode mode;
        bool asFillLayer;  // compared with the same surface as a fill layer
        int slope;         // how red runs with u along the stroke: -1 against, 1 with, 0 flat
        uint32_t widths;   // the texture's width over its height
        bool normalMap;    // weighed by the project's Normal map leaning toward the plane's tangent
        bool adjusted;     // inverted at contrast 0.5
    } cases[] = {
        {"Tri-Planar", Projector::TriPlanar, true, -1, 1, false, false},
        {"Tri-Planar, weighed by a Normal map", Projector::TriPlanar, true, 0, 1, true, false},
        {"Tri-Planar, inverted at contrast 0.5", Projector::TriPlanar, true, 1, 1, false, true},
        {"Planar", Projector::Planar, true, -1, 1, false, false},
        {"Planar, inverted at contrast 0.5", Projector::Planar, true, 1, 1, false, true},
        {"UV", Projector::UV, true, 1, 1, false, false},
        // Placed by position where the fill layer lays the texture by UV.
        {"3D", Projector::Positional, true, 1, 1, false, false},
        {"3D, inverted at contrast 0.5", Projector::Positional, true, -1, 1, false, true},
        {"Sticker", Projector::DecalSticker, true, 1, 1, false, false},
        {"Sticker, inverted at contrast 0.5", Projector::DecalSticker, true, -1, 1, false, true},
        {"Fit To Spline", Projector::FitToSpline, false, 0, 1, false, false},
        {"Fit To Spline, a texture twice as wide", Projector::FitToSpline, false, 0, 2, false, false},
        {"Fit To Brush", Projector::FitToBrush, false, 0, 1, false, false},
    };
    // (0.9, 0, 0.436) in tangent space, stored as (n + 1) / 2: at influence 1 and edge
    // fade 0 it turns the plane from the z projection to the x one.
    SmartReference<Image> leaning(new Image(ImageDesc(side, side, ImageFormat::BGRA8)));
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* p = leaning->getData() + y * leaning->getRowSize() + x * 4;
            p[0] = 183, p[1] = 128, p[2] = 242, p[3] = 255;  // BGRA in memory
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project->setInputMap(kTubeNormalMap, c.normalMap ? TextureResourceSet::create(TextureResource::create(
                                                               ChannelFormat(4, 8, false).getTextureDesc(side, side, false, false),
                                                               leaning, 0, 1001))
                                                         : SmartReference<TextureResourceSet>());
        MaterialSurface surface;
        surface.projector.mode = c.mode;
        if (c.normalMap) {
            surface.projector.triplanarFade = 0.0f;
            surface.projector.triplanarFragNormal = 1.0f;
        }
        surface.setTexture(kEffectGpuAlbedo, c.widths == 2 ? wide : texture);
        if (c.adjusted) {
            surface.channel(kEffectGpuAlbedo).setContrast(0.5f);
            surface.channel(kEffectGpuAlbedo).toggleInvert();
        }
        // 0.4 of UV wide: 25.6 texels a square along the tube.
        armTubeBrush(surface);
        // From u 0.2 to 0.8 along v 0.5.
        tubeStrokeAcross(contactAt);
        SmartReference<Image> laid = layerImage();
        ASSERT_TRUE(laid);
        // The layer's BGRA texel in row 32 (v 0.5) at column x.
        const auto texelAt = [&](const Image& image, uint32_t x) {
            return image.getData() + 32 * image.getRowSize() + size_t(x) * 4;
        };
        if (c.asFillLayer) {
            SmartReference<Image> shown = shownAsFillLayer(surface);
            ASSERT_TRUE(shown);
            // (The texture repeats: red starts again once across the stroke.)
            int with = 0, against = 0;
            for (uint32_t x = 16; x <= 48; ++x) {
                SCOPED_TRACE(x);
                const uint8_t* p = texelAt(*laid, x);
                const uint8_t* q = texelAt(*shown, x);
                ASSERT_EQ(p[3], 255) << "under the stroke";
                EXPECT_NEAR(p[2], q[2], 2) << "red as the fill layer shows it";
                EXPECT_NEAR(p[0], q[0], 2) << "blue as the fill layer shows it";
                EXPECT_NEAR(p[0], 128, 2) << "the texture's blue";
                const int step = int(p[2]) - int(texelAt(*laid, x - 1)[2]);
                with += step > 0;
                against += step < 0;
            }
            if (c.slope == 0)
                EXPECT_LE(with + against, 2) << "flat along u: the x projection";
            else
                EXPECT_GT(c.slope < 0 ? against : with, 28) << "the ramp's direction along u";
        } else {
            // The stroke starts at u 0.2 (texel 12.8); the texture runs 25.6 texels along
            // for each of its widths.
            const auto red = [&](float repeats) {
                const float x = 12.8f + 25.6f * float(c.widths) * repeats;
                return int(texelAt(*laid, uint32_t(x))[2]);
            };
            EXPECT_NEAR(red(0.25f), 64, 14);
            EXPECT_NEAR(red(0.75f), 191, 14);
            if (c.widths == 1)
                EXPECT_NEAR(red(1.25f), 64, 14) << "the next square";
            EXPECT_NEAR(texelAt(*laid, 32)[0], 128, 2) << "the texture's blue";
        }
        const StrokeTubePainter* tube = VPToolPaintBase::painter().getTubePainter();
        ASSERT_TRUE(tube);
        EXPECT_EQ(tube->lastChoice().sparse, c.mode == Projector::FitToBrush) << "over the tile's surface";
        // The texture is read where the tube places it by the surface's own fill (by
        // position through the projector's box, by UV, along the tube).
        EXPECT_TRUE(tube->lastDrawnBySurfaceFill()) << "laid by the surface's fill";
    }
    project->setInputMap(kTubeNormalMap, SmartReference<TextureResourceSet>());
    unlinkMeshes();
}

// A Tube brush whose surface takes a channel from its material lays the material's value
// under the stroke, the material evaluated by its own paint pass where the tube places
// it: by UV over the tile (also where the surface's projector places by position, as the
// fill layer lays a material), along the tube, and over the tile's surface (Fit To Brush).
// A solid material's channel is laid by the surface's fill as its colour, by position too.
TEST_F(EffectPaintToolGpu, ATubeBrushLaysItsMaterialsValueThroughTheMaterialsPaintPass)
{
    const LinkedMesh plane = linkMirroredPlane();
    const auto contactAt = mirroredPlaneContactAt(plane);
    ASSERT_TRUE(pushTileGBuffer());
    SmartReference<Material> material(new Material());
    material->name = "Slate";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.4 0.2\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    const PaintEffectHooks hooks;
    ASSERT_TRUE(project->select(paintLayer));
    // A solid material lays its mean (held apart from the albedo, so the two are told
    // apart) through the fill's own program, however it is placed.
    const vec4 mean(0.2f, 0.6f, 0.4f, 0.0f);
    for (bool projectSwitch : {false, true})
        HistogramDB::storeMaterialChannelMean(
            HistogramDB::materialChannelKey(uint32_t(kEffectGpuAlbedo), projectSwitch, material->getHash()), mean);
    const struct {
        Projector::Mode mode;
        bool solid;
    } cases[] = {
        {Projector::UV, false},        {Projector::FitToSpline, false}, {Projector::FitToBrush, false},
        // Placed by position: the material is laid in the tile's texture space, as its
        // fill layer lays it.
        {Projector::TriPlanar, false}, {Projector::Planar, false},      {Projector::Positional, false},
        {Projector::UV, true},         {Projector::FitToSpline, true},  {Projector::FitToBrush, true},
        {Projector::TriPlanar, true},  {Projector::Planar, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << (c.solid ? ", solid" : ""));
        MaterialSurface surface(material);
        surface.solidMat = c.solid;
        surface.projector.mode = c.mode;
        ASSERT_EQ(surface.whatMethod(kEffectGpuAlbedo), c.solid ? MaterialSurface::Channel::SolidMaterial
                                                                : MaterialSurface::Channel::MaterialValue);
        armTubeBrush(surface);
        tubeStrokeAcross(contactAt);
        SmartReference<Image> laid = layerImage();
        ASSERT_TRUE(laid);
        // Row 32 (v 0.5), BGRA, from u 0.3 to 0.7: the material's albedo (or mean), opaque.
        const int want[3] = {c.solid ? 102 : 51, c.solid ? 153 : 102, c.solid ? 51 : 204};
        for (uint32_t x = 20; x <= 44; x += 4) {
            SCOPED_TRACE(x);
            const uint8_t* p = laid->getData() + 32 * laid->getRowSize() + size_t(x) * 4;
            EXPECT_NEAR(p[2], want[2], 2);
            EXPECT_NEAR(p[1], want[1], 2);
            EXPECT_NEAR(p[0], want[0], 2);
            EXPECT_EQ(p[3], 255);
        }
        const StrokeTubePainter* tube = VPToolPaintBase::painter().getTubePainter();
        ASSERT_TRUE(tube);
        EXPECT_TRUE(tube->lastDrawnBySurfaceFill()) << "laid by the material's paint pass";
        EXPECT_EQ(tube->lastChoice().sparse, c.mode == Projector::FitToBrush) << "over the tile's surface";
    }
    unlinkMeshes();
}

// A textured material laid by a Tube brush reads its map through the material's paint
// pass, texel for texel: a map of one-texel stripes keeps its stripes (a map the pass does
// not reach leaves the albedo's white colour).
TEST_F(EffectPaintToolGpu, ATubeBrushLaysATexturedMaterialsMapTexelForTexel)
{
    const LinkedMesh plane = linkMirroredPlane();
    const auto contactAt = mirroredPlaneContactAt(plane);
    ASSERT_TRUE(pushTileGBuffer());
    const uint32_t side = kEffectGpuTileSide;
    // Odd columns red, even ones blue, with a full mip chain (level 1 is their purple mean).
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::RGBA8), "stripes");
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* t = image->getData() + (size_t(y) * side + x) * 4;
            t[0] = (x & 1u) ? 255 : 0, t[1] = 0, t[2] = (x & 1u) ? 0 : 255, t[3] = 255;
        }
    // A material reads its maps through the global table: the map must be bound there.
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, true, true);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    const SmartReference<TextureResource> stripes =
        TextureResource::create(desc, image, TextureFlags::MipFull, 1001);
    ASSERT_TRUE(stripes);
    const SmartReference<Material> material = albedoMapMaterial("Stripes", stripes);
    ASSERT_TRUE(material);
    const PaintEffectHooks hooks;
    ASSERT_TRUE(project->select(paintLayer));
    MaterialSurface surface(material);
    surface.projector.mode = Projector::UV;
    ASSERT_EQ(surface.whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::MaterialValue);
    armTubeBrush(surface);
    tubeStrokeAcross(contactAt);
    SmartReference<Image> laid = layerImage();
    ASSERT_TRUE(laid);
    // Row 32 (v 0.5), BGRA, from u 0.3 to 0.7: column for column the map's stripe.
    for (uint32_t x = 20; x <= 44; ++x) {
        SCOPED_TRACE(x);
        const uint8_t* p = laid->getData() + 32 * laid->getRowSize() + size_t(x) * 4;
        EXPECT_NEAR(p[2], (x & 1u) ? 255 : 0, 2);
        EXPECT_NEAR(p[1], 0, 2);
        EXPECT_NEAR(p[0], (x & 1u) ? 0 : 255, 2);
        EXPECT_EQ(p[3], 255);
    }
    const StrokeTubePainter* tube = VPToolPaintBase::painter().getTubePainter();
    ASSERT_TRUE(tube);
    EXPECT_TRUE(tube->lastDrawnBySurfaceFill()) << "laid by the material's paint pass";
    unlinkMeshes();
}

// A textured material laid by a Tube brush reads its map at the level the tube's own
// footprint names, as its fill layer does: the texture reads inside the tube's walk take
// the steps measured before it. The map's levels are each one colour, so the laid colour
// names the level read. Over a 64-texel tile a 256-texel map steps 4 texels a pixel:
// level 2. Steps of 0 would read level 0, steps far too long the last level.
TEST_F(EffectPaintToolGpu, ATubeBrushReadsAMaterialsMapAtTheLevelItsFootprintNames)
{
    const LinkedMesh plane = linkMirroredPlane();
    const auto contactAt = mirroredPlaneContactAt(plane);
    ASSERT_TRUE(pushTileGBuffer());
    // Level k of the 256-texel map (9 levels) is colour k.
    const uint8_t colours[9][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {255, 255, 0},  {0, 255, 255},
                                   {255, 0, 255},   {255, 255, 255}, {0, 0, 0},     {128, 128, 128}};
    ImageDesc levelsDesc(256, 256, ImageFormat::RGBA8);
    levelsDesc.mipCount = 9;
    SmartReference<Image> image = Image::create(levelsDesc, "levels");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getMipCount(), 9u);
    for (uint32_t k = 0; k < 9; ++k) {
        Image::MipLevel& level = image->getLevel(0, k);
        for (uint64_t i = 0; i + 4 <= level.size; i += 4) {
            std::copy(colours[k], colours[k] + 3, level.data + i);
            level.data[i + 3] = 255;
        }
    }
    // A material reads its maps through the global table.
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(256, 256, true, true);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    const SmartReference<TextureResource> levels = TextureResource::create(desc, image, TextureFlags::MipFull, 1001);
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->getDesc().mipLevels, 9u);
    // The level whose colour lies nearest the laid BGRA texel.
    const auto levelOf = [&](const uint8_t* bgra) {
        int best = -1, bestDistance = 1 << 30;
        for (int k = 0; k < 9; ++k) {
            const int d = (bgra[2] - colours[k][0]) * (bgra[2] - colours[k][0]) +
                          (bgra[1] - colours[k][1]) * (bgra[1] - colours[k][1]) +
                          (bgra[0] - colours[k][2]) * (bgra[0] - colours[k][2]);
            if (d < bestDistance)
                best = k, bestDistance = d;
        }
        return best;
    };
    const PaintEffectHooks hooks;
    ASSERT_TRUE(project->select(paintLayer));
    const struct {
        const char* what;
        const char* material;
        Projector::Mode mode;
        int level;  // the level read, -1: as the fill layer reads it, not level 0
    } cases[] = {
        {"a UV-mapped material by UV", "", Projector::UV, 2},
        {"a UV-mapped material along a Tri-Planar surface's tile", "", Projector::TriPlanar, 2},
        {"a tri-planar material", "@Sub SRTexture = SRTextureTriplanar\n    Edge Fade = 0.5\n@End\n",
         Projector::TriPlanar, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartReference<Material> material = albedoMapMaterial("Levels", levels, c.material);
        ASSERT_TRUE(material);
        MaterialSurface surface(material);
        surface.projector.mode = c.mode;
        ASSERT_EQ(surface.whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::MaterialValue);
        armTubeBrush(surface);
        tubeStrokeAcross(contactAt);
        SmartReference<Image> laid = layerImage();
        ASSERT_TRUE(laid);
        SmartReference<Image> shown = shownAsFillLayer(surface);
        ASSERT_TRUE(shown);
        // Row 32 (v 0.5), BGRA, from u 0.3 to 0.7.
        for (uint32_t x = 20; x <= 44; x += 4) {
            SCOPED_TRACE(x);
            const uint8_t* p = laid->getData() + 32 * laid->getRowSize() + size_t(x) * 4;
            const uint8_t* q = shown->getData() + 32 * shown->getRowSize() + size_t(x) * 4;
            EXPECT_EQ(p[3], 255);
            EXPECT_EQ(levelOf(p), levelOf(q)) << "the level the fill layer reads";
            if (c.level >= 0)
                EXPECT_EQ(levelOf(p), c.level);
            else
                EXPECT_GT(levelOf(p), 0) << "a footprint of more than a texel";
        }
        const StrokeTubePainter* tube = VPToolPaintBase::painter().getTubePainter();
        ASSERT_TRUE(tube);
        EXPECT_TRUE(tube->lastDrawnBySurfaceFill()) << "laid by the material's paint pass";
    }
    unlinkMeshes();
}

// The warm-up of a Tube brush whose surface lays a texture builds the surface's fill
// program the stroke draws its content with and the tube program the stroke's options
// ask for, and draws nothing: the layer is as it was, and the stroke after it needs no
// program of its own, whatever its surface and style.
TEST_F(EffectPaintToolGpu, ATubeBrushsWarmUpBuildsItsSurfacesFillAndDrawsNothing)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    const SmartReference<TextureResource> white = surfaceTexture([](uint32_t, uint32_t, uint8_t* t) {
        t[0] = t[1] = t[2] = t[3] = 255;
    });
    ASSERT_TRUE(white);
    const struct {
        const char* what;
        Projector::Mode mode;
        bool overlap;
        bool mask;       // a white alpha mask
        bool alignMask;  // else it lies over the tile
        float contour;
        bool solid;      // a solid material instead of the texture
    } cases[] = {
        {"Fit To Spline, the default style", Projector::FitToSpline, false, false, true, 1.0f, false},
        {"Tile Strip, overlap, a mask along the tube", Projector::TileStrip, true, true, true, 1.0f, false},
        {"UV, a mask over the tile, no profile", Projector::UV, false, true, false, 0.0f, false},
        {"Tri-Planar, read by position", Projector::TriPlanar, false, false, true, 1.0f, false},
        {"3D, read by UV", Projector::Positional, false, false, true, 1.0f, false},
        {"a solid material, Tri-Planar", Projector::TriPlanar, false, false, true, 1.0f, true},
    };
    SmartReference<Material> material(new Material());
    for (bool projectSwitch : {false, true})
        HistogramDB::storeMaterialChannelMean(
            HistogramDB::materialChannelKey(uint32_t(kEffectGpuAlbedo), projectSwitch, material->getHash()),
            vec4(0.2f, 0.6f, 0.4f, 0.0f));
    const PaintEffectHooks hooks;
    ASSERT_TRUE(project->select(paintLayer));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialSurface surface = c.solid ? MaterialSurface(material) : MaterialSurface();
        surface.solidMat = c.solid;
        surface.projector.mode = c.mode;
        if (!c.solid)
            surface.setTexture(kEffectGpuAlbedo, surfaceRamp());
        PaintToolSettings& settings = paint->getToolPalette().getSettings(PaintToolBrush);
        settings.surface = surface;
        settings.vector.overlap = c.overlap;
        settings.vector.alphaMask = c.mask ? white : SmartReference<TextureResource>();
        settings.vector.alignMask = c.alignMask;
        settings.vector.contourAmplitude = c.contour;
        settings.brush.setValue(BrushSlot::Size, 400.0f);
        settings.brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        SmartReference<Image> before = layerImage();
        ASSERT_TRUE(before);

        VPToolPaintBase::painter().preloadShaderPermutations();
        const size_t warmed = materialSurfaceFillProgramCount();
        EXPECT_GT(warmed, 0u) << "the fill's program";
        const StrokeTubePainter* tube = VPToolPaintBase::painter().getTubePainter();
        ASSERT_TRUE(tube);
        const size_t tubePrograms = tube->programCount();
        SmartReference<Image> after = layerImage();
        ASSERT_TRUE(after && after->getDataSize() == before->getDataSize());
        EXPECT_EQ(std::memcmp(after->getData(), before->getData(), size_t(before->getDataSize())), 0)
            << "nothing drawn";

        SurfaceContact at = squareContact(plane.sub.get(), 0.3f, 0.5f);
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        at = squareContact(plane.sub.get(), 0.7f, 0.5f);
        painterTool.strokeMove(&at, mouse);
        EXPECT_EQ(VPToolPaintBase::painter().tubeTiles().size(), 1u) << "laid as a tube";
        painterTool.strokeRelease();
        SmartReference<Image> laid = layerImage();
        ASSERT_TRUE(laid);
        EXPECT_EQ(laid->getData()[32 * laid->getRowSize() + 32 * 4 + 3], 255) << "the stroke was laid";
        EXPECT_EQ(materialSurfaceFillProgramCount(), warmed) << "the stroke built no fill program of its own";
        EXPECT_EQ(tube->programCount(), tubePrograms) << "nor a tube program";
    }
    project->owner = nullptr;
    project->meshObjectIds.clear();
}

TEST_F(EffectPaintToolGpu, OnAMeshTheCloneAndTheSmudgeLayTheirMirroredCopiesOnTheDevice)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    CloneStampTool::instance() = CloneStampTool();
    // These strokes take the painted layer's own paint.
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const auto contactAt = [&](float u, float v) { return squareContact(sub, u, v); };
    // The layer: red at u in 0.6..0.95 and green at u in 0.05..0.4 over rows v < 0.4,
    // and nothing else.
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "clone pattern");
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float u = (float(x) + 0.5f) / float(side), v = (float(y) + 0.5f) / float(side);
            uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
            const bool red = u > 0.6f && u < 0.95f && v < 0.4f, green = u > 0.05f && u < 0.4f && v < 0.4f;
            p[0] = 0, p[1] = green ? 255 : 0, p[2] = red ? 255 : 0, p[3] = red || green ? 255 : 0;
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(project->select(paintLayer));
    // Green and alpha of the layer's texel at (u, v).
    const auto greenAlpha = [&](float u, float v) {
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(
            paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), false);
        const int x = int(u * float(side)), y = int(v * float(side));
        const uint8_t* p = back ? back->getData() + size_t(y) * back->getRowSize() + size_t(x) * 4 : nullptr;
        return p ? std::array<int, 2>{p[1], p[3]} : std::array<int, 2>{-1, -1};
    };

    VPToolCloneStamp clone;
    clone.paintSettings().brush = painterTool.paintSettings().brush;
    clone.paintSettings().brush.symmetry.enabled = true;
    clone.paintSettings().brush.symmetry.type = BrushSymmetrySettings::Mirror;
    selectCloneSource(clone, contactAt(0.7f, 0.3f));
    ASSERT_TRUE(CloneStampTool::instance().hasSource());
    History::getAndClearHint();
    // A drag from u 0.65 to 0.85: the source moves along with it (each dab a dab of its
    // own, over the ones before).
    SurfaceContact at = contactAt(0.65f, 0.7f);
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    at = contactAt(0.85f, 0.7f);
    clone.strokeMove(&at, mouse);
    clone.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    for (float u : {0.66f, 0.75f, 0.84f}) {
        EXPECT_EQ(layerTexel(int(u * float(side)), 44), (std::array<int, 2>{255, 255}))
            << "the source's red under the drag at u " << u;
        EXPECT_EQ(greenAlpha(1.0f - u, 0.7f), (std::array<int, 2>{255, 255}))
            << "the mirrored copy clones the green at u " << 1.0f - u;
    }
    EXPECT_EQ(greenAlpha(0.25f, 0.55f)[1], 0) << "outside the dabs";
    EXPECT_EQ(greenAlpha(0.5f, 0.7f)[1], 0);

    // The smudge from inside the bands up and out of them: each side drags its own colour.
    VPToolSmudge smudge;
    smudge.paintSettings().brush = clone.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    at = contactAt(0.75f, 0.35f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    at = contactAt(0.75f, 0.5f);
    smudge.strokeMove(&at, mouse);
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> right = layerTexel(48, 28), mirrored = greenAlpha(0.25f, 0.45f);
    EXPECT_GT(right[0], 0) << "red carried up out of its band";
    EXPECT_EQ(right[1], 255);
    EXPECT_GT(mirrored[1], 0) << "green carried up on the mirrored side";
    EXPECT_EQ(mirrored[0], 255);
    EXPECT_EQ(greenAlpha(0.5f, 0.45f)[1], 0) << "between the copies";

    // "All Layers": the clone takes the project's composite, the blue layer below showing
    // where this layer holds nothing (this layer alone has nothing to copy there).
    EXPECT_EQ(compositeAlbedoTexel()[3], 255);
    CloneStampToolSettings::shared().selectFrom = SelectFromAllLayers;
    clone.paintSettings().brush.symmetry.enabled = false;
    selectCloneSource(clone, contactAt(0.5f, 0.55f));
    History::getAndClearHint();
    at = contactAt(0.85f, 0.9f);
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    SmartReference<Image> shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* blue = shown->getData() + size_t(0.9f * float(side)) * shown->getRowSize() + size_t(0.85f * float(side)) * 4;
    EXPECT_EQ((std::array<int, 3>{blue[0], blue[2], blue[3]}), (std::array<int, 3>{255, 0, 255}))
        << "the blue of the layer below";

    // Under a green layer the stack ends at this layer: the blue below, not the green.
    Layer* above = addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0, 1, 0, 1))),
                                  kEffectGpuBlendStandard, 1.0f);
    EXPECT_EQ(compositeAlbedoTexel(), (std::array<int, 4>{0, 255, 0, 255})) << "the composite shows the green";
    at = contactAt(0.15f, 0.9f);
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    clone.strokeRelease();
    shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* under =
        shown->getData() + size_t(0.9f * float(side)) * shown->getRowSize() + size_t(0.15f * float(side)) * 4;
    EXPECT_EQ((std::array<int, 3>{under[0], under[1], under[3]}), (std::array<int, 3>{255, 0, 255}))
        << "the blue below, not the green above";

    // A smudge with "All Layers" drags the stack up to this layer: over a clear part of
    // this layer it lays the blue below, not the green above (with "Current Layer" there
    // is nothing to drag).
    SmudgeToolSettings::shared().selectFrom = SelectFromAllLayers;
    smudge.paintSettings().brush.symmetry.enabled = false;
    at = contactAt(0.42f, 0.86f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    at = contactAt(0.58f, 0.86f);
    smudge.strokeMove(&at, mouse);
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    shown = layerImage();
    ASSERT_TRUE(shown);
    const uint8_t* smeared = shown->getData() + size_t(0.86f * float(side)) * shown->getRowSize() + size_t(side / 2) * 4;
    EXPECT_EQ((std::array<int, 3>{smeared[0], smeared[1], smeared[2]}), (std::array<int, 3>{255, 0, 0}))
        << "the blue below dragged into this layer";
    EXPECT_GT(smeared[3], 128);

    ASSERT_EQ(project->getRootLayer()->colorChildren.back().get(), above);
    project->getRootLayer()->colorChildren.pop_back();

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    CloneStampTool::instance() = CloneStampTool();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}


// While the viewport undersamples by two, the painting tiles and the project's composite
// are half the painted layer's size: a painter drag paints the layer at its own size
// (before, the stroke was the tiles' size and painted nothing).
TEST_F(EffectPaintToolGpu, WhileTheViewportUndersamplesTheLayerIsPaintedAtItsSize)
{
    undersampleViewport();
    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->getTextureDesc().width, kEffectGpuTileSide);
    // Under the drag (v 0.5 from u 0.5 to 0.7) and beside it.
    EXPECT_EQ(layerTexel(38, 32), (std::array<int, 2>{255, 255}));
    EXPECT_EQ(layerTexel(38, 50)[0], 0);
}

// A project resized as the Resize dialog and scripts do it (through its options): the
// paint layer follows at once, its paint scaled, and a stroke after the resize is laid
// at the new size. Before, the layer kept its old size and the stroke painted nothing.
TEST_F(EffectPaintToolGpu, AfterAResizeTheLayerIsScaledAndAStrokeIsLaidAtTheNewSize)
{
    const int side = int(kEffectGpuTileSide);
    LayerProject::ProjectOptions options = project->options;
    options.finalFormats[kEffectGpuAlbedo] = LayerProject::kColor8Linear;
    options.width = options.height = uint32_t(side);
    project->setProjectOptions(options);
    ASSERT_TRUE(project->select(paintLayer));
    drag(painterTool);  // v 0.5 from u 0.5 to 0.7
    History::getAndClearHint();
    ASSERT_EQ(layerTexel(38, side / 2), (std::array<int, 2>{255, 255}));

    options.width = options.height = uint32_t(2 * side);
    qorv::testing::LogCapture errors;
    project->setProjectOptions(options);
    SmartReference<Image> image = layerImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(int(image->getDesc().width), 2 * side);
    // The old paint where it was on the tile, the rest as clear as it was.
    EXPECT_EQ(layerTexel(2 * 38, side), (std::array<int, 2>{255, 255}));
    EXPECT_EQ(layerTexel(2 * 10, side)[0], 0);
    EXPECT_EQ(layerTexel(2 * 38, side / 2)[0], 0);

    // A stroke along v 0.25: laid on the layer at its new size.
    drag(painterTool, 0.25f);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(layerTexel(2 * 38, side / 2), (std::array<int, 2>{255, 255}));

    // Back to the first size: both strokes stay.
    options.width = options.height = uint32_t(side);
    project->setProjectOptions(options);
    image = layerImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(int(image->getDesc().width), side);
    EXPECT_EQ(layerTexel(38, side / 2), (std::array<int, 2>{255, 255}));
    EXPECT_EQ(layerTexel(38, side / 4), (std::array<int, 2>{255, 255}));
    // Nothing refused or failed. The validation run works in the source folder, where the
    // generated neutral textures are missing: their lines say nothing of the resize.
    std::string said;
    std::istringstream lines(errors.text());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("cannot open image data/texture/", 0) != 0)
            said += line + "\n";
    EXPECT_EQ(said, "");
}

// An "All Layers" smudge while the viewport undersamples still drags the stack up to
// this layer (the blue below), composited again at the layer's size, and says nothing of
// sizes (before, it smudged the layer alone with a warning).
TEST_F(EffectPaintToolGpu, WhileTheViewportUndersamplesAnAllLayersSmudgeDragsTheStack)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    const uint32_t side = kEffectGpuTileSide;
    undersampleViewport();
    SmudgeToolSettings::shared().selectFrom = SelectFromAllLayers;
    ASSERT_TRUE(project->select(paintLayer));
    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    const uint32_t logged = Log::getBufferLength(false);
    SurfaceContact at = squareContact(sub, 0.42f, 0.86f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    at = squareContact(sub, 0.58f, 0.86f);
    smudge.strokeMove(&at, mouse);
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_EQ(log.find("Smudge: the layers to smudge", std::min<size_t>(logged, log.size())), std::string::npos);
    SmartReference<Image> shown = layerImage();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->getDesc().width, side) << "the layer is painted at its own size";
    const uint8_t* smeared = shown->getData() + size_t(0.86f * float(side)) * shown->getRowSize() + size_t(side / 2) * 4;
    EXPECT_EQ((std::array<int, 3>{smeared[0], smeared[1], smeared[2]}), (std::array<int, 3>{255, 0, 0}))
        << "the blue below dragged into this layer";
    EXPECT_GT(smeared[3], 128);

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// The painted alpha of the layer's Albedo at (u, v) of a tile; -1 when the tile has no
// buffer.
int paintedAlphaAt(EffectPaint& paint, const UDIMTile& tile, float u, float v)
{
    PaintSurfaceData* surface = paint.getSurfaceOrNull(kEffectGpuAlbedo, tile);
    SmartReference<Image> back = surface && surface->buffer
                                     ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                     : SmartReference<Image>();
    if (!back)
        return -1;
    const int x = int((u - float(tile.u)) * float(kEffectGpuTileSide)), y = int(v * float(kEffectGpuTileSide));
    return int(back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + 3]);
}

// On UDIM tiles a clone dab reads the layer of its source's tile: a source on 1002 (all
// green) cloned onto 1001 (clear) lays 1002's green. (Each tile's pixels alone, as the
// CPU lays them, have nothing there.) The plane spans x in 0..2, y in 0..1, with u = x,
// v = y.
// On UDIM tiles a stroke across the border of tiles 1001 and 1002 paints each tile in its
// own UV cell: what the brush reaches past u 1 lands in 1002 and leaves no copy at the
// left edge of 1001.
TEST_F(EffectPaintToolGpu, OnUDIMTilesAStrokeAcrossABorderPaintsEachTileOnlyInItsCell)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    addSecondUDIMTile();
    const auto contactAt = [&](float u, float v) { return twoCellContact(sub, u, v); };
    ASSERT_TRUE(project->select(paintLayer));
    painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
    SurfaceContact at = contactAt(0.85f, 0.5f);
    ASSERT_TRUE(painterTool.strokePress(&at, mouse));
    for (float u : {0.95f, 1.05f, 1.15f}) {
        at = contactAt(u, 0.5f);
        painterTool.strokeMove(&at, mouse);
    }
    painterTool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const auto alphaAt = [&](const UDIMTile& tile, float u) { return paintedAlphaAt(*paint, tile, u, 0.5f); };
    EXPECT_EQ(alphaAt(UDIMTile{0, 0}, 0.9f), 255) << "the stroke in 1001";
    EXPECT_EQ(alphaAt(UDIMTile{1, 0}, 1.1f), 255) << "the stroke in 1002";
    EXPECT_EQ(alphaAt(UDIMTile{0, 0}, 0.05f), 0) << "no copy of 1002's part in 1001";
    EXPECT_EQ(alphaAt(UDIMTile{0, 0}, 0.5f), 0);
}

// A tile the layer is switched off on takes none of a stroke across the border of 1001
// and 1002, a brush stroke or a smudge; the other tile is painted as before.
TEST_F(EffectPaintToolGpu, OnUDIMTilesAStrokeLeavesTheTilesTheLayerIsSwitchedOffOn)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    addSecondUDIMTile();
    ASSERT_TRUE(project->select(paintLayer));
    painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
    const UDIMTile t1001{0, 0}, t1002{1, 0};
    // A tile never painted has no buffer: no paint either.
    const auto alphaAt = [&](const UDIMTile& tile, float u, float v) {
        return std::max(paintedAlphaAt(*paint, tile, u, v), 0);
    };
    // Each case strokes its own row (v), apart from the others' reach.
    const struct {
        const char* name;
        std::set<UDIMTile> off;
        float v;
    } cases[] = {{"1002 off", {t1002}, 0.2f}, {"1001 off", {t1001}, 0.5f}, {"both off", {t1001, t1002}, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paintLayer->excludedTiles = c.off;
        SurfaceContact at = twoCellContact(sub, 0.85f, c.v);
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        for (float u : {0.95f, 1.05f, 1.15f}) {
            at = twoCellContact(sub, u, c.v);
            painterTool.strokeMove(&at, mouse);
        }
        painterTool.strokeRelease();
        History::getAndClearHint();
        EXPECT_EQ(alphaAt(t1001, 0.9f, c.v), c.off.count(t1001) ? 0 : 255) << "1001";
        EXPECT_EQ(alphaAt(t1002, 1.1f, c.v), c.off.count(t1002) ? 0 : 255) << "1002";
    }
    paintLayer->excludedTiles.clear();
}

// A project of the first tile alone, on a mesh whose UVs span two cells: the tile repeats
// over both, so a stroke across the cells' border lays what lies past u 1 into that one
// tile, where it repeats, and makes no tile 1002. On UDIM tiles and with the one tile of
// the single-set mode alike (its cast wraps UVs into the tile; a scattered or walked dab
// can still lie past it).
TEST_F(EffectPaintToolGpu, OnOneTileAStrokePastItsCellPaintsWhereTheTileRepeats)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    ASSERT_TRUE(project->select(paintLayer));
    for (const int32_t mode : {int32_t(LayerProject::kTileModeUDIM), int32_t(LayerProject::kTileModeSingle)}) {
        SCOPED_TRACE(mode);
        project->options.tmode = mode;
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        painterTool.paintSettings().brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15 UV
        SurfaceContact at = twoCellContact(sub, 0.85f, 0.5f);
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        for (float u : {0.95f, 1.05f, 1.15f}) {
            at = twoCellContact(sub, u, 0.5f);
            painterTool.strokeMove(&at, mouse);
        }
        painterTool.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        EXPECT_FALSE(paint->getSurfaceOrNull(kEffectGpuAlbedo, UDIMTile{1, 0})) << "no tile 1002 made";
        const SmartReference<Image> back = layerImage();
        ASSERT_TRUE(back);
        const auto alphaAt = [&](float u) {
            const int x = int(u * float(kEffectGpuTileSide)), y = int(kEffectGpuTileSide / 2);
            return int(back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + 3]);
        };
        EXPECT_EQ(alphaAt(0.9f), 255) << "the stroke in its own cell";
        EXPECT_EQ(alphaAt(0.2f), 255) << "the stroke past u 1, where the tile repeats";
        EXPECT_EQ(alphaAt(0.5f), 0);
    }
}

// On UDIM tiles a stroke along tile 1001's right edge, never crossing it, lays the part of
// its dabs past the border into 1002 (each dab went to its centre's tile alone, so 1002's
// side of the stroke was cut off at the border).
TEST_F(EffectPaintToolGpu, OnUDIMTilesAStrokeBesideABorderPaintsOverIt)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    addSecondUDIMTile();
    ASSERT_TRUE(project->select(paintLayer));
    // Radius 0.05 UV along u 0.97: the dabs reach u 1.02.
    SurfaceContact at = twoCellContact(sub, 0.97f, 0.3f);
    ASSERT_TRUE(painterTool.strokePress(&at, mouse));
    for (float v : {0.4f, 0.5f, 0.6f, 0.7f}) {
        at = twoCellContact(sub, 0.97f, v);
        painterTool.strokeMove(&at, mouse);
    }
    painterTool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const auto alphaAt = [&](const UDIMTile& tile, int x, int y) {
        PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, tile);
        SmartReference<Image> back =
            surface && surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                       : SmartReference<Image>();
        return back ? int(back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + 3]) : -1;
    };
    const int row = int(kEffectGpuTileSide / 2), last = int(kEffectGpuTileSide) - 1;
    EXPECT_EQ(alphaAt(UDIMTile{0, 0}, last, row), 255) << "1001 up to its edge";
    EXPECT_EQ(alphaAt(UDIMTile{1, 0}, 0, row), 255) << "1002 from its edge";
    EXPECT_EQ(alphaAt(UDIMTile{1, 0}, 4, row), 0) << "past the brush";
    EXPECT_EQ(alphaAt(UDIMTile{0, 0}, 2, row), 0) << "no copy at 1001's left edge";
}

// A project of a texture set per material: two quads side by side (x -1..0 and 0..1),
// each its own sub-mesh with UVs 0..1, the first tile's and the second's. A stroke on the
// second quad paints the second tile, at its UVs, and leaves the first alone (the dabs
// went by UV to the first tile, with every sub-mesh drawn there).
TEST_F(EffectPaintToolGpu, WithATextureSetPerMaterialAStrokePaintsItsMaterialsTile)
{
    const MaterialQuads quads = linkMaterialQuads();
    SubMeshSceneObject* const second = quads.second.get();
    ASSERT_TRUE(project->select(paintLayer));
    const auto alphaAt = [&](const UDIMTile& tile, int x, int y) {
        PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, tile);
        SmartReference<Image> back =
            surface && surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                       : SmartReference<Image>();
        return back ? int(back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + 3]) : -1;
    };
    for (const BrushProjectionMode mode : {BrushProjectionMode::Tangent, BrushProjectionMode::Tube}) {
        SCOPED_TRACE(int(mode));
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{1, 0})->buffer = paintLayerClearTexture();
        painterTool.paintSettings().brush.projection.projectionMode = uint8_t(mode);
        // Along v 0.5 of the second quad, u 0.4 to 0.6 (x = u there).
        SurfaceContact at = planeContact(second, 0.4f, 0.5f, vec4(0.4f, 0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(painterTool.strokePress(&at, mouse));
        for (float u : {0.5f, 0.6f}) {
            at = planeContact(second, u, 0.5f, vec4(u, 0.0f, 0.0f, 1.0f));
            painterTool.strokeMove(&at, mouse);
        }
        painterTool.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        EXPECT_EQ(alphaAt(UDIMTile{1, 0}, 32, 32), 255) << "the second quad's tile under the stroke";
        EXPECT_EQ(alphaAt(UDIMTile{1, 0}, 32, 8), 0) << "beside it";
        EXPECT_EQ(alphaAt(UDIMTile{0, 0}, 32, 32), 0) << "nothing of it in the first quad's tile";
    }

    // The painter's settings are the tool's shared ones.
    painterTool.paintSettings().brush.projection.projectionMode = BrushProjectionSettings().projectionMode;
    project->linkedMeshes.setMeshes({}, {});
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
}

TEST_F(EffectPaintToolGpu, OnUDIMTilesACloneReadsItsSourcesTile)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    addSecondUDIMTile();
    CloneStampTool::instance() = CloneStampTool();
    // These strokes take the painted layer's own paint.
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const auto contactAt = [&](float u, float v) { return twoCellContact(sub, u, v); };
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "green tile");
    for (size_t i = 0; i < size_t(side) * side; ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
    }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    ASSERT_TRUE(project->select(paintLayer));
    // 1002's texture numbered by its tile, and numbered 1001 as the layer makes every
    // tile's texture (the stroke's tile set then lost 1002, and the copy read nothing).
    for (const uint32_t numbered : {1002u, 1001u}) {
        SCOPED_TRACE(numbered);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{1, 0})->buffer = TextureResource::create(desc, image, 0, numbered);
        CloneStampTool::instance() = CloneStampTool();

        VPToolCloneStamp clone;
        clone.paintSettings().brush = painterTool.paintSettings().brush;
        selectCloneSource(clone, contactAt(1.5f, 0.5f));
        ASSERT_TRUE(CloneStampTool::instance().hasSource());
        History::getAndClearHint();
        SurfaceContact at = contactAt(0.5f, 0.5f);
        VPToolPaintBase::EventInfo left;
        left.button = 1;
        ASSERT_FALSE(clone.clonePress(left, &at));
        ASSERT_TRUE(clone.strokePress(&at, mouse));
        clone.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        SmartReference<Image> back = layerImage();
        ASSERT_TRUE(back);
        const auto texel = [&](int x, int y) {
            const uint8_t* p = back->getData() + size_t(y) * back->getRowSize() + size_t(x) * 4;
            return std::array<int, 2>{p[1], p[3]};
        };
        EXPECT_EQ(texel(32, 32), (std::array<int, 2>{255, 255})) << "1002's green under the dab";
        EXPECT_EQ(texel(10, 32)[1], 0) << "beside the dab";
    }

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}


// A clone with a texture set per material (two quads side by side, x -1..0 and 0..1, each
// its own sub-mesh with UVs 0..1: the first tile's and the second's). The first set is
// green left of u 0.25, clear right of it; the second set clear. A copy from the first
// quad onto the second reads the first set's green (the sets share UVs but not textures:
// the second set's own texels there are clear) and lands in the second set only; a stroke
// that runs from the first quad onto the second leaves in each set only the dabs laid on
// its own quad.
TEST_F(EffectPaintToolGpu, WithATextureSetPerMaterialACloneReadsTheSourcesSetAndPaintsOnlyItsOwn)
{
    const MaterialQuads quads = linkMaterialQuads();
    SubMeshSceneObject* const first = quads.first.get();
    SubMeshSceneObject* const second = quads.second.get();
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const auto greenLeftQuarter = [](float u, float, uint8_t* at) {
        const uint8_t green = u < 0.25f ? 255 : 0;
        at[0] = 0, at[1] = green, at[2] = 0, at[3] = green;
    };
    ASSERT_TRUE(project->select(paintLayer));
    // Green and alpha of texel (x, 32) of a set.
    const auto texel = [&](const UDIMTile& tile, int x) {
        PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, tile);
        SmartReference<Image> back =
            surface && surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                       : SmartReference<Image>();
        const uint8_t* at = back ? back->getData() + size_t(32) * back->getRowSize() + size_t(x) * 4 : nullptr;
        return at ? std::array<int, 2>{at[1], at[3]} : std::array<int, 2>{-1, -1};
    };
    const auto contactOn = [&](SubMeshSceneObject* sub, float u, float v) { return quadContact(quads, sub, u, v); };
    const struct Texel {
        UDIMTile tile;
        int x;
        std::array<int, 2> greenAlpha;
        const char* what;
    } green{UDIMTile{1, 0}, 32, {255, 255}, "the first set's green copied into the second"},
        besideInSecond{UDIMTile{1, 0}, 10, {0, 0}, "beside the dab"},
        noneInFirst{UDIMTile{0, 0}, 32, {0, 0}, "nothing of the second quad's dab in the first set"},
        ownInFirst{UDIMTile{0, 0}, 45, {255, 255}, "the first quad's dab copies the green into its own set"},
        noneInSecond{UDIMTile{1, 0}, 45, {0, 0}, "nothing of the first quad's dab in the second set"};
    const struct {
        const char* what;
        float sourceU;  // on the first quad
        std::vector<std::pair<SubMeshSceneObject*, float>> stroke;  // (quad, u) along v 0.5
        std::vector<Texel> texels;
    } cases[] = {{"one dab on the second quad", 0.125f, {{second, 0.5f}}, {green, besideInSecond, noneInFirst}},
                 {"from the first quad onto the second", 0.1f,
                  {{first, 0.7f}, {second, 0.1f}, {second, 0.3f}}, {ownInFirst, noneInSecond}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = layerSurface("green left quarter", greenLeftQuarter);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{1, 0})->buffer = paintLayerClearTexture();
        CloneStampTool::instance() = CloneStampTool();
        VPToolCloneStamp clone;
        clone.paintSettings().brush = painterTool.paintSettings().brush;
        selectCloneSource(clone, contactOn(first, c.sourceU, 0.5f));
        ASSERT_TRUE(CloneStampTool::instance().hasSource());
        History::getAndClearHint();
        SurfaceContact at = contactOn(c.stroke.front().first, c.stroke.front().second, 0.5f);
        VPToolPaintBase::EventInfo left;
        left.button = 1;
        ASSERT_FALSE(clone.clonePress(left, &at));
        ASSERT_TRUE(clone.strokePress(&at, mouse));
        for (size_t i = 1; i < c.stroke.size(); ++i) {
            at = contactOn(c.stroke[i].first, c.stroke[i].second, 0.5f);
            clone.strokeMove(&at, mouse);
        }
        clone.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), "Paint");
        for (const Texel& t : c.texels)
            EXPECT_EQ(texel(t.tile, t.x), t.greenAlpha) << t.what;
    }

    project->linkedMeshes.setMeshes({}, {});
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// A clone stroke that crosses onto a piece the surface does not join goes on copying
// from where its copy had come to by the dab before (a pair of islands of its own), not
// from as far again as the gap between the pieces. Two quads of a plane, x in -1..-0.2
// and 0.2..1 (u = (x + 1) / 2), one mesh.
TEST_F(EffectPaintToolGpu, ACloneStrokeCrossingOntoAnotherPieceGoesOnFromWhereItsCopyWas)
{
    MeshDesc meshDesc;
    meshDesc.vertexCount = 8;
    meshDesc.indexCount = 12;
    meshDesc.wireframeIndexCount = 8;
    SmartReference<Mesh> mesh(new Mesh(meshDesc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* t = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float xs[4] = {-1.0f, -0.2f, 0.2f, 1.0f};
    for (uint32_t piece = 0; piece < 2; ++piece)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t v = piece * 4 + k;
            const float x = xs[piece * 2 + (k & 1)], y = k < 2 ? -1.0f : 1.0f;
            p[3 * v] = x, p[3 * v + 1] = y, p[3 * v + 2] = 0.0f;
            n[3 * v] = 0.0f, n[3 * v + 1] = 0.0f, n[3 * v + 2] = 1.0f;
            t[2 * v] = (x + 1.0f) / 2.0f, t[2 * v + 1] = (y + 1.0f) / 2.0f;
        }
    const uint32_t corners[12] = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6};
    std::copy(corners, corners + 12, mesh->indices);
    const uint32_t lines[8] = {0, 1, 0, 2, 4, 5, 4, 6};
    std::copy(lines, lines + 8, mesh->wireframeIndices);
    const LinkedMesh pieces = linkMesh(mesh);
    SubMeshSceneObject* const sub = pieces.sub.get();
    CloneStampTool::instance() = CloneStampTool();
    // These strokes take the painted layer's own paint.
    CloneStampToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const auto contactAt = [&](float u, float v) {
        SurfaceContact c = squareContact(sub, u, v);
        c.triIndex = u < 0.5f ? 0 : 2;
        return c;
    };
    // Red on the right piece's rows v < 0.4 from u 0.7 to 0.9, nothing else.
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "clone pieces");
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float u = (float(x) + 0.5f) / float(side), v = (float(y) + 0.5f) / float(side);
            uint8_t* q = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
            const bool red = u > 0.7f && u < 0.9f && v < 0.4f;
            q[0] = q[1] = 0, q[2] = red ? 255 : 0, q[3] = red ? 255 : 0;
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(project->select(paintLayer));

    VPToolCloneStamp clone;
    clone.paintSettings().brush = painterTool.paintSettings().brush;
    selectCloneSource(clone, contactAt(0.72f, 0.3f));
    ASSERT_TRUE(CloneStampTool::instance().hasSource());
    History::getAndClearHint();
    // From u 0.3 to 0.38 on the left piece, then on the right piece from 0.62 to 0.68:
    // the copy comes from 0.72 to 0.8 and then on from there, 0.8 to 0.86 (from as far
    // again as the gap it would reach 1.04, off the plane).
    SurfaceContact at = contactAt(0.3f, 0.7f);
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    ASSERT_FALSE(clone.clonePress(left, &at));
    ASSERT_TRUE(clone.strokePress(&at, mouse));
    for (float u : {0.38f, 0.62f, 0.68f}) {
        at = contactAt(u, 0.7f);
        clone.strokeMove(&at, mouse);
    }
    clone.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    EXPECT_EQ(layerTexel(int(0.34f * float(side)), 44), (std::array<int, 2>{255, 255})) << "the left piece's copy";
    EXPECT_EQ(layerTexel(int(0.65f * float(side)), 44), (std::array<int, 2>{255, 255})) << "the right piece's copy";

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    CloneStampTool::instance() = CloneStampTool();
    CloneStampToolSettings::shared() = CloneStampToolSettings();
}

// While a smudge stroke on a mesh runs, the layer's own texture keeps what it held before
// the stroke and the project's composite shows the smear through the layer's smudge pass;
// the stroke's end writes the same smear into the layer. The layer: red at u 0.6..0.95
// over rows v < 0.4, nothing elsewhere, over a blue layer; a smudge from v 0.35 up to 0.5
// carries the red up out of its band.
TEST_F(EffectPaintToolGpu, WhileASmudgeRunsTheLayerKeepsItsPixelsAndTheCompositeShowsTheSmear)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "smudge band");
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float u = (float(x) + 0.5f) / float(side), v = (float(y) + 0.5f) / float(side);
            uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
            const bool red = u > 0.6f && u < 0.95f && v < 0.4f;
            p[0] = p[1] = 0, p[2] = red ? 255 : 0, p[3] = red ? 255 : 0;
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(project->select(paintLayer));
    // Red and blue of texel (x, y) of an image as bytes (BGRA in memory).
    const auto redBlue = [](const SmartReference<Image>& shown, int x, int y) {
        const uint8_t* p = shown ? shown->getData() + size_t(y) * shown->getRowSize() + size_t(x) * 4 : nullptr;
        return p ? std::array<int, 2>{p[2], p[0]} : std::array<int, 2>{-1, -1};
    };
    // Above the band, on the drag's path (u 0.75, v 0.44).
    const int x = int(0.75f * float(side)), y = int(0.44f * float(side));
    ASSERT_EQ(redBlue(compositedAlbedo(*project), x, y), (std::array<int, 2>{0, 255})) << "the blue below";

    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    SurfaceContact at = squareContact(sub, 0.75f, 0.35f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    EXPECT_EQ(LayerPainter::engine().getTransferPaintToolType(), LayerPainter::kSmudgeType)
        << "the smudge is the engine's transfer tool while its stroke runs";
    at = squareContact(sub, 0.75f, 0.5f);
    smudge.strokeMove(&at, mouse);
    // Each hand-over lays the dabs its share of the tick holds: the pointer stirs at the
    // stroke's end, handing over again, until the composite shows the red there (every
    // hand-over lays some).
    std::array<int, 2> during = redBlue(compositedAlbedo(*project), x, y);
    for (int k = 0; k < 200 && during[0] <= 0; ++k) {
        at = squareContact(sub, 0.75f + (k % 2 ? 0.0f : 1e-4f), 0.5f);
        smudge.strokeMove(&at, mouse);
        during = redBlue(compositedAlbedo(*project), x, y);
    }
    EXPECT_GT(during[0], 0) << "the composite shows the red carried up";
    EXPECT_EQ(layerTexel(x, y), (std::array<int, 2>{0, 0})) << "the layer keeps its pixels while the stroke runs";
    smudge.strokeRelease();
    EXPECT_EQ(LayerPainter::engine().getTransferPaintToolType(), 0u) << "and no longer once it ended";
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> written = layerTexel(x, y);
    EXPECT_GT(written[1], 0) << "the stroke's end writes the smear into the layer";
    const std::array<int, 2> after = redBlue(compositedAlbedo(*project), x, y);
    EXPECT_GE(after[0], during[0]) << "the composite keeps the smear";

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// A smudge stroke on a mesh starts knowing the layer it paints, its tiles and its paint
// buffers' scale, so its first dabs are spaced a texel of those buffers apart: the
// engine's stroke marks each dab with the tool's spacing (before, the tool had no tile
// size at its start and spaced its dabs a whole dab apart). Its dabs keep the transfer
// tool's stacks up to date as they take paint up.
TEST_F(EffectPaintToolGpu, ASmudgeStrokeOnAMeshStartsWithItsLayerTilesAndBufferScaleAndIsSpacedByTheTool)
{
    const LinkedMesh plane = linkMesh(squarePlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    ASSERT_TRUE(project->select(paintLayer));
    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.5f);
    SurfaceContact at = squareContact(sub, 0.5f, 0.3f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    const SmudgeTool& tool = SmudgeTool::instance();
    EXPECT_EQ(tool.mStrokeTarget, paint.get()) << "the edited layer";
    EXPECT_EQ(tool.mStrokePaintTiles, (std::set<UDIMTile>{UDIMTile{0, 0}}));
    EXPECT_EQ(tool.mStrokeChannels, 1u << uint32_t(kEffectGpuAlbedo));
    EXPECT_EQ(tool.mMaxTileSize, kEffectGpuTileSide);
    ASSERT_GT(tool.mTextureScale, 0.0f);
    const float texel = 1.0f / (float(kEffectGpuTileSide) * tool.mTextureScale);
    EXPECT_FLOAT_EQ(tool.getSpacing(), std::min(texel, 1.0f));
    const float atStart = tool.getSpacing();
    ASSERT_LT(atStart, 0.5f) << "finer than the brush's spacing";
    // A drag: every dab the engine took is marked at the tool's spacing (at least 0.01);
    // once dabs are laid the spacing follows the footprint's texels, which on this even
    // plane stay the buffers' (within a percent).
    for (float v : {0.4f, 0.5f}) {
        at = squareContact(sub, 0.5f, v);
        smudge.strokeMove(&at, mouse);
    }
    const PaintStroke& stroke = LayerPainter::engine().getPaintStroke();
    std::vector<StrokePoint> dabs = stroke.paintedPoints;
    dabs.insert(dabs.end(), stroke.newPoints.begin(), stroke.newPoints.end());
    ASSERT_GT(dabs.size(), 2u);
    size_t marked = 0;
    for (const StrokePoint& dab : dabs)
        if (dab.transferMark == 1) {
            ++marked;
            EXPECT_NEAR(dab.transferSpacing, std::max(atStart, 0.01f), 0.01f * atStart);
        }
    EXPECT_GT(marked, 1u);
    // The dabs that took paint up brought the tool's stack of the tile up to date first:
    // the layer's channel there, at 16 bits.
    const TextureResource* stack = tool.getChannelStackTexture(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0});
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->getDesc().width, kEffectGpuTileSide);
    EXPECT_EQ(ChannelFormat(stack->getDesc()).bits, 16);
    smudge.strokeRelease();
    EXPECT_EQ(tool.getChannelStackTexture(uint32_t(kEffectGpuAlbedo), UDIMTile{0, 0}), nullptr)
        << "the stroke's end lets it go";
    float kept = 0.0f;
    tool.getVRAMUsage(kept, [](const rux::Texture&) { return 1.0f; });
    EXPECT_EQ(kept, 0.0f) << "and every texture the stroke made";
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// On UDIM tiles a smudge on a mesh from red in 1001 over the border into 1002: while it
// runs, neither tile's layer texture changes and the composite of 1002 shows the red
// carried over; the stroke's end writes it into 1002's texture.
TEST_F(EffectPaintToolGpu, OnUDIMTilesARunningSmudgeShowsOnTheNextTileAndItsEndWritesIt)
{
    const LinkedMesh plane = linkMesh(twoCellPlane());
    SubMeshSceneObject* const sub = plane.sub.get();
    addSecondUDIMTile();
    ASSERT_TRUE(project->select(paintLayer));
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    // Red along v 0.5 from u 0.75 to 0.95 (radius 0.05), none of it in 1002.
    redStrokeAlongTheMiddle(0.8f, 0.9f);
    const auto texel = [&](const UDIMTile& tile, float u) { return middleRowTexel(tile, u); };
    ASSERT_EQ(texel(UDIMTile{0, 0}, 0.9f)[0], 255);
    ASSERT_LE(texel(UDIMTile{1, 0}, 1.04f)[0], 0);
    // The composite's Albedo on both tiles.
    rux::TextureDesc shown = ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    shown.loadStore = false;
    project->setChannelSet(kEffectGpuAlbedo,
                           TextureResourceSet::create({TextureResource::create(shown, nullptr, 0, 1001),
                                                       TextureResource::create(shown, nullptr, 0, 1002)}));
    // Red of 1002's composite at u on the middle row.
    const auto shownOnSecond = [&](float u) {
        compositedAlbedo(*project);
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{1, 0}), false);
        if (!back)
            return -1;
        const int x = int((u - 1.0f) * float(kEffectGpuTileSide)), y = int(kEffectGpuTileSide / 2);
        return int(back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + 2]);
    };
    ASSERT_EQ(shownOnSecond(1.04f), 0) << "the blue below";

    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    SurfaceContact at = twoCellContact(sub, 0.9f, 0.5f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    for (float u : {0.98f, 1.06f, 1.14f}) {
        at = twoCellContact(sub, u, 0.5f);
        smudge.strokeMove(&at, mouse);
    }
    // Every hand-over lays some of the dabs waiting: the pointer stirs at the end until
    // 1002 shows the red.
    int during = shownOnSecond(1.04f);
    for (int k = 0; k < 200 && during <= 0; ++k) {
        at = twoCellContact(sub, 1.14f + (k % 2 ? 0.0f : 1e-4f), 0.5f);
        smudge.strokeMove(&at, mouse);
        during = shownOnSecond(1.04f);
    }
    EXPECT_GT(during, 0) << "1002's composite shows the red carried over";
    EXPECT_LE(texel(UDIMTile{1, 0}, 1.04f)[0], 0) << "1002's texture is kept while the stroke runs";
    EXPECT_EQ(texel(UDIMTile{0, 0}, 0.9f), (std::array<int, 2>{255, 255})) << "1001's texture is kept too";
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> written = texel(UDIMTile{1, 0}, 1.04f);
    EXPECT_GT(written[0], 0) << "the stroke's end writes the red into 1002";
    EXPECT_EQ(written[1], 255);
    EXPECT_GE(shownOnSecond(1.04f), during);

    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// A smudge with a texture set per material (linkMaterialQuads: the first quad's set is
// tile (0, 0), the second's (1, 0); both sets red left of u 0.3, clear right of it). A
// stroke that drags the first quad's red to the right and goes on onto the second quad
// smears the first set there; the second set takes only the dabs laid on its own quad
// (the sets share UVs, so a first-quad dab laid into the second set would drag its red
// over the same UVs).
TEST_F(EffectPaintToolGpu, WithATextureSetPerMaterialASmudgeSmearsOnlyItsOwnSet)
{
    const MaterialQuads quads = linkMaterialQuads();
    SubMeshSceneObject* const first = quads.first.get();
    SubMeshSceneObject* const second = quads.second.get();
    SmudgeToolSettings::shared().selectFrom = SelectFromCurrentLayer;
    const auto redLeftBand = [](float u, float, uint8_t* at) {
        const uint8_t red = u < 0.3f ? 255 : 0;
        at[0] = at[1] = 0, at[2] = red, at[3] = red;
    };
    for (const UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        paint->getSurface(kEffectGpuAlbedo, tile)->buffer = layerSurface("red left band", redLeftBand);
        ASSERT_TRUE(paint->getSurface(kEffectGpuAlbedo, tile)->buffer);
    }
    ASSERT_TRUE(project->select(paintLayer));
    const auto contactOn = [&](SubMeshSceneObject* sub, float u, float v) { return quadContact(quads, sub, u, v); };

    VPToolSmudge smudge;
    smudge.paintSettings().brush = painterTool.paintSettings().brush;
    smudge.paintSettings().brush.setValue(BrushSlot::Spacing, 0.05f);
    SurfaceContact at = contactOn(first, 0.25f, 0.5f);
    ASSERT_TRUE(smudge.strokePress(&at, mouse));
    for (const auto& [sub, u] : std::vector<std::pair<SubMeshSceneObject*, float>>{
             {first, 0.35f}, {first, 0.45f}, {first, 0.55f}, {first, 0.65f}, {first, 0.95f}, {second, 0.05f},
             {second, 0.1f}}) {
        at = contactOn(sub, u, 0.5f);
        smudge.strokeMove(&at, mouse);
    }
    smudge.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");
    const std::array<int, 2> smeared = middleRowTexel(UDIMTile{0, 0}, 0.45f);
    EXPECT_GT(smeared[0], 0) << "the first set takes the red dragged over its quad";
    for (const float u : {0.4f, 0.45f, 0.5f, 0.6f}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(middleRowTexel(UDIMTile{1, 0}, 1.0f + u), (std::array<int, 2>{0, 0}))
            << "nothing of the first quad's smear in the second set";
    }

    project->linkedMeshes.setMeshes({}, {});
    project->owner = nullptr;
    project->meshObjectIds.clear();
    VPToolPaintBase::painter().clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

}  // namespace
}  // namespace qorv::testing
