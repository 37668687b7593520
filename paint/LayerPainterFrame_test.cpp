#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "paint/CompensationMap.h"
#include "paint/ToolPalette.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A painter on 64 x 64 tiles counting its hand-overs; the brush is hard, radius 0.05 UV,
// and places a dab every 0.01 UV.
struct LayerFrameRig {
    LayerPainter painter;
    int handOvers = 0;

    LayerFrameRig()
    {
        painter.setTarget(64, 64, [this](const UDIMTile&, const StrokeBuffer&, bool) {
            ++handOvers;
            return true;
        });
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
    }
    void at(float u, float v) { painter.getContact().uv = vec4(u, v, 0, 0); }
    // Presses at u = 0.1 and drags to 0.9 in two events (about 80 dabs; a per-dab stroke
    // waits for the second).
    void longDrag()
    {
        at(0.1f, 0.5f);
        painter.on3DClick(Input::StylusState{}, false);
        at(0.2f, 0.5f);
        painter.on3DDrag(Input::StylusState{}, false);
        at(0.9f, 0.5f);
        painter.on3DDrag(Input::StylusState{}, false);
    }
    std::vector<float> texels() const
    {
        std::vector<float> out;
        if (const StrokeBuffer* buffer = painter.strokeBuffer(UDIMTile{0, 0}))
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    out.push_back(buffer->at(x, y));
        return out;
    }
};

TEST(LayerPainterFrameTest, APerDabStrokesTailIsLaidOnIdleTicks)
{
    LayerFrameRig whole;
    whole.longDrag();
    whole.painter.on3DRelease();
    const size_t dabs = whole.painter.getPaintStroke().paintedPoints.size();
    ASSERT_GT(dabs, 40u);

    LayerFrameRig perDab;
    perDab.painter.setFitToBrush(true);
    ASSERT_TRUE(perDab.painter.immediateCompositeMode());
    perDab.longDrag();
    // One event hands over a bounded run of dabs, each on its own.
    const size_t laid = perDab.painter.getPaintStroke().paintedPoints.size();
    EXPECT_LT(laid, dabs);
    EXPECT_EQ(size_t(perDab.handOvers), laid);
    EXPECT_FALSE(perDab.painter.getPaintStroke().newPoints.empty());
    for (int tick = 0; tick < 60; ++tick)
        perDab.painter.update();
    EXPECT_TRUE(perDab.painter.getPaintStroke().newPoints.empty());
    EXPECT_EQ(perDab.painter.getPaintStroke().paintedPoints.size(), dabs);
    EXPECT_EQ(size_t(perDab.handOvers), dabs);
    // The device got the work of every ten dabs on its own, none after the first dab.
    EXPECT_EQ(size_t(perDab.painter.perDabFlushes()), (dabs - 1) / 10);
    EXPECT_EQ(whole.painter.perDabFlushes(), 0);
    // The drained stroke is the one a single run lays.
    EXPECT_EQ(perDab.texels(), whole.texels());
    perDab.painter.on3DRelease();
    EXPECT_EQ(perDab.texels(), whole.texels());
}

TEST(LayerPainterFrameTest, AQueueStalledForOneTickIsWalkedOnceMore)
{
    LayerFrameRig rig;
    rig.at(0.3f, 0.5f);
    rig.painter.on3DClick(Input::StylusState{}, true);
    rig.at(0.4f, 0.5f);
    rig.painter.on3DDrag(Input::StylusState{}, true);
    rig.at(0.5f, 0.5f);
    rig.painter.on3DDrag(Input::StylusState{}, true);
    ASSERT_EQ(rig.painter.getPaintStroke().inputs.size(), 3u);

    rig.painter.update();  // the tick of the last input
    EXPECT_TRUE(rig.painter.getPaintStroke().paintedPoints.empty());
    rig.painter.update();  // one tick without input
    const size_t painted = rig.painter.getPaintStroke().paintedPoints.size();
    EXPECT_GT(painted, 0u);
    EXPECT_EQ(rig.handOvers, 1);
    // The point put in lies 95% of the way from the second input to the last.
    ASSERT_GE(rig.painter.getPaintStroke().consumedInputs.size(), 3u);
    EXPECT_NEAR(rig.painter.getPaintStroke().consumedInputs[2].contact.uv.x, 0.495f, 1e-5f);
    const size_t queued = rig.painter.getPaintStroke().inputs.size();
    // Longer stalls add nothing.
    for (int tick = 0; tick < 5; ++tick)
        rig.painter.update();
    EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), painted);
    EXPECT_EQ(rig.painter.getPaintStroke().inputs.size(), queued);
    EXPECT_EQ(rig.handOvers, 1);
}

TEST(LayerPainterFrameTest, SwitchesKeepTheirRules)
{
    LayerPainter painter;
    const struct {
        uint32_t code;
        uint32_t kept;
    } codes[] = {{LayerPainter::kCloneStampType, LayerPainter::kCloneStampType},
                 {LayerPainter::kSmudgeType, LayerPainter::kSmudgeType},
                 {0x4C504E54u, 0},  // the painter's own tool code
                 {0, 0}};
    for (const auto& c : codes) {
        painter.setTransferPaintTool(LayerPainter::kSmudgeType);
        painter.setTransferPaintTool(c.code);
        EXPECT_EQ(painter.getTransferPaintToolType(), c.kept) << c.code;
        EXPECT_EQ(painter.immediateCompositeMode(), c.kept != 0) << c.code;
    }
    painter.setTransferPaintTool(LayerPainter::kCloneStampType);
    EXPECT_TRUE(painter.isCloneStampToolRunning());
    EXPECT_FALSE(painter.delayHistory());
    painter.setPaintingInViewport(false);
    EXPECT_TRUE(painter.paintingInViewport());  // a transfer tool decides
    painter.clearTransferPaintTool();
    painter.setPaintingInViewport(false);
    EXPECT_FALSE(painter.paintingInViewport());

    for (const auto& [given, kept] : {std::pair{0.0f, 0.0001f}, {-3.0f, 0.0001f}, {2.5f, 2.5f}, {1e9f, 100000.0f}}) {
        painter.setExternalScaleFactor(given);
        EXPECT_FLOAT_EQ(painter.getExternalScaleFactor(), kept) << given;
    }
    painter.setExternalScaleFactor(NAN);
    EXPECT_FLOAT_EQ(painter.getExternalScaleFactor(), 100000.0f);
}

TEST(LayerPainterFrameTest, ScreenSizedBrushesGrowWithTheCameraDistance)
{
    static vec4 sEye;
    LayerPainter::ViewerPositionHook = [](vec4& eye) {
        eye = sEye;
        return true;
    };
    LayerPainter painter;
    painter.setTarget(8, 8, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.getContact().setFrameRow(3, vec4(1, 2, 3, 1));
    for (const auto& [eye, kept] : {std::pair{vec4(1, 2, 13, 1), 10.0f}, {vec4(1, 2, 3, 1), 0.0001f},
                                    {vec4(1, 2, 1e9f, 1), 100000.0f}}) {
        sEye = eye;
        painter.getActiveBrush().projection.sizeMode = 0;  // object sized: left alone
        painter.setExternalScaleFactor(1.0f);
        painter.update();
        EXPECT_FLOAT_EQ(painter.getExternalScaleFactor(), 1.0f);
        painter.getActiveBrush().projection.sizeMode = 1;
        painter.update();
        EXPECT_FLOAT_EQ(painter.getExternalScaleFactor(), kept) << eye.z;
    }
    // The canvas has no camera distance.
    sEye = vec4(1, 2, 13, 1);
    painter.setExternalScaleFactor(1.0f);
    painter.setPaintingInViewport(false);
    painter.update();
    EXPECT_FLOAT_EQ(painter.getExternalScaleFactor(), 1.0f);
    LayerPainter::ViewerPositionHook = nullptr;
}

TEST(LayerPainterFrameTest, TheNextStrokesUndersamplingFollowsUserProjectAndBrush)
{
    const struct {
        int user, project;
        bool fading, transfer;
        int expected;
    } cases[] = {
        {3, 2, true, false, 3},  {1, 2, true, false, 2},  {40, 2, true, false, 16},
        {3, 2, false, false, 1}, {3, 2, true, true, 1},
    };
    for (const auto& c : cases) {
        LayerPainter painter;
        painter.setTarget(8, 8, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.getStrokeUndersampling() = c.user;
        painter.setProjectUndersampling(c.project);
        painter.getActiveBrush().size.pressureMode = c.fading ? BrushLinkFade : BrushLinkOff;
        if (c.transfer)
            painter.setTransferPaintTool(LayerPainter::kSmudgeType);
        painter.update();
        EXPECT_EQ(painter.strokeSampling(), c.expected) << c.user << " " << c.project;
    }
}

TEST(LayerPainterFrameTest, StrokeBuffersFollowTheArmedFlag)
{
    LayerFrameRig rig;
    rig.painter.setBrushArmed(true);
    rig.painter.update();
    EXPECT_TRUE(rig.painter.paintBuffersAllocated());
    rig.longDrag();
    // Disarmed in the middle of a stroke: the stroke keeps its buffer until it ends.
    rig.painter.setBrushArmed(false);
    rig.painter.update();
    EXPECT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    rig.painter.on3DRelease();
    rig.painter.update();
    EXPECT_FALSE(rig.painter.paintBuffersAllocated());
    EXPECT_FALSE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
}

TEST(LayerPainterFrameTest, TextureSizesCountMipsAsAThirdMore)
{
    EXPECT_FLOAT_EQ(LayerPainter::textureMegabytes(1024, 1024, 32, 1), 4.0f);
    EXPECT_FLOAT_EQ(LayerPainter::textureMegabytes(1024, 1024, 32, 2), 16.0f / 3.0f);
    EXPECT_FLOAT_EQ(LayerPainter::textureMegabytes(0, 1024, 32, 1), 0.0f);
    // The compensation map every projected dab shares lives as long as the device, which
    // earlier cases in this process may have left behind.
    BrushCompensationMap::release();
    EXPECT_FLOAT_EQ(LayerPainter().getVRAMUsage(), 0.0f);
}

TEST(LayerPainterFrameTest, RevertingHistoryFinishesTheActiveStrokeFirst)
{
    // A per-dab stroke still holds dabs: finishing lays them all before history moves.
    LayerFrameRig rig;
    rig.painter.setFitToBrush(true);
    rig.longDrag();
    ASSERT_FALSE(rig.painter.getPaintStroke().newPoints.empty());
    rig.painter.undoWereDeclared();
    EXPECT_FALSE(rig.painter.strokeIsActive());
    EXPECT_TRUE(rig.painter.getPaintStroke().newPoints.empty());
    const int handOvers = rig.handOvers;
    rig.painter.undoWereDeclared();
    EXPECT_EQ(rig.handOvers, handOvers);
}

TEST(LayerPainterFrameTest, AProfiledStrokeLogsItsReportWhenItFinishes)
{
    for (bool profiled : {false, true}) {
        SCOPED_TRACE(profiled);
        LayerFrameRig rig;
        rig.painter.showPerfMetrics() = profiled;
        const uint32_t start = Log::getBufferLength(false);
        // Each drag event is a frame; the newest is still out when the stroke ends.
        rig.longDrag();
        for (float u : {0.8f, 0.7f, 0.6f}) {
            rig.at(u, 0.5f);
            rig.painter.on3DDrag(Input::StylusState{}, false);
        }
        rig.painter.on3DRelease();
        std::string log;
        Log::getBuffer(log, false);
        const std::string written = start <= log.size() ? log.substr(start) : log;
        EXPECT_EQ(written.find("PROFILE REPORT") != std::string::npos, profiled);
        EXPECT_EQ(written.find("Stroke Portion") != std::string::npos, profiled);
    }
}

TEST(LayerPainterFrameTest, APerDabStrokesSecondInputWaitsForItsThird)
{
    LayerFrameRig rig;
    rig.painter.setFitToBrush(true);
    rig.at(0.1f, 0.5f);
    rig.painter.on3DClick(Input::StylusState{}, false);
    ASSERT_EQ(rig.handOvers, 1);
    rig.at(0.3f, 0.5f);
    rig.painter.on3DDrag(Input::StylusState{}, false);
    EXPECT_EQ(rig.handOvers, 1);
    EXPECT_EQ(rig.painter.getPaintStroke().inputs.size(), 2u);
    // The third runs, with a sample 0.01 of the way along the first segment.
    rig.at(0.5f, 0.5f);
    rig.painter.on3DDrag(Input::StylusState{}, false);
    EXPECT_GT(rig.handOvers, 1);
    const PaintStroke& stroke = rig.painter.getPaintStroke();
    ASSERT_GE(stroke.consumedInputs.size(), 2u);
    EXPECT_NEAR(stroke.consumedInputs[1].contact.uv.x, 0.102f, 1e-5f);
    // Later inputs run at once.
    const int before = rig.handOvers;
    rig.at(0.6f, 0.5f);
    rig.painter.on3DDrag(Input::StylusState{}, false);
    EXPECT_GT(rig.handOvers, before);
}

TEST(LayerPainterFrameTest, TheCanvasPaintsUVStrokesWithItsFirstButton)
{
    LayerFrameRig rig;
    rig.painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    LayerPainter::CanvasInput press{0.1f, 0.5f, 1, {}};
    // The paint buffers follow the armed brush on the tick.
    rig.painter.onCanvasClick(press);
    EXPECT_FALSE(rig.painter.strokeIsActive());
    rig.painter.setBrushArmed(true);
    rig.painter.update();
    LayerPainter::CanvasInput other = press;
    other.button = 2;
    rig.painter.onCanvasClick(other);
    EXPECT_FALSE(rig.painter.strokeIsActive());

    rig.painter.onCanvasClick(press);
    ASSERT_TRUE(rig.painter.strokeIsActive());
    EXPECT_FALSE(rig.painter.paintingInViewport());
    EXPECT_EQ(rig.handOvers, 1);
    LayerPainter::CanvasInput drag{0.5f, 0.5f, 1, {}};
    rig.painter.onCanvasDrag(drag, false);
    EXPECT_EQ(rig.handOvers, 2);
    drag.u += 0.000005f;  // closer than the canvas's threshold
    rig.painter.onCanvasDrag(drag, false);
    EXPECT_EQ(rig.handOvers, 2);
    rig.painter.onCanvasRelease();
    EXPECT_FALSE(rig.painter.strokeIsActive());
    EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), 41u);

}

// A brush projected onto the meshes paints from the canvas as in the 3D views, at the
// mesh point the canvas's cast found; beside every mesh it paints nothing, and a drag off
// the meshes keeps the stroke where it was.
TEST(LayerPainterFrameTest, TheCanvasPaintsSurfaceBrushesAtTheCastsMeshPoint)
{
    LayerFrameRig rig;
    rig.painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    rig.painter.setBrushArmed(true);
    rig.painter.update();
    LayerPainter::CanvasInput press{0.25f, 0.5f, 1, {}};
    rig.painter.has3DHit() = true;
    rig.painter.onCanvasClick(press);
    EXPECT_FALSE(rig.painter.strokeIsActive()) << "beside every mesh";
    EXPECT_FALSE(rig.painter.has3DHit());
    EXPECT_EQ(rig.handOvers, 0);

    SurfaceContact hit;
    hit.uv = vec4(0.9f, 0.9f, 0, 0);  // the canvas's UV holds, not the cast's
    hit.hitPos = vec4(1.0f, 2.0f, 3.0f, 1.0f);
    hit.normal = hit.faceN = vec4(0, 0, 1, 0);
    hit.triIndex = 7;
    press.hit = &hit;
    rig.painter.onCanvasClick(press);
    ASSERT_TRUE(rig.painter.strokeIsActive());
    EXPECT_TRUE(rig.painter.has3DHit());
    EXPECT_FALSE(rig.painter.paintingInViewport());
    EXPECT_EQ(rig.handOvers, 1) << "the press paints at once";
    EXPECT_FLOAT_EQ(rig.painter.getContact().uv.x, 0.25f);
    EXPECT_FLOAT_EQ(rig.painter.getContact().hitPos.z, 3.0f);
    EXPECT_EQ(rig.painter.getContact().triIndex, 7);

    LayerPainter::CanvasInput drag{0.6f, 0.5f, 1, {}};
    rig.painter.onCanvasDrag(drag, false);
    EXPECT_EQ(rig.handOvers, 1) << "a drag beside every mesh";
    EXPECT_EQ(rig.painter.getPaintStroke().inputs.size(), 1u);
    hit.hitPos.x = 1.5f;
    drag.hit = &hit;
    rig.painter.onCanvasDrag(drag, false);
    EXPECT_EQ(rig.handOvers, 2);
    rig.painter.onCanvasRelease();
    EXPECT_FALSE(rig.painter.strokeIsActive());
    // From u 0.25 to 0.6 at a spacing of a tenth of the 0.05 radius.
    EXPECT_GT(rig.painter.getPaintStroke().paintedPoints.size(), 30u);
    const std::vector<float> texels = rig.texels();
    ASSERT_EQ(texels.size(), 64u * 64u);
    EXPECT_GT(texels[32 * 64 + 16], 0.5f) << "painted at the press's UV";
    EXPECT_GT(texels[32 * 64 + 38], 0.5f) << "and along the drag";
}


// Without a button the canvas only moves the contact: onto the cast's mesh point, or off
// every mesh (no sub-mesh kept); only a brush projected onto the meshes asks for the hit.
TEST(LayerPainterFrameTest, ACanvasMoveCarriesTheContactToThePointer)
{
    SurfaceContact hit;
    hit.hitPos = vec4(1.0f, 2.0f, 3.0f, 1.0f);
    hit.triIndex = 7;
    SmartReference<SubMeshSceneObject> mesh(new SubMeshSceneObject(nullptr));
    SubMeshSceneObject* const meshTag = mesh.get();
    hit.subMesh = meshTag;
    const struct {
        const char* what;
        bool armed;
        BrushProjectionMode mode;
        bool overMesh;
        float u;  // the contact's UV after the move
        bool subMesh, has3DHit;
    } cases[] = {
        {"buffers not allocated", false, BrushProjectionMode::Tangent, true, 0.9f, false, true},
        {"surface brush over a mesh", true, BrushProjectionMode::Tangent, true, 0.25f, true, true},
        {"surface brush beside every mesh", true, BrushProjectionMode::Tangent, false, 0.25f, false, false},
        {"UV brush over a mesh", true, BrushProjectionMode::UV, true, 0.25f, true, true},
        {"UV brush beside every mesh", true, BrushProjectionMode::UV, false, 0.25f, false, true},
    };
    for (const auto& c : cases) {
        LayerFrameRig rig;
        rig.painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        rig.painter.setBrushArmed(c.armed);
        rig.painter.update();
        rig.at(0.9f, 0.5f);
        rig.painter.getContact().subMesh = nullptr;
        rig.painter.has3DHit() = true;
        LayerPainter::CanvasInput move{0.25f, 0.5f, 0, {}};
        move.hit = c.overMesh ? &hit : nullptr;
        rig.painter.onCanvasMove(move);
        EXPECT_FALSE(rig.painter.strokeIsActive()) << c.what;
        EXPECT_EQ(rig.handOvers, 0) << c.what;
        EXPECT_FLOAT_EQ(rig.painter.getContact().uv.x, c.u) << c.what;
        EXPECT_EQ(rig.painter.getContact().subMesh == meshTag, c.subMesh) << c.what;
        EXPECT_EQ(rig.painter.has3DHit(), c.has3DHit) << c.what;
    }
}

// The overlay's change hashes against FNV-1 computed elsewhere over the same bytes
// (brush hash, hit position, UV, least significant byte first; then the UDIM number).
TEST(LayerPainterFrameTest, TheOverlayHashesAreFNV1OverBrushContactAndTile)
{
    SurfaceContact contact;
    contact.hitPos = vec4(1, 2, 3, 1);
    contact.uv = vec4(0.25f, 0.75f, 0, 0);
    const uint64_t brush = 0x0123456789abcdefull;
    EXPECT_EQ(LayerPainter::overlayChangeHash(brush, contact), 0xede663c011abdab4ull);
    const struct {
        UDIMTile tile;
        uint64_t hash;
    } cases[] = {
        {{0, 0}, 0xdaf1476dc2d744ecull},
        {{1, 0}, 0xe3a18e6dc7c509e9ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayerPainter::previewBufferHash(brush, contact, c.tile), c.hash) << c.tile.toString();
}

ToolPalette* sFramePalette = nullptr;

// The surface a stroke lays: the edited palette's, of its active tool, while a target is
// set; an eraser's lays no material, nor does a stroke without a target or a palette.
TEST(LayerPainterFrameTest, TheActiveSurfaceIsThePalettesUnlessErasingOrWithoutATarget)
{
    ToolPalette palette;
    palette.activeTool = 1;
    palette.getSettings(1).surface.projector.mode = Projector::FitToBrush;
    const MaterialSurface& painted = palette.getSettings(1).surface;
    sFramePalette = &palette;
    const struct {
        const char* what;
        bool target, palette, erasing;
        bool palettes;
    } cases[] = {
        {"a target and a palette", true, true, false, true},
        {"erasing", true, true, true, false},
        {"no target", false, true, false, false},
        {"no palette", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        if (c.target)
            painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        ToolPalette::editedSource = c.palette ? +[]() { return sFramePalette; } : nullptr;
        painter.erasing() = c.erasing;
        const MaterialSurface& active = painter.getActiveMaterialSurface();
        EXPECT_EQ(&active == &painted, c.palettes);
        if (!c.palettes) {
            EXPECT_FALSE(active.getMaterial());
            EXPECT_NE(active.projector.mode, Projector::FitToBrush);
        }
    }
    // The eraser's surface and the one without a target are two.
    LayerPainter painter;
    const MaterialSurface* none = &painter.getActiveMaterialSurface();
    painter.erasing() = true;
    EXPECT_NE(&painter.getActiveMaterialSurface(), none);
    ToolPalette::editedSource = nullptr;
    sFramePalette = nullptr;
}

}  // namespace
}  // namespace qorv
