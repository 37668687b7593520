// On the device: a channel's Invert and adjustments on each kind of layer that lays a
// material surface other than the fill (which has its own test). Each lays what the
// surface's own fill program lays: 1 - rgb with Invert on, a texture's contrast and goal
// colour, a solid material's goal.
#include "effects/EffectDecal.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintTestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "paint/StrokePoint.h"
#include "paint/ToolPalette.h"
#include "paint/VPToolPaintBase.h"
#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Projector.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace qorv::testing {
namespace {

// One square face over the world square -1..1 (x follows u, y follows v).
const std::vector<GBufferTestFace> kInvertTestPlane = {
    {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

// A texel every layer below covers: u 0.69, v 0.52 (inside the decal's box, on the
// strokes' line).
constexpr int kInvertTexelX = 44, kInvertTexelY = 33;

enum class LayerKind { Decal, VectorTube, VectorBrush, VectorBrushFitted, PaintStroke };
// What the surface's Albedo holds: a flat colour, a texture, or a solid material.
enum class AlbedoSource { Flat, Texture, SolidMaterial };

// One row: the layer, the channel's source and adjustments, and the bytes laid with
// Invert off and on.
struct AdjustCase {
    const char* name;
    LayerKind kind;
    AlbedoSource source;
    float contrast;
    // Sets a goal colour (a flat source's colour is its goal anyway).
    bool goal;
    std::array<int, 3> laid, inverted;
};

// The flat colour, and the goal of the rows that set one.
const vec4 kInvertTestColour(0.8f, 0.2f, 0.4f, 1.0f);
const vec4 kInvertTestGoal(0.2f, 0.4f, 0.6f, 1.0f);

// 8 x 8, its left half (200, 40, 80) and its right half (100, 20, 40), its mean
// (150, 30, 60). The test texel reads the left half through the decal's box.
SmartReference<TextureResource> halvesTexture()
{
    constexpr uint32_t kSide = 8;
    SmartReference<Image> image(new Image(ImageDesc(kSide, kSide, ImageFormat::RGBA8)));
    uint8_t* texels = image->getData();
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t* t = texels + (y * kSide + x) * 4;
            const uint8_t scale = x < kSide / 2 ? 2 : 1;
            t[0] = uint8_t(100 * scale), t[1] = uint8_t(20 * scale), t[2] = uint8_t(40 * scale), t[3] = 255;
        }
    const rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kSide, kSide, false, false);
    return TextureResource::create(desc, image, 0, 1001);
}

class FlatColourInvertGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        dropScene();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::PrepareHook = nullptr;
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
        releaseSparseImageGpuPrograms();
        HistogramDB::clear();
        rux::test::GpuTest::TearDown();
    }

    // The stroke and the painter's hold on the layer go before the project does.
    void dropScene()
    {
        painterTool.strokeRelease();
        VPToolPaintBase::painter().clearTarget();
        LayerProject::selected = nullptr;
        mScene.reset();
    }

    // A fresh project on the plane: a blue layer with the effect over it.
    Layer* buildScene(const SmartReference<LayerEffect>& effect)
    {
        dropScene();
        Compositor::setFactory(&GraphCompositor::create);
        mScene = std::make_unique<GBufferTestScene>(kInvertTestPlane, kEffectGpuTileSide, kEffectGpuTileSide);
        Compositor::setFactory(nullptr);
        LayerProject& project = mScene->project;
        EXPECT_TRUE(paintAlbedoOnly(project));
        const SmartReference<LayerEffect> blue(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f)));
        addEffectLayerTo(project, blue, kEffectGpuBlendStandard, 1.0f);
        return addEffectLayerTo(project, effect, kEffectGpuBlendStandard, 1.0f);
    }

    // The row's layer, its surface's Albedo as the row asks, Invert as asked.
    void buildLayer(const AdjustCase& row, bool invert)
    {
        const LayerKind kind = row.kind;
        MaterialSurface* surface = nullptr;
        if (kind == LayerKind::Decal) {
            SmartReference<EffectDecal> decal(new EffectDecal());
            // The box, 1 x 1 about (0.5, 0, 0), covers columns 32..63 and rows 16..47.
            decal->surface.projector.translation = vec3{0.5f, 0.0f, 0.0f};
            surface = &decal->surface;
            buildScene(SmartReference<LayerEffect>(decal.get()));
        } else if (kind == LayerKind::PaintStroke) {
            SmartReference<EffectPaint> paint(new EffectPaint());
            Layer* layer = buildScene(SmartReference<LayerEffect>(paint.get()));
            paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
            registerPaintLayerStroke();
            LayerProject::selected = &mScene->project;
            EXPECT_TRUE(mScene->project.select(layer));
            painterTool.paintSettings().brush.setValue(BrushSlot::Hardness, 1.0f);
            painterTool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
            surface = &paint->getToolPalette().getSettings(PaintToolBrush).surface;
        } else {
            SmartReference<EffectSpline> vector(new EffectSpline());
            vector->spline = SmartReference<SplineBase>(new SplineBase());
            vector->spline->width = 0.25f;
            SplineShape& shape = vector->spline->addShape();
            for (const vec4& p : {vec4(0.5f, 0.52f, 0, 1), vec4(0.9f, 0.52f, 0, 1)}) {
                SplinePoint point;
                point.position = point.uv = p;
                shape.points.push_back(point);
            }
            if (kind != LayerKind::VectorTube) {
                vector->setRenderMode(SplineRenderMode::Brush, false);
                Brush& brush = vector->style().brush;
                brush.setValue(BrushSlot::Hardness, 1.0f);
                brush.setValue(BrushSlot::Size, 100.0f);
                brush.setValue(BrushSlot::Spacing, 0.1f);
            }
            surface = &vector->style().surface;
            surface->projector.mode = kind == LayerKind::VectorBrushFitted ? Projector::FitToBrush : Projector::UV;
            EXPECT_EQ(vector->usesChannelBuffers(), kind == LayerKind::VectorBrushFitted);
            buildScene(SmartReference<LayerEffect>(vector.get()));
        }
        MaterialSurface::Channel& albedo = surface->channel(kEffectGpuAlbedo);
        if (row.source == AlbedoSource::Texture) {
            const SmartReference<TextureResource> texture = halvesTexture();
            ASSERT_TRUE(texture);
            surface->setTexture(kEffectGpuAlbedo, texture);
            ASSERT_EQ(surface->whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::Texture);
        } else if (row.source == AlbedoSource::SolidMaterial) {
            // The material's mean is the colour, or another one under a goal.
            const SmartReference<Material> material(new Material());
            HistogramDB::storeMaterialChannelMean(
                HistogramDB::materialChannelKey(uint32_t(kEffectGpuAlbedo), true, material->getHash()),
                row.goal ? vec4(0.1f, 0.6f, 0.9f, 0.0f) : kInvertTestColour);
            surface->setMaterial(material, true);
            surface->solidMat = true;
            ASSERT_EQ(surface->whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::SolidMaterial);
        }
        albedo.params().cont = row.contrast;
        if (row.source == AlbedoSource::Flat)
            surface->setColor(kEffectGpuAlbedo, kInvertTestColour);
        else if (row.goal)
            surface->setColor(kEffectGpuAlbedo, row.source == AlbedoSource::Texture ? kInvertTestGoal : kInvertTestColour);
        if (surface->channel(kEffectGpuAlbedo).getInvert() != invert)
            surface->channel(kEffectGpuAlbedo).toggleInvert();
        if (kind == LayerKind::PaintStroke) {
            // A drag across the texel, as a user paints.
            SurfaceContact at;
            at.uv = vec4(0.5f, 0.52f, 0, 0);
            EXPECT_TRUE(painterTool.strokePress(&at, mouse));
            at.uv = vec4(0.8f, 0.52f, 0, 0);
            painterTool.strokeMove(&at, mouse);
            painterTool.strokeRelease();
        }
    }

    // The composited Albedo texel as RGB bytes; the whole tile kept as `keepAs` under
    // $LANTRIX_TEST_IMAGES.
    std::array<int, 3> compositeTexel(const std::string& keepAs)
    {
        SmartReference<Image> back = compositedAlbedo(mScene->project);
        if (!back)
            return {-1, -1, -1};
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        const uint8_t* p = back->getData() + uint64_t(kInvertTexelY) * back->getRowSize() + kInvertTexelX * 4;
        return {p[2], p[1], p[0]};  // BGRA in memory
    }

    std::unique_ptr<GBufferTestScene> mScene;
    VPToolLayerPainter painterTool;
    const Input::StylusState mouse{};
};

// Invert off lays what the fill lays, on 1 - rgb of it, whichever layer lays the surface.
TEST_F(FlatColourInvertGpu, EachLayerLaysTheInverseOfAnInvertedFlatColour)
{
    // The flat colour's bytes and its inverse; the texture's left half as it is and
    // inverted.
    const std::array<int, 3> flat{204, 51, 102}, flatInverted{51, 204, 153};
    const std::array<int, 3> left{200, 40, 80}, leftInverted{55, 215, 175};
    const AdjustCase cases[] = {
        {"invert_decal", LayerKind::Decal, AlbedoSource::Flat, 1.0f, false, flat, flatInverted},
        {"invert_vector_tube", LayerKind::VectorTube, AlbedoSource::Flat, 1.0f, false, flat, flatInverted},
        {"invert_vector_brush", LayerKind::VectorBrush, AlbedoSource::Flat, 1.0f, false, flat, flatInverted},
        {"invert_vector_brush_fitted", LayerKind::VectorBrushFitted, AlbedoSource::Flat, 1.0f, false, flat,
         flatInverted},
        {"invert_paint_stroke", LayerKind::PaintStroke, AlbedoSource::Flat, 1.0f, false, flat, flatInverted},
        {"invert_decal_texture", LayerKind::Decal, AlbedoSource::Texture, 1.0f, false, left, leftInverted},
        // Contrast 2 doubles the distance from the mean (150, 30, 60), or from its inverse.
        {"invert_decal_texture_contrast", LayerKind::Decal, AlbedoSource::Texture, 2.0f, false, {250, 50, 100},
         {5, 205, 155}},
        // A goal (51, 102, 153) takes the mean's place: goal + texel - mean, or
        // goal + (255 - texel) - (255 - mean) inverted.
        {"invert_decal_texture_goal", LayerKind::Decal, AlbedoSource::Texture, 1.0f, true, {101, 112, 173},
         {1, 92, 133}},
        {"invert_vector_solid", LayerKind::VectorTube, AlbedoSource::SolidMaterial, 1.0f, false, flat, flatInverted},
        // A goal set on a solid material is laid instead of its mean.
        {"invert_vector_solid_goal", LayerKind::VectorTube, AlbedoSource::SolidMaterial, 1.0f, true, flat,
         flatInverted},
        {"invert_paint_stroke_solid", LayerKind::PaintStroke, AlbedoSource::SolidMaterial, 1.0f, false, flat,
         flatInverted},
    };
    for (const AdjustCase& c : cases)
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (invert ? " inverted" : ""));
            ::qorv::testing::LogCapture log(false);
            buildLayer(c, invert);
            const std::array<int, 3> texel = compositeTexel(std::string(c.name) + (invert ? "_on.png" : "_off.png"));
            const std::array<int, 3>& expected = invert ? c.inverted : c.laid;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)], 2) << "component " << i;
            EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
            EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        }
}

}  // namespace
}  // namespace qorv::testing
