// On the device: a flat colour's Invert on each kind of layer that lays a material
// surface other than the fill (which has its own test). Each lays 1 - rgb of the
// channel's colour with Invert on, as the surface's own fill program inverts a texture.
#include "effects/EffectDecal.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintTestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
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

    // A layer of the kind whose surface holds `colour` on Albedo, Invert as asked.
    void buildLayer(LayerKind kind, const vec4& colour, bool invert)
    {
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
        surface->setColor(kEffectGpuAlbedo, colour);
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

// Invert off lays the colour, on lays 1 - rgb, whichever layer lays the surface.
TEST_F(FlatColourInvertGpu, EachLayerLaysTheInverseOfAnInvertedFlatColour)
{
    const vec4 colour(0.8f, 0.2f, 0.4f, 1.0f);
    const struct {
        const char* name;
        LayerKind kind;
    } cases[] = {
        {"invert_decal", LayerKind::Decal},
        {"invert_vector_tube", LayerKind::VectorTube},
        {"invert_vector_brush", LayerKind::VectorBrush},
        {"invert_vector_brush_fitted", LayerKind::VectorBrushFitted},
        {"invert_paint_stroke", LayerKind::PaintStroke},
    };
    for (const auto& c : cases)
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (invert ? " inverted" : ""));
            ::qorv::testing::LogCapture log(false);
            buildLayer(c.kind, colour, invert);
            const std::array<int, 3> texel = compositeTexel(std::string(c.name) + (invert ? "_on.png" : "_off.png"));
            const std::array<int, 3> expected =
                invert ? std::array<int, 3>{51, 204, 153} : std::array<int, 3>{204, 51, 102};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)], 2) << "component " << i;
            EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
            EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        }
}

}  // namespace
}  // namespace qorv::testing
