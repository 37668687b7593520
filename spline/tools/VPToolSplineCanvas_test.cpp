#include "spline/tools/VPSplineTools.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "gui/ContextMenu.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "effects/EffectFactory.h"
#include "spline/GeodesicSpline.h"
#include "spline/GeodesicTestObjects.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineToolDrawing.h"
#include "spline/tools/SplineCanvasTestSupport.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Layer.h"
#include "texproject/LayerPainterSurface.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace qorv {
namespace {

bool isIdentity(const matrix& m)
{
    const matrix one;
    for (int k = 0; k < 16; ++k)
        if (m[k] != one[k])
            return false;
    return true;
}

using CanvasSplineTool = test::CanvasTool<VPToolSpline>;

class VPToolSplineCanvas : public test::SplineCanvasFixture {};

// On a canvas showing the texture a plain spline's shapes lie at their UVs: the pointer on
// an outline hovers that shape, a left press there selects it (Shift adds; a press on a
// selected shape keeps the others), a press of another button is refused and one beside
// every outline starts a box selection. Only selected or hovered outlines are drawn, each
// through the canvas's UV mapping, with the selected shape's points.
TEST_F(VPToolSplineCanvas, AShapeIsPickedAndDrawnWhereTheCanvasShowsItsTextureCoordinates)
{
    CanvasSplineTool tool;
    SplineBase& spline = *tool.delegate.spline;
    const int32_t a = addLine(spline, 0.2f);
    const int32_t b = addLine(spline, 0.6f);
    EXPECT_FALSE(tool.useVPForSplinePlane(canvas.get()));
    EXPECT_TRUE(tool.canUseVPForSplinePlane(canvas.get())) << "the canvas offers its plane toggle";
    EXPECT_FALSE(tool.canUseVPForSplinePlane(nullptr));

    tool.canvasMouseMove(at(0.5f, 0.2f));
    EXPECT_EQ(tool.hoveredShape, a);
    tool.canvasMouseMove(at(0.5f, 0.6f));
    EXPECT_EQ(tool.hoveredShape, b);
    tool.canvasMouseMove(at(0.5f, 0.4f));
    EXPECT_EQ(tool.hoveredShape, -1);

    ASSERT_TRUE(tool.canvasMouseDown(at(0.5f, 0.4f))) << "nothing under the pointer: a box selection";
    EXPECT_EQ(tool.action(), SplineToolAction::BoxSelect);
    tool.canvasMouseUp(at(0.5f, 0.4f));
    EXPECT_EQ(tool.action(), SplineToolAction::Edit);
    EXPECT_FALSE(tool.canvasMouseDown(at(0.5f, 0.2f, 3))) << "the right button";
    EXPECT_TRUE(tool.delegate.getSelectedShapes(false).empty());
    ASSERT_TRUE(tool.canvasMouseDown(at(0.5f, 0.2f)));
    tool.canvasMouseUp(at(0.5f, 0.2f));
    EXPECT_TRUE(tool.delegate.shapeIsSelected(a));
    EXPECT_FALSE(tool.delegate.shapeIsSelected(b));
    ASSERT_TRUE(tool.canvasMouseDown(at(0.5f, 0.6f)));
    tool.canvasMouseUp(at(0.5f, 0.6f));
    EXPECT_FALSE(tool.delegate.shapeIsSelected(a)) << "a plain press selects only the pressed shape";
    EXPECT_TRUE(tool.delegate.shapeIsSelected(b));
    CanvasInputParams shifted = at(0.5f, 0.2f);
    shifted.firstKeyState.modifiers = 1;
    ASSERT_TRUE(tool.canvasMouseDown(shifted));
    tool.canvasMouseUp(shifted);
    EXPECT_TRUE(tool.delegate.shapeIsSelected(a));
    EXPECT_TRUE(tool.delegate.shapeIsSelected(b));
    ASSERT_TRUE(tool.canvasMouseDown(at(0.5f, 0.6f)));
    tool.canvasMouseUp(at(0.5f, 0.6f));
    EXPECT_TRUE(tool.delegate.shapeIsSelected(a)) << "a press on a selected shape keeps the others";
    EXPECT_TRUE(tool.delegate.shapeIsSelected(b));
    tool.delegate.selectShape(b, false, false);

    tool.canvasMouseMove(at(0.5f, 0.4f));
    const auto toLocal = [this](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    const VPToolSpline::Overlay drawn = tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false);
    ASSERT_EQ(drawn.lines.size(), 1u) << "only the selected shape's outline";
    EXPECT_EQ(drawn.lines[0].shape, b);
    const vec4 start = canvas->uvToLocal(0.2f, 0.6f), end = canvas->uvToLocal(0.8f, 0.6f);
    EXPECT_NEAR(drawn.lines[0].points.front().x, start.x, 1e-3f);
    EXPECT_NEAR(drawn.lines[0].points.front().y, start.y, 1e-3f);
    EXPECT_NEAR(drawn.lines[0].points.back().x, end.x, 1e-3f);
    EXPECT_NEAR(drawn.lines[0].points.back().y, end.y, 1e-3f);
    ASSERT_EQ(drawn.marks.size(), 2u) << "the selected shape's two points";
    EXPECT_NEAR(drawn.marks[1].at.x, end.x, 1e-3f);

    // A handle shows as a line from its point to its end and a handle mark there, both
    // through the same mapping.
    spline.shapes[size_t(b)].points[1].outHandle = vec4(0.1f, 0.05f, 0.0f, 0.0f);
    const VPToolSpline::Overlay handled = tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false);
    ASSERT_EQ(handled.lines.size(), 2u);
    const vec4 handleEnd = canvas->uvToLocal(0.9f, 0.65f);
    EXPECT_NEAR(handled.lines[1].points.back().x, handleEnd.x, 1e-3f);
    EXPECT_NEAR(handled.lines[1].points.back().y, handleEnd.y, 1e-3f);
    ASSERT_EQ(handled.marks.size(), 3u);
    EXPECT_EQ(handled.marks[2].kind, VPToolSpline::Overlay::Mark::Handle);
    EXPECT_NEAR(handled.marks[2].at.x, handleEnd.x, 1e-3f);
    EXPECT_EQ(VPToolSpline::canvasShapeAt(handled, vec2(handleEnd.x, handleEnd.y)), -1)
        << "a handle's line picks no shape";

    // A selected shape with a rounded corner shows its unrounded outline first, in the raw
    // colours, which picks nothing; the rounded outline follows in the selected style.
    const int32_t c = addLine(spline, 0.9f);
    SplinePoint corner;
    corner.position = vec4(0.5f, 0.7f, 0.0f, 1.0f);
    corner.radius = 0.05f;
    spline.shapes[size_t(c)].points.insert(spline.shapes[size_t(c)].points.begin() + 1, corner);
    tool.delegate.selectShape(c, false, false);
    const VPToolSpline::Overlay rounded = tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false);
    ASSERT_EQ(rounded.lines.size(), 2u);
    EXPECT_EQ(rounded.lines[0].shape, -1);
    EXPECT_EQ(rounded.lines[0].inner.w, SplineUIDetails::rawLineInner.w);
    EXPECT_EQ(rounded.lines[1].shape, c);
}

// A projected spline has no texture form: a canvas showing the texture neither draws nor
// picks its shapes. With the canvas's spline-plane view on, the plane is fitted into the
// canvas and the shapes are picked where the conversion matrix puts them.
TEST_F(VPToolSplineCanvas, AProjectedSplineShowsOnlyOnTheCanvasThatShowsItsPlane)
{
    CanvasSplineTool tool;
    SmartReference<ProjectedSpline> projected(new ProjectedSpline);
    tool.delegate.spline = projected;
    projected->planeExtentMin = vec2(-2.0f, -1.0f);
    projected->planeExtentMax = vec2(2.0f, 1.0f);
    const int32_t shape = addLine(*projected, 0.5f);
    tool.delegate.selectShape(shape, false, false);

    tool.canvasMouseMove(at(0.5f, 0.5f));
    EXPECT_EQ(tool.hoveredShape, -1);
    const auto toLocal = [this](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    EXPECT_TRUE(tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), true).lines.empty());
    EXPECT_TRUE(isIdentity(tool.getCanvasConversionMatrix(canvas.get())));

    canvas->getSurface()->setSplinePlaneView(true);
    ASSERT_TRUE(tool.useVPForSplinePlane(canvas.get()));
    const matrix toUV = tool.getCanvasConversionMatrix(canvas.get());
    EXPECT_FALSE(isIdentity(toUV));
    const vec4 middle = toUV * vec4(0.5f, 0.5f, 0.0f, 1.0f);
    tool.canvasMouseMove(at(middle.x, middle.y));
    EXPECT_EQ(tool.hoveredShape, shape);
    const vec4 beside = toUV * vec4(0.5f, -0.5f, 0.0f, 1.0f);
    tool.canvasMouseMove(at(beside.x, beside.y));
    EXPECT_EQ(tool.hoveredShape, -1);
    const VPToolSpline::Overlay drawn =
        tool.buildCanvasOverlay(tool.delegate, toLocal, true, toUV, false);
    ASSERT_EQ(drawn.lines.size(), 1u) << "emphasized on the plane";
    const vec4 startUV = toUV * vec4(0.2f, 0.5f, 0.0f, 1.0f);
    const vec4 start = canvas->uvToLocal(startUV.x, startUV.y);
    EXPECT_NEAR(drawn.lines[0].points.front().x, start.x, 1e-3f);
    EXPECT_NEAR(drawn.lines[0].points.front().y, start.y, 1e-3f);
}

// A drawing tool's press on a canvas adds the next point where the canvas shows the
// pointer: at its UV on a plain spline (a new shape first, then the selected shape goes on),
// at the plane position on a canvas showing a decal spline's plane. The drag after a press
// pulls the new point's out handle to the pointer; the release goes back to drawing.
TEST_F(VPToolSplineCanvas, ADrawingPressAddsAPointWhereTheCanvasShowsThePointer)
{
    CanvasSplineTool tool;
    SplineBase& spline = *tool.delegate.spline;
    const KeptSettings kept{tool};
    tool.setMode(SplineToolAction::Create);
    tool.setAction(SplineToolAction::Create);

    ASSERT_TRUE(tool.canvasMouseDown(at(0.25f, 0.3f)));
    tool.canvasMouseUp(at(0.25f, 0.3f));
    ASSERT_EQ(spline.getShapeCount(), 1);
    ASSERT_EQ(spline.getShape(0).size(), 1);
    EXPECT_EQ(spline.getShape(0).points[0].position, vec4(0.25f, 0.3f, 0.0f, 1.0f));
    EXPECT_TRUE(tool.delegate.pointIsSelected(0, 0));
    EXPECT_EQ(tool.action(), SplineToolAction::Create);

    // Before the press the canvas previews the segment the press would add.
    tool.canvasMouseMove(at(0.6f, 0.7f));
    const auto toLocal = [this](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    const auto previews = [&] {
        std::vector<VPToolSpline::Overlay::Line> bands;
        for (const VPToolSpline::Overlay::Line& line :
             tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false).lines)
            if (line.inner == SplineUIDetails::auditionInner)
                bands.push_back(line);
        return bands;
    };
    const std::vector<VPToolSpline::Overlay::Line> bands = previews();
    ASSERT_EQ(bands.size(), 1u) << "the band from the last point to the pointer";
    EXPECT_NEAR(bands[0].points.front().x, toLocal(0.25f, 0.3f).x, 1e-3f);
    EXPECT_NEAR(bands[0].points.front().y, toLocal(0.25f, 0.3f).y, 1e-3f);
    EXPECT_NEAR(bands[0].points.back().x, toLocal(0.6f, 0.7f).x, 1e-3f);
    EXPECT_NEAR(bands[0].points.back().y, toLocal(0.6f, 0.7f).y, 1e-3f);
    EXPECT_EQ(tool.hoveredShape, -1) << "the band is never picked as its shape";
    ASSERT_TRUE(tool.canvasMouseDown(at(0.6f, 0.7f)));
    tool.canvasMouseDrag(at(0.7f, 0.75f));
    tool.canvasMouseUp(at(0.7f, 0.75f));
    ASSERT_EQ(spline.getShapeCount(), 1) << "the selected shape goes on";
    ASSERT_EQ(spline.getShape(0).size(), 2);
    const SplinePoint& second = spline.getShape(0).points[1];
    EXPECT_EQ(second.position, vec4(0.6f, 0.7f, 0.0f, 1.0f));
    EXPECT_NEAR(second.position.x + second.outHandle.x, 0.7f, 1e-5f) << "the drag pulls the out handle";
    EXPECT_NEAR(second.position.y + second.outHandle.y, 0.75f, 1e-5f);
    EXPECT_EQ(tool.action(), SplineToolAction::Create) << "the release goes back to drawing";
    // A solid shape is closed: its band runs round to the first point, the new point's
    // mark stays at the pointer.
    spline.setRenderMode(SplineRenderMode::Solid);
    tool.canvasMouseMove(at(0.3f, 0.8f));
    const std::vector<VPToolSpline::Overlay::Line> closedBands = previews();
    ASSERT_EQ(closedBands.size(), 1u);
    EXPECT_NEAR(closedBands[0].points.back().x, toLocal(0.25f, 0.3f).x, 1e-3f) << "round to the first point";
    int32_t marks = 0;
    for (const VPToolSpline::Overlay::Sprite& m : tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false).marks)
        if (m.kind == VPToolSpline::Overlay::Mark::AddPoint) {
            ++marks;
            EXPECT_NEAR(m.at.x, toLocal(0.3f, 0.8f).x, 1e-3f);
            EXPECT_NEAR(m.at.y, toLocal(0.3f, 0.8f).y, 1e-3f);
        }
    EXPECT_EQ(marks, 1);
    spline.setRenderMode(SplineRenderMode::Tube);

    SmartReference<ProjectedSpline> projected(new ProjectedSpline);
    projected->planeExtentMin = vec2(-2.0f, -1.0f);
    projected->planeExtentMax = vec2(2.0f, 1.0f);
    tool.delegate.spline = projected;
    tool.delegate.clearPointSelection();
    canvas->getSurface()->setSplinePlaneView(true);
    ASSERT_TRUE(tool.useVPForSplinePlane(canvas.get()));
    const vec4 shown = tool.getCanvasConversionMatrix(canvas.get()) * vec4(1.5f, -0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(tool.canvasMouseDown(at(shown.x, shown.y)));
    tool.canvasMouseUp(at(shown.x, shown.y));
    ASSERT_EQ(projected->getShapeCount(), 1);
    ASSERT_EQ(projected->getShape(0).size(), 1);
    EXPECT_NEAR(projected->getShape(0).points[0].position.x, 1.5f, 1e-4f);
    EXPECT_NEAR(projected->getShape(0).points[0].position.y, -0.5f, 1e-4f);
    canvas->getSurface()->setSplinePlaneView(false);
}

class CanvasSketchTool : public VPToolSplineBrush {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    mutable TestSplineDelegate delegate;
};

// The sketch brush's drag on a canvas of a plain spline becomes a shape along the stroke's
// UVs, named as a sketch.
TEST_F(VPToolSplineCanvas, TheSketchBrushSketchesAShapeAlongTheCanvasStroke)
{
    CanvasSketchTool tool;
    tool.setActive(true);
    SplineBase& spline = *tool.delegate.spline;
    ASSERT_TRUE(tool.canvasMouseDown(at(0.2f, 0.5f)));
    constexpr int kSteps = 60;
    for (int i = 1; i <= kSteps; ++i) {
        const float u = 0.2f + 0.6f * float(i) / kSteps;
        tool.canvasMouseDrag(at(u, 0.5f + 0.1f * std::sin(6.2831853f * float(i) / kSteps)));
    }
    tool.canvasMouseUp(at(0.8f, 0.5f));
    ASSERT_EQ(spline.getShapeCount(), 1);
    const SplineShape& made = spline.getShape(0);
    ASSERT_GE(made.size(), 2);
    EXPECT_EQ(made.name.rfind("Sketch", 0), 0u) << made.name;
    EXPECT_NEAR(made.points.front().position.x, 0.2f, 0.02f);
    EXPECT_NEAR(made.points.front().position.y, 0.5f, 0.02f);
    EXPECT_NEAR(made.points.back().position.x, 0.8f, 0.02f);
    EXPECT_NEAR(made.points.back().position.y, 0.5f, 0.02f);
    // The curve follows the wave: its highest and lowest points near v 0.6 and 0.4.
    float high = 0.0f, low = 1.0f;
    for (const vec4& p : spline.getShapeRepresentation(0, SplineSpace::Stored, true)) {
        high = std::max(high, p.y);
        low = std::min(low, p.y);
    }
    EXPECT_NEAR(high, 0.6f, 0.02f);
    EXPECT_NEAR(low, 0.4f, 0.02f);
    EXPECT_FALSE(tool.mouseHeld);
    tool.setActive(false);
}

// An edit on a canvas repaints the vector layer, as an edit in a 3D view does: the layer's
// channels are marked changed and its project is asked to composite; a move that edits
// nothing asks for nothing.
TEST_F(VPToolSplineCanvas, ACanvasEditOfTheLayerAsksItsProjectForAComposite)
{
    const LayerEffectFactory previous = getLayerEffectFactory();
    registerEffectServices();
    registerVectorLayerEffect();
    {
        LayerProject project;
        Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
        ASSERT_NE(layer, nullptr);
        auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
        ASSERT_NE(effect, nullptr);
        // A spline whose positions are its texture coordinates: the canvas adds a point at the UV.
        effect->spline = SmartReference<SplineBase>(new SplineBase);
        struct Tool : VPToolSpline {
            EffectSpline* layer = nullptr;
            SplineDelegate* getDelegate(Viewport*) const override { return layer; }
        } tool;
        tool.layer = effect;
        const KeptSettings kept{tool};
        tool.setMode(SplineToolAction::Create);
        tool.setAction(SplineToolAction::Create);
        LayerProject::clearRecompositePile();
        const uint64_t version = project.getContentVersion(2);
        tool.canvasMouseMove(at(0.3f, 0.3f));
        EXPECT_EQ(LayerProject::findRequest(&project), nullptr) << "a move edits nothing";
        ASSERT_TRUE(tool.canvasMouseDown(at(0.3f, 0.3f)));
        tool.canvasMouseUp(at(0.3f, 0.3f));
        ASSERT_EQ(effect->spline->getShapeCount(), 1);
        EXPECT_NE(LayerProject::findRequest(&project), nullptr) << "the press's new point";
        EXPECT_GT(project.getContentVersion(2), version) << "the layer's channels are marked changed";
        LayerProject::clearRecompositePile();
    }
    setLayerEffectFactory(previous);
}

// A surface spline whose shapes and objects all trace over one mesh (the fixture's grid).
using TracedSurfaceSpline = test::GeodesicSplineOnMesh;

// A drawing tool on a surface spline of its own, every sub-mesh paintable.
template <class Tool>
class CanvasSurfaceTool : public Tool {
public:
    explicit CanvasSurfaceTool(const SmartReference<Mesh>& mesh) : spline(new TracedSurfaceSpline(mesh))
    {
        delegate.spline = SmartReference<SplineBase>(spline);
    }
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    bool submeshIsPaintable(const SubMeshSceneObject* submesh) const override { return submesh != nullptr; }
    TracedSurfaceSpline* spline;
    mutable TestSplineDelegate delegate;
};

// Two mesh objects of one 8 x 8 unit grid (texture coordinates its x and z), the first
// moved by (2, 0, 0), the second by (0, 0, 3), shown by the canvas in that order; so every
// texture coordinate of the grid lies on both.
struct CanvasSurfaceScene {
    explicit CanvasSurfaceScene(Scene& scene, LayerPainterSurface& surface) : saved(GeodesicSpline::meshServices())
    {
        for (int k = 0; k < 2; ++k) {
            objects[k] = SmartReference<MeshSceneObject>(new MeshSceneObject(&scene));
            scene.addObject(SmartReference<SceneObject>(objects[k].get()));
            objects[k]->setMesh(mesh, 0);
            matrix place;
            place.translate(k == 0 ? 2.0f : 0.0f, 0.0f, k == 0 ? 0.0f : 3.0f);
            objects[k]->setLocalTransform(place);
            parts[k] = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(&scene));
            objects[k]->addChild(parts[k].get(), false);
            parts[k]->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, 0);
        }
        surface.meshList = [this] { return std::vector<SubMeshSceneObject*>{parts[0].get(), parts[1].get()}; };
        GeodesicSpline::meshServices().findMeshObject = [this](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            for (const SmartReference<MeshSceneObject>& object : objects)
                if (object->id == id) {
                    out.mesh = mesh;
                    out.world = object->getWorldTransform();
                    return true;
                }
            return false;
        };
        GeodesicSpline::meshServices().parentMeshID = [](const SubMeshSceneObject* sub) {
            return sub && sub->getParentMesh() ? sub->getParentMesh()->id : uint64_t(0);
        };
        GeodesicSpline::meshServices().firstSubMesh = [this](uint64_t id) -> SubMeshSceneObject* {
            for (int k = 0; k < 2; ++k)
                if (objects[k]->id == id)
                    return parts[k].get();
            return nullptr;
        };
    }
    ~CanvasSurfaceScene() { GeodesicSpline::meshServices() = saved; }
    uint64_t objectID(int k) const { return objects[k]->id; }

    GeodesicSpline::MeshServices saved;
    SmartReference<Mesh> mesh = test::surfaceGrid(8, 1.0f);
    SmartReference<MeshSceneObject> objects[2];
    SmartReference<SubMeshSceneObject> parts[2];
};

// A looped square on the first object's grid, (0.2, 0.2) to (0.6, 0.55) in its x and z (so
// in texture coordinates), traced as the layer traces it; false where a corner misses the
// grid.
bool addSurfaceSquare(const CanvasSurfaceScene& meshes, TracedSurfaceSpline& spline)
{
    SplineShape& s = spline.addShape();
    s.looped = true;
    s.meshID = meshes.objectID(0);
    for (const vec2& q : {vec2(0.2f, 0.2f), vec2(0.6f, 0.2f), vec2(0.6f, 0.55f), vec2(0.2f, 0.55f)}) {
        SplinePoint p;
        p.position = vec4(q.x, 0.0f, q.y, 1.0f);
        p.normal = vec4(0.0f, 1.0f, 0.0f, 0.0f);
        uint32_t triangle = 0;
        vec4 weights;
        if (!MeshEditor::resolvePointToMesh(meshes.mesh.get(), p.position, 1e-4f, triangle, weights))
            return false;
        p.triangle = int32_t(triangle);
        p.uv = vec4(q.x, q.y, 0.0f, 1.0f);
        s.points.push_back(p);
    }
    spline.updateSections();
    spline.subdivideSections();
    return true;
}

// On a surface spline's canvas a drawing press adds the surface point of the texture
// coordinate under the pointer, as a press on that point in a 3D view does: its triangle,
// its place in its mesh object's frame. With no point to go on from, the first mesh the
// canvas shows that holds the coordinate takes it; a selected point's shape goes on on
// its own mesh object, though another is listed first. Off every mesh's texture the
// press is taken, adds nothing, clears the preview and logs nothing.
TEST_F(VPToolSplineCanvas, OnASurfaceSplinesCanvasAPressAddsTheSurfacePointOfItsTextureCoordinate)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    CanvasSurfaceTool<VPToolSpline> tool(meshes.mesh);
    const KeptSettings kept{tool};
    TracedSurfaceSpline* spline = tool.spline;
    tool.setActive(true);
    ASSERT_EQ(tool.action(), SplineToolAction::Create) << "an empty spline draws";
    const auto expectPoint = [&](int32_t shape, int32_t point, float x, float z) {
        ASSERT_TRUE(spline->shapeExists(shape));
        ASSERT_LT(point, spline->getPointsInShape(shape));
        const SplinePoint& p = spline->getShape(shape).points[size_t(point)];
        EXPECT_NEAR(p.position.x, x, 1e-5f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.position.z, z, 1e-5f);
        EXPECT_EQ(p.triangle, int32_t(test::surfaceGridTriangle(8, 1.0f, x, z)));
    };
    const uint32_t errorsBefore = Log::getBufferLength(true);

    ASSERT_TRUE(tool.canvasMouseDown(at(0.3f, 0.6f)));
    tool.canvasMouseUp(at(0.3f, 0.6f));
    ASSERT_EQ(spline->getShapeCount(), 1);
    EXPECT_EQ(spline->getShape(0).meshID, meshes.objectID(0)) << "the first mesh shown";
    expectPoint(0, 0, 0.3f, 0.6f);
    EXPECT_TRUE(tool.delegate.pointIsSelected(0, 0));
    ASSERT_TRUE(tool.canvasMouseDown(at(0.7f, 0.2f)));
    tool.canvasMouseUp(at(0.7f, 0.2f));
    ASSERT_EQ(spline->getShapeCount(), 1) << "the selected shape goes on";
    ASSERT_EQ(spline->getPointsInShape(0), 2);
    expectPoint(0, 1, 0.7f, 0.2f);

    // A shape on the second object, its point selected: it goes on there.
    SplineShape& other = spline->addShape();
    other.meshID = meshes.objectID(1);
    SplinePoint start;
    start.position = vec4(0.5f, 0.0f, 0.5f, 1.0f);
    start.normal = vec4(0.0f, 1.0f, 0.0f, 0.0f);
    start.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, 0.5f, 0.5f));
    other.points.push_back(start);
    const int32_t second = spline->findShapeFromUID(other.uid);
    tool.delegate.clearPointSelection();
    tool.delegate.selectPoint(second, 0, false, false);
    tool.canvasMouseMove(at(0.22f, 0.8f));
    EXPECT_FALSE(tool.worldAudition.points.empty()) << "the preview of the segment to it";
    const auto toLocal = [this](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    const auto previewMarks = [&] {
        std::vector<vec2> found;
        for (const VPToolSpline::Overlay::Sprite& m :
             tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false).marks)
            if (m.kind == VPToolSpline::Overlay::Mark::AddPoint)
                found.push_back(m.at);
        return found;
    };
    ASSERT_EQ(previewMarks().size(), 1u) << "the new point shows at the pointer";
    EXPECT_NEAR(previewMarks()[0].x, toLocal(0.22f, 0.8f).x, 1e-3f);
    EXPECT_NEAR(previewMarks()[0].y, toLocal(0.22f, 0.8f).y, 1e-3f);
    // The band from the shape's point to it, at their texture coordinates.
    std::vector<VPToolSpline::Overlay::Line> bands;
    for (const VPToolSpline::Overlay::Line& line :
         tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false).lines)
        if (line.inner == SplineUIDetails::auditionInner)
            bands.push_back(line);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(bands[0].points.front().x, toLocal(0.5f, 0.5f).x, 1e-2f);
    EXPECT_NEAR(bands[0].points.front().y, toLocal(0.5f, 0.5f).y, 1e-2f);
    EXPECT_NEAR(bands[0].points.back().x, toLocal(0.22f, 0.8f).x, 1e-2f);
    EXPECT_NEAR(bands[0].points.back().y, toLocal(0.22f, 0.8f).y, 1e-2f);
    ASSERT_TRUE(tool.canvasMouseDown(at(0.22f, 0.8f)));
    tool.canvasMouseUp(at(0.22f, 0.8f));
    ASSERT_EQ(spline->getPointsInShape(second), 2);
    expectPoint(second, 1, 0.22f, 0.8f);
    EXPECT_EQ(spline->getPointsInShape(0), 2) << "the first object's shape is left alone";

    // Off the texture: nothing to add.
    tool.canvasMouseMove(at(1.5f, 0.5f));
    EXPECT_TRUE(tool.worldAudition.points.empty()) << "no preview where nothing is added";
    EXPECT_TRUE(previewMarks().empty());
    EXPECT_TRUE(tool.canvasMouseDown(at(1.5f, 0.5f))) << "taken, as over empty space in a 3D view";
    tool.canvasMouseUp(at(1.5f, 0.5f));
    EXPECT_EQ(spline->getShapeCount(), 2);
    EXPECT_EQ(spline->getPointsInShape(0), 2);
    EXPECT_EQ(spline->getPointsInShape(second), 2);
    EXPECT_EQ(Log::getBufferLength(true), errorsBefore) << "nothing is reported broken";
    tool.setActive(false);
}

// The sketch brush on a surface spline's canvas: the drag becomes a shape of surface
// points along the stroke's texture coordinates, on the first mesh the canvas shows; a
// press off every mesh's texture starts no sketch.
TEST_F(VPToolSplineCanvas, OnASurfaceSplinesCanvasTheSketchBrushSketchesOnTheSurface)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    CanvasSurfaceTool<VPToolSplineBrush> tool(meshes.mesh);
    const KeptSettings kept{tool};
    TracedSurfaceSpline* spline = tool.spline;
    tool.setActive(true);

    EXPECT_FALSE(tool.canvasMouseDown(at(1.5f, 0.5f)));
    tool.canvasMouseUp(at(1.5f, 0.5f));
    EXPECT_EQ(spline->getShapeCount(), 0);

    ASSERT_TRUE(tool.canvasMouseDown(at(0.2f, 0.5f)));
    constexpr int kSteps = 60;
    for (int i = 1; i <= kSteps; ++i)
        tool.canvasMouseDrag(at(0.2f + 0.6f * float(i) / kSteps, 0.5f));
    tool.canvasMouseUp(at(0.8f, 0.5f));
    ASSERT_EQ(spline->getShapeCount(), 1);
    const SplineShape& made = spline->getShape(0);
    EXPECT_EQ(made.meshID, meshes.objectID(0));
    ASSERT_GE(made.size(), 2);
    EXPECT_NEAR(made.points.front().position.x, 0.2f, 0.02f);
    EXPECT_NEAR(made.points.back().position.x, 0.8f, 0.02f);
    for (const SplinePoint& p : made.points) {
        EXPECT_NEAR(p.position.y, 0.0f, 1e-5f) << "on the grid, in its mesh frame";
        EXPECT_NEAR(p.position.z, 0.5f, 0.02f);
        EXPECT_GE(p.triangle, 0);
    }
    tool.setActive(false);
}

// A surface spline's preview of the next point runs where the shape will: traced over the
// surface (on a sphere near its great circle), not through it on the chord; its ends are
// the shape's point and the new one.
TEST_F(VPToolSplineCanvas, ASurfaceSplinesNextPointPreviewRunsOverTheSurface)
{
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    struct Restore {
        GeodesicSpline::MeshServices saved;
        ~Restore() { GeodesicSpline::meshServices() = saved; }
    } restore{saved};
    constexpr uint64_t kObject = 7;
    GeodesicSpline::meshServices().parentMeshID = [](const SubMeshSceneObject* sub) { return sub ? kObject : 0; };
    const SmartReference<Mesh> sphere = test::surfaceSphere(24, 48);
    TracedSurfaceSpline spline(sphere);
    // The surface point in a direction, with its triangle.
    const auto onSurface = [&](float theta, float phi, int32_t& triangle) {
        const vec4 dir(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi), 1.0f);
        uint32_t tri = 0;
        vec4 w;
        EXPECT_TRUE(MeshEditor::resolvePointToMesh(sphere.get(), dir, 0.1f, tri, w));
        const float* corners[3] = {};
        const float* uvs[3] = {};
        EXPECT_TRUE(MeshEditor::getTriangle(sphere.get(), tri, corners, uvs));
        vec4 p(0.0f, 0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                p[c] += w[k] * corners[k][c];
        triangle = int32_t(tri);
        return p;
    };
    SplineShape& shape = spline.addShape();
    shape.meshID = kObject;
    SplinePoint start;
    start.position = onSurface(0.7f, 0.2f, start.triangle);
    shape.points.push_back(start);
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(editor->getScene()));
    SplinePointParams next;
    next.shape = 0;
    next.point = 0;
    next.submesh = part.get();
    next.value = onSurface(1.2f, 1.9f, next.triangle);
    const DSpline::Path band = spline.UIAuditionPoint(next, 0.0f, false, SplineSpace::World);
    ASSERT_GE(band.points.size(), 2u);
    EXPECT_LT(test::surfaceDistance(band.points.front().position, start.position), 1e-4f);
    EXPECT_LT(test::surfaceDistance(band.points.back().position, next.value), 1e-4f);
    float lowest = 2.0f;
    for (const DSpline::Point& p : band.points)
        lowest = std::min(lowest, std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y +
                                            p.position.z * p.position.z));
    // The mesh's faces come no nearer the centre than 0.98; the chord's middle lies at 0.8.
    EXPECT_GT(lowest, 0.97f) << "on the surface";
    EXPECT_EQ(spline.getPointsInShape(0), 1) << "a preview adds nothing";
}

// On a surface spline's canvas the rectangle and ellipse tools lay their stamp on the
// surface where the canvas shows the drag's box: each point the surface point of its
// texture coordinate on the first mesh shown (its triangle, its place in its object's
// frame), the ellipse's handles in the grid's plane. A box selection there takes the
// points the rectangle holds, and a drag of a shape's outline moves the shape over the
// surface by the pointer's travel.
TEST_F(VPToolSplineCanvas, OnASurfaceSplinesCanvasStampsLieOnTheSurfaceAndShapesMoveOverIt)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    const auto drag = [&](VPToolSpline& tool, const vec2& from, const vec2& to) {
        tool.canvasMouseMove(at(from.x, from.y));
        if (!tool.canvasMouseDown(at(from.x, from.y)))
            return false;
        tool.canvasMouseDrag(at((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f));
        tool.canvasMouseDrag(at(to.x, to.y));
        tool.canvasMouseUp(at(to.x, to.y));
        return true;
    };
    // The point at (x, 0, z) in the object's frame, on a triangle that holds it.
    const auto onGrid = [&](const SplinePoint& p, float x, float z) {
        EXPECT_NEAR(p.position.x, x, 1e-4f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(p.position.z, z, 1e-4f);
        const float* corners[3] = {};
        const float* texCoords[3] = {};
        ASSERT_TRUE(p.triangle >= 0 && MeshEditor::getTriangle(meshes.mesh.get(), uint32_t(p.triangle), corners, texCoords));
        const auto side = [&](int a, int b) {
            return (corners[b][0] - corners[a][0]) * (z - corners[a][2]) - (corners[b][2] - corners[a][2]) * (x - corners[a][0]);
        };
        const float s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
        EXPECT_TRUE((s0 >= -1e-5f && s1 >= -1e-5f && s2 >= -1e-5f) || (s0 <= 1e-5f && s1 <= 1e-5f && s2 <= 1e-5f))
            << "triangle " << p.triangle;
    };
    {
        CanvasSurfaceTool<VPToolSplineShape> tool(meshes.mesh);
        tool.setActive(true);
        const KeptSettings kept{tool};
        ASSERT_TRUE(drag(tool, vec2(0.2f, 0.2f), vec2(0.6f, 0.55f)));
        tool.setActive(false);
        ASSERT_EQ(tool.spline->getShapeCount(), 1);
        const SplineShape& laid = tool.spline->getShape(0);
        EXPECT_EQ(laid.meshID, meshes.objectID(0));
        ASSERT_EQ(laid.size(), 4);
        std::set<std::pair<int, int>> corners;
        for (const SplinePoint& p : laid.points) {
            const float x = p.position.x < 0.4f ? 0.2f : 0.6f, z = p.position.z < 0.4f ? 0.2f : 0.55f;
            onGrid(p, x, z);
            corners.insert({int(x * 100.0f), int(z * 100.0f)});
        }
        EXPECT_EQ(corners.size(), 4u) << "one point at each corner of the box";

        // The box selection over the two corners at u 0.6, then a drag of the shape's
        // outline.
        CanvasSurfaceTool<VPToolSpline> editing(meshes.mesh);
        editing.delegate.spline = tool.delegate.spline;
        const KeptSettings editKept{editing};
        editing.setMode(SplineToolAction::Edit);
        editing.setAction(SplineToolAction::Edit);
        ASSERT_TRUE(drag(editing, vec2(0.5f, 0.1f), vec2(0.7f, 0.65f)));
        std::set<SplineIndex> expected;
        for (int32_t i = 0; i < laid.size(); ++i)
            if (laid.points[size_t(i)].position.x > 0.4f)
                expected.insert(SplineIndex{0, i});
        EXPECT_EQ(editing.delegate.getSelectedPoints(), expected);

        editing.delegate.clearPointSelection();
        editing.delegate.clearShapeSelection();
        // The outline is the traced curve, as the layer's rebuild after an edit traces it.
        tool.spline->updateSections();
        tool.spline->subdivideSections();
        std::vector<vec4> before;
        for (const SplinePoint& p : laid.points)
            before.push_back(p.position);
        ASSERT_TRUE(drag(editing, vec2(0.4f, 0.2f), vec2(0.5f, 0.3f)));
        EXPECT_TRUE(editing.delegate.shapeIsSelected(0));
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            onGrid(laid.points[i], before[i].x + 0.1f, before[i].z + 0.1f);
        }
    }
    {
        CanvasSurfaceTool<VPToolSplineOval> tool(meshes.mesh);
        tool.setActive(true);
        const KeptSettings kept{tool};
        ASSERT_TRUE(drag(tool, vec2(0.2f, 0.2f), vec2(0.6f, 0.6f)));
        ASSERT_EQ(tool.spline->getShapeCount(), 1);
        const SplineShape& laid = tool.spline->getShape(0);
        ASSERT_EQ(laid.size(), 4);
        for (const SplinePoint& p : laid.points) {
            EXPECT_NEAR(p.position.y, 0.0f, 1e-4f);
            EXPECT_NEAR(p.outHandle.y, 0.0f, 1e-4f) << "in the grid's plane";
            const float length = std::hypot(p.outHandle.x, p.outHandle.z);
            EXPECT_NEAR(length, 0.2f * 0.55228f, 2e-3f) << "a quarter arc's handle of the circle of radius 0.2";
        }
        tool.setActive(false);
    }
}

// A surface spline's canvas shows the texture, which is no plane to scale or turn a shape
// in: the select tool shows no widgets for a selected shape there (no box, no corners, no
// ring), and a press where a corner widget or the ring would be neither scales nor turns it.
TEST_F(VPToolSplineCanvas, OnASurfaceSplinesCanvasTheSelectToolShowsAndTakesNoWidgets)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    CanvasSurfaceTool<VPToolSplineSelect> tool(meshes.mesh);
    TracedSurfaceSpline* spline = tool.spline;
    ASSERT_TRUE(addSurfaceSquare(meshes, *spline));
    tool.setActive(true);
    const KeptSettings kept{tool};
    tool.delegate.selectShape(0, false, false);
    const auto shownAt = [&](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    const auto eventAt = [&](const vec2& p) {
        vec2 uv;
        EXPECT_TRUE(splineCanvasLocalToUV(canvas.get(), p.x, p.y, uv));
        return at(uv.x, uv.y);
    };
    const auto size = [&] {
        const SplineShape& s = spline->getShape(0);
        return vec2(s.points[1].position.x - s.points[0].position.x, s.points[2].position.z - s.points[1].position.z);
    };

    const vec2 centre = shownAt(0.4f, 0.375f), corner = shownAt(0.6f, 0.55f);
    const vec2 ring(centre.x + std::hypot(corner.x - centre.x, corner.y - centre.y) + 12.0f, centre.y);
    struct Place {
        const char* name;
        vec2 at;
        VPToolSpline::ShapeRegion widget;
    };
    for (const Place& place : {Place{"corner", corner, VPToolSpline::ShapeRegion::BoxCorner0},
                               Place{"ring", ring, VPToolSpline::ShapeRegion::RotateRing}}) {
        SCOPED_TRACE(place.name);
        tool.canvasMouseMove(eventAt(place.at));
        EXPECT_NE(tool.hoveredRegion, place.widget);
        VPToolSpline::Overlay figures;
        tool.addToolOverlay(canvas.get(), false, figures);
        for (const VPToolSpline::Overlay::Sprite& m : figures.marks)
            EXPECT_TRUE(m.kind != VPToolSpline::Overlay::Mark::BoxCorner && m.kind != VPToolSpline::Overlay::Mark::Centroid &&
                        m.kind != VPToolSpline::Overlay::Mark::CornerRound);
        for (const VPToolSpline::Overlay::Line& line : figures.lines)
            EXPECT_FALSE(line.loop && line.points.size() == 4) << "no box round the shape";
        History::getAndClearHint();
        if (tool.canvasMouseDown(eventAt(place.at))) {
            tool.canvasMouseDrag(eventAt(vec2(place.at.x + 20.0f, place.at.y + 30.0f)));
            tool.canvasMouseUp(eventAt(vec2(place.at.x + 20.0f, place.at.y + 30.0f)));
        }
        const std::string done = History::getAndClearHint();
        EXPECT_NE(done, "Scale Spline Shape");
        EXPECT_NE(done, "Rotate Spline Shape");
        EXPECT_NEAR(size().x, 0.4f, 1e-3f);
        EXPECT_NEAR(size().y, 0.35f, 1e-3f);
    }
    tool.setActive(false);
}

// A right click on a surface spline's canvas opens the menu of what the canvas draws under
// the pointer: a selected shape's point where its texture coordinate shows, the shape
// along its traced outline.
TEST_F(VPToolSplineCanvas, OnASurfaceSplinesCanvasARightClickOpensTheMenuOfTheShapeOrPointUnderIt)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    CanvasSurfaceTool<VPToolSpline> tool(meshes.mesh);
    const KeptSettings kept{tool};
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);
    ASSERT_TRUE(addSurfaceSquare(meshes, *tool.spline));
    tool.spline->shapes[0].name = "Patch";
    tool.delegate.selectShape(0, false, false);
    const auto firstItem = [&](float u, float v) {
        const vec4 shown = canvas->uvToLocal(u, v);
        SmartReference<ContextMenu> menu(tool.createContextMenu(shown.x, shown.y, canvas.get()));
        return menu && menu->getItemCount() > 0 ? menu->getItem(0)->caption : std::string();
    };
    EXPECT_EQ(firstItem(0.6f, 0.2f), "Delete Point");
    EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{0, 1}}));
    EXPECT_EQ(firstItem(0.4f, 0.55f), "Delete Patch");
    EXPECT_EQ(firstItem(0.8f, 0.8f), "") << "beside the shape";
}

// In the project's one-texture-set-a-material mode the canvas lays the sets side by side,
// the first mesh object's set (material A) in cell (0, 0), the second's (B) in (1, 0): a
// press in the second cell adds the second object's surface point of that coordinate
// less the cell, a press in the first cell the first's; each shape's outline and points
// are drawn in their set's cell; a drag of the second shape's point across its cell
// moves it on its object's surface.
TEST_F(VPToolSplineCanvas, InOneSetAMaterialModeTheCanvasFindsAndShowsSurfacePointsInEverySetsCell)
{
    Scene& scene = *editor->getScene();
    CanvasSurfaceScene meshes(scene, *canvas->getSurface());
    const SmartReference<Material> materials[2] = {scene.materials.create("A"), scene.materials.create("B")};
    for (int k = 0; k < 2; ++k)
        meshes.parts[k]->setSubMesh(materials[k], 0, meshes.mesh->indexCount, 0, 0);
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    for (int k = 0; k < 2; ++k) {
        PaintingTileDesc set;
        set.tile = {k, 0};
        set.width = set.height = 256;
        set.matname = materials[k]->name;
        project.options.tiles.push_back(set);
        project.paintingTiles.emplace_back(set, false, &project);
    }
    LayerProject* const savedSelected = LayerProject::selected;
    LayerProject::selected = &project;
    struct Restore {
        LayerProject* saved;
        ~Restore() { LayerProject::selected = saved; }
    } restore{savedSelected};

    CanvasSurfaceTool<VPToolSpline> tool(meshes.mesh);
    const KeptSettings kept{tool};
    TracedSurfaceSpline* spline = tool.spline;
    tool.setActive(true);
    const auto press = [&](float u, float v) {
        EXPECT_TRUE(tool.canvasMouseDown(at(u, v)));
        tool.canvasMouseUp(at(u, v));
    };
    const auto expectPoint = [&](int32_t shape, int32_t point, float x, float z) {
        ASSERT_TRUE(spline->shapeExists(shape));
        ASSERT_LT(point, spline->getPointsInShape(shape));
        const SplinePoint& p = spline->getShape(shape).points[size_t(point)];
        EXPECT_NEAR(p.position.x, x, 1e-5f);
        EXPECT_NEAR(p.position.z, z, 1e-5f);
    };
    press(1.3f, 0.6f);
    press(1.7f, 0.2f);
    ASSERT_EQ(spline->getShapeCount(), 1) << "the second cell holds the second object's surface";
    EXPECT_EQ(spline->getShape(0).meshID, meshes.objectID(1));
    ASSERT_EQ(spline->getPointsInShape(0), 2);
    expectPoint(0, 0, 0.3f, 0.6f);
    expectPoint(0, 1, 0.7f, 0.2f);
    tool.delegate.clearPointSelection();
    tool.metaHeld = true;
    press(0.4f, 0.5f);
    tool.metaHeld = false;
    ASSERT_EQ(spline->getShapeCount(), 2);
    EXPECT_EQ(spline->getShape(1).meshID, meshes.objectID(0)) << "the first cell, the first object";
    expectPoint(1, 0, 0.4f, 0.5f);

    // Drawn where they were pressed.
    const auto toLocal = [this](float u, float v) {
        const vec4 p = canvas->uvToLocal(u, v);
        return vec2(p.x, p.y);
    };
    tool.delegate.selectShape(0, false, false);
    tool.delegate.selectShape(1, true, true);
    const std::vector<SubMeshSceneObject*> shown{meshes.parts[0].get(), meshes.parts[1].get()};
    spline->updateSections();
    spline->subdivideSections();
    const VPToolSpline::Overlay overlay = tool.buildCanvasOverlay(tool.delegate, toLocal, false, matrix(), false, shown);
    const auto hasMark = [&](float u, float v) {
        const vec2 want = toLocal(u, v);
        for (const VPToolSpline::Overlay::Sprite& m : overlay.marks)
            if (m.kind == VPToolSpline::Overlay::Mark::Point && std::hypot(m.at.x - want.x, m.at.y - want.y) < 0.5f)
                return true;
        return false;
    };
    EXPECT_TRUE(hasMark(1.3f, 0.6f));
    EXPECT_TRUE(hasMark(1.7f, 0.2f));
    EXPECT_TRUE(hasMark(0.4f, 0.5f));
    EXPECT_FALSE(hasMark(0.3f, 0.6f)) << "not in the first set's cell";
    float lowestU = 1e9f;
    for (const VPToolSpline::Overlay::Line& line : overlay.lines)
        if (line.shape == 0)
            for (const vec2& p : line.points)
                lowestU = std::min(lowestU, p.x);
    EXPECT_NEAR(lowestU, toLocal(1.3f, 0.6f).x, 1.0f) << "the outline in the second cell";

    // A drag of the second object's first point.
    tool.setAction(SplineToolAction::Edit);
    tool.setMode(SplineToolAction::Edit);
    tool.delegate.clearPointSelection();
    tool.delegate.selectShape(0, false, false);
    ASSERT_TRUE(tool.canvasMouseDown(at(1.3f, 0.6f)));
    EXPECT_EQ(tool.pressedPoint.shape, 0);
    EXPECT_EQ(tool.pressedPoint.point, 0);
    tool.canvasMouseDrag(at(1.5f, 0.45f));
    tool.canvasMouseUp(at(1.5f, 0.45f));
    expectPoint(0, 0, 0.5f, 0.45f);
    EXPECT_EQ(spline->getShape(0).meshID, meshes.objectID(1));
    tool.setActive(false);
}

// The sketch brush's fit tolerance on a canvas is twice a pixel's length at the press,
// divided by 1.414: from the pixel to the right, or where that one is off the surface (at
// an island's edge) the next of left, below and above that is on it. On a plain spline
// the length is in texture coordinates; on a surface spline on the surface.
TEST_F(VPToolSplineCanvas, TheSketchBrushsCanvasPixelLengthComesFromTheFirstNeighbourOnTheSurface)
{
    CanvasSurfaceScene meshes(*editor->getScene(), *canvas->getSurface());
    const auto onGrid = [](const vec2& uv) { return uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f; };
    // The length the first neighbour in the brush's order that lies on the grid gives.
    const auto expected = [&](float u, float v, bool surface) {
        const vec2 local = splineCanvasUVToLocal(canvas.get(), u, v);
        for (const vec2 step : {vec2(1.0f, 0.0f), vec2(-1.0f, 0.0f), vec2(0.0f, 1.0f), vec2(0.0f, -1.0f)}) {
            vec2 uv;
            EXPECT_TRUE(splineCanvasLocalToUV(canvas.get(), local.x + step.x, local.y + step.y, uv));
            if (!surface || onGrid(uv))
                return std::hypot(uv.x - u, uv.y - v) / 1.414f * 2.0f;
        }
        return -1.0f;
    };
    const struct {
        const char* name;
        bool surface;
        float u, v;
    } cases[] = {
        {"plain spline", false, 0.5f, 0.5f},
        {"surface, inside", true, 0.5f, 0.5f},
        {"surface, at the right edge", true, 0.9995f, 0.5f},
        {"surface, at the top right corner", true, 0.9995f, 0.9995f},
        {"surface, at the bottom right corner", true, 0.9995f, 0.0005f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float want = expected(c.u, c.v, c.surface);
        ASSERT_GT(want, 0.0f);
        if (c.surface) {
            CanvasSurfaceTool<VPToolSplineBrush> tool(meshes.mesh);
            const KeptSettings kept{tool};
            tool.setActive(true);
            ASSERT_TRUE(tool.canvasMouseDown(at(c.u, c.v)));
            EXPECT_NEAR(tool.pixelScale, want, want * 0.01f);
            tool.canvasMouseUp(at(c.u, c.v));
            tool.setActive(false);
        } else {
            CanvasSketchTool tool;
            tool.setActive(true);
            ASSERT_TRUE(tool.canvasMouseDown(at(c.u, c.v)));
            EXPECT_NEAR(tool.pixelScale, want, want * 0.01f);
            tool.canvasMouseUp(at(c.u, c.v));
            tool.setActive(false);
        }
    }
}

// A selected shape's point under the pointer is hovered; a press there selects it and a
// drag puts it where the pointer is: at the UV on a plain spline, at the plane position
// the canvas shows on a decal spline's plane, at the surface point of that texture
// coordinate on a surface spline (a grid whose texture coordinates are its x and z). The
// release ends the drag; a drag off the texture leaves the point where it was.
TEST_F(VPToolSplineCanvas, APointIsPickedAndDraggedWhereTheCanvasShowsIt)
{
    enum class Space { Plain, Plane, Surface };
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    const SmartReference<Mesh> grid = test::surfaceGrid(8, 1.0f);
    GeodesicSpline::meshServices().findMeshObject = [grid](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 1)
            return false;
        out.mesh = grid;
        out.world = matrix();
        return true;
    };
    for (Space space : {Space::Plain, Space::Plane, Space::Surface}) {
        SCOPED_TRACE(int(space));
        CanvasSplineTool tool;
        canvas->getSurface()->setSplinePlaneView(space == Space::Plane);
        SplineBase* spline = nullptr;
        if (space == Space::Plane) {
            auto* projected = new ProjectedSpline;
            projected->planeExtentMin = vec2(-2.0f, -1.0f);
            projected->planeExtentMax = vec2(2.0f, 1.0f);
            spline = projected;
        } else if (space == Space::Surface) {
            spline = new GeodesicSpline;
        } else {
            spline = new SplineBase;
        }
        tool.delegate.spline = SmartReference<SplineBase>(spline);
        const int32_t shape = addLine(*spline, 0.2f);
        if (space == Space::Surface) {
            SplineShape& s = spline->shapes[size_t(shape)];
            s.meshID = 1;
            for (SplinePoint& p : s.points) {
                p.position = vec4(p.position.x, 0.0f, p.position.y, 1.0f);
                p.normal = vec4(0.0f, 1.0f, 0.0f, 0.0f);
                p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
                p.uv = vec4(p.position.x, p.position.z, 0.0f, 1.0f);
            }
        }
        tool.delegate.selectShape(shape, false, false);
        const matrix toUV = tool.getCanvasConversionMatrix(canvas.get());
        const auto shown = [&](float x, float y) { return toUV * vec4(x, y, 0.0f, 1.0f); };

        const vec4 second = shown(0.8f, 0.2f);
        tool.canvasMouseMove(at(second.x, second.y));
        EXPECT_EQ(tool.hoveredPoint.shape, shape);
        EXPECT_EQ(tool.hoveredPoint.point, 1);
        const vec4 between = shown(0.5f, 0.2f);
        tool.canvasMouseMove(at(between.x, between.y));
        EXPECT_EQ(tool.hoveredPoint.point, -1) << "the outline between the points";
        // (A surface shape's outline is its traced curve, which this fixture does not trace.)
        if (space != Space::Surface) {
            EXPECT_EQ(tool.hoveredShape, shape);
        }

        ASSERT_TRUE(tool.canvasMouseDown(at(second.x, second.y)));
        EXPECT_TRUE(tool.delegate.pointIsSelected(shape, 1));
        const vec4 target = shown(0.6f, 0.7f);
        tool.canvasMouseDrag(at(target.x, target.y));
        // Off the grid's texture a surface point has nowhere to go: it stays put.
        tool.canvasMouseDrag(at(space == Space::Surface ? 1.5f : target.x, target.y));
        tool.canvasMouseUp(at(target.x, target.y));
        const SplinePoint& moved = spline->getShape(shape).points[1];
        if (space == Space::Surface) {
            EXPECT_NEAR(moved.position.x, 0.6f, 1e-4f);
            EXPECT_NEAR(moved.position.y, 0.0f, 1e-4f);
            EXPECT_NEAR(moved.position.z, 0.7f, 1e-4f);
            EXPECT_EQ(moved.triangle, int32_t(test::surfaceGridTriangle(8, 1.0f, 0.6f, 0.7f)));
        } else {
            EXPECT_NEAR(moved.position.x, 0.6f, 1e-4f);
            EXPECT_NEAR(moved.position.y, 0.7f, 1e-4f);
        }
        const SplinePoint& kept = spline->getShape(shape).points[0];
        EXPECT_NEAR(kept.position.x, 0.2f, 1e-6f) << "the other point stays";
        EXPECT_FALSE(tool.canvasPointDrag);

        // The selected point's outgoing handle: its end is picked and dragged where the
        // pointer is; on the surface the handle lies in the grid's plane (mesh x, z), which
        // the texture shows as (u, v).
        const vec4 handle = space == Space::Surface ? vec4(0.1f, 0.0f, 0.05f, 0.0f) : vec4(0.1f, 0.05f, 0.0f, 0.0f);
        spline->shapes[size_t(shape)].points[1].outHandle = handle;
        const vec4 tip = shown(0.7f, 0.75f);
        tool.canvasMouseMove(at(tip.x, tip.y));
        EXPECT_EQ(tool.hoveredPoint.element, SplinePointElement::OutHandle);
        ASSERT_TRUE(tool.canvasMouseDown(at(tip.x, tip.y)));
        const vec4 pulled = shown(0.7f, 0.9f);
        tool.canvasMouseDrag(at(pulled.x, pulled.y));
        tool.canvasMouseUp(at(pulled.x, pulled.y));
        const SplinePoint& p = spline->getShape(shape).points[1];
        EXPECT_NEAR(p.outHandle.x, 0.1f, 1e-4f);
        if (space == Space::Surface) {
            EXPECT_NEAR(p.outHandle.y, 0.0f, 1e-4f) << "in the tangent plane";
            EXPECT_NEAR(p.outHandle.z, 0.2f, 1e-4f);
            EXPECT_NEAR(p.position.z, 0.7f, 1e-4f) << "the point stays";
        } else {
            EXPECT_NEAR(p.outHandle.y, 0.2f, 1e-4f);
            EXPECT_NEAR(p.position.y, 0.7f, 1e-4f) << "the point stays";
        }
        EXPECT_NEAR(p.position.x, 0.6f, 1e-4f) << "the point stays";
        // A press beside every point and outline starts a box selection and moves nothing.
        const vec4 away = shown(0.5f, 0.95f);
        EXPECT_TRUE(tool.canvasMouseDown(at(away.x, away.y)));
        EXPECT_EQ(tool.action(), SplineToolAction::BoxSelect);
        tool.canvasMouseUp(at(away.x, away.y));
        EXPECT_NEAR(spline->getShape(shape).points[1].position.x, 0.6f, 1e-4f);
    }
    canvas->getSurface()->setSplinePlaneView(false);
    GeodesicSpline::meshServices() = saved;
}

// A press on one of several selected points drags them all by the pointer's travel: in
// UV on a plain spline, on the plane a decal spline's canvas shows, and on a surface
// spline each to the surface point of its own shifted texture coordinate (the grid's x
// and z). Where the travel takes one of them off the texture, none moves; the points of
// the shape that are not selected stay.
TEST_F(VPToolSplineCanvas, SeveralSelectedPointsAreDraggedTogether)
{
    enum class Space { Plain, Plane, Surface };
    const GeodesicSpline::MeshServices saved = GeodesicSpline::meshServices();
    const SmartReference<Mesh> grid = test::surfaceGrid(8, 1.0f);
    GeodesicSpline::meshServices().findMeshObject = [grid](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        if (id != 1)
            return false;
        out.mesh = grid;
        out.world = matrix();
        return true;
    };
    for (Space space : {Space::Plain, Space::Plane, Space::Surface}) {
        SCOPED_TRACE(int(space));
        CanvasSplineTool tool;
        canvas->getSurface()->setSplinePlaneView(space == Space::Plane);
        SplineBase* spline = nullptr;
        if (space == Space::Plane) {
            auto* projected = new ProjectedSpline;
            projected->planeExtentMin = vec2(-2.0f, -1.0f);
            projected->planeExtentMax = vec2(2.0f, 1.0f);
            spline = projected;
        } else if (space == Space::Surface) {
            spline = new GeodesicSpline;
        } else {
            spline = new SplineBase;
        }
        tool.delegate.spline = SmartReference<SplineBase>(spline);
        SplineShape& s = spline->addShape();
        // Points at (x, y) of the plain and plane forms, (x, 0, y) on the surface.
        const vec2 places[3] = {vec2(0.2f, 0.2f), vec2(0.5f, 0.3f), vec2(0.8f, 0.2f)};
        for (const vec2& q : places) {
            SplinePoint p;
            p.position = vec4(q.x, q.y, 0.0f, 1.0f);
            if (space == Space::Surface) {
                p.position = vec4(q.x, 0.0f, q.y, 1.0f);
                p.normal = vec4(0.0f, 1.0f, 0.0f, 0.0f);
                p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, q.x, q.y));
                p.uv = vec4(q.x, q.y, 0.0f, 1.0f);
            }
            s.points.push_back(p);
        }
        s.meshID = space == Space::Surface ? 1 : s.meshID;
        const int32_t shape = spline->findShapeFromUID(s.uid);
        tool.delegate.selectShape(shape, false, false);
        tool.delegate.selectPoint(shape, 0, false, false);
        tool.delegate.selectPoint(shape, 1, true, true);
        ASSERT_EQ(tool.delegate.getSelectedPoints().size(), 2u);
        const matrix toUV = tool.getCanvasConversionMatrix(canvas.get());
        const auto shown = [&](float x, float y) { return toUV * vec4(x, y, 0.0f, 1.0f); };
        const auto placed = [&](int32_t i) {
            const vec4& p = spline->getShape(shape).points[size_t(i)].position;
            return space == Space::Surface ? vec2(p.x, p.z) : vec2(p.x, p.y);
        };

        const vec4 press = shown(0.5f, 0.3f);
        tool.canvasMouseMove(at(press.x, press.y));
        ASSERT_EQ(tool.hoveredPoint.point, 1);
        ASSERT_TRUE(tool.canvasMouseDown(at(press.x, press.y)));
        EXPECT_EQ(tool.delegate.getSelectedPoints().size(), 2u) << "a press on a selected point keeps the selection";
        const vec4 target = shown(0.6f, 0.5f);
        tool.canvasMouseDrag(at(target.x, target.y));
        // A travel that takes the first point off the grid's texture moves nothing there.
        const vec4 far = shown(space == Space::Surface ? 0.0f : 0.6f, 0.5f);
        tool.canvasMouseDrag(at(space == Space::Surface ? press.x - 0.3f : far.x, far.y));
        tool.canvasMouseUp(at(target.x, target.y));
        const struct {
            int32_t point;
            vec2 expected;
        } rows[] = {{0, vec2(0.3f, 0.4f)}, {1, vec2(0.6f, 0.5f)}, {2, vec2(0.8f, 0.2f)}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.point);
            EXPECT_NEAR(placed(row.point).x, row.expected.x, 1e-4f);
            EXPECT_NEAR(placed(row.point).y, row.expected.y, 1e-4f);
        }
        if (space == Space::Surface) {
            const SplinePoint& first = spline->getShape(shape).points[0];
            EXPECT_NEAR(first.position.y, 0.0f, 1e-4f) << "on the grid";
            EXPECT_EQ(first.triangle, int32_t(test::surfaceGridTriangle(8, 1.0f, 0.3f, 0.4f)));
        }
        EXPECT_FALSE(tool.canvasPointDrag);
    }
    canvas->getSurface()->setSplinePlaneView(false);
    GeodesicSpline::meshServices() = saved;
}

// The plane grid on a canvas that shows the plane: its transform takes plane points to
// where the shapes are drawn (the plane fit, then the canvas's UV mapping); a projected
// spline's rectangle in steps of its longer side over its divisions with its
// subdivisions, other planes (-1, -1)-(1, 1) in steps of 0.5; the outer faded pass three
// times the rectangle only with a secondary opacity; opacities squared.
TEST_F(VPToolSplineCanvas, ThePlaneGridLiesWhereTheCanvasShowsThePlane)
{
    canvas->getSurface()->setSplinePlaneView(true);
    ProjectedSpline projected;
    projected.planeExtentMin = vec2(-2.0f, -1.0f);
    projected.planeExtentMax = vec2(2.0f, 1.0f);
    projected.gridDivisions = 8;
    projected.gridSubdivisions = 3;
    const matrix toLocal = splineCanvasPlaneToLocal(canvas.get(), &projected);
    const matrix toUV = splineCanvasPlaneToUV(canvas.get(), &projected);
    for (const vec2 p : {vec2(-2.0f, -1.0f), vec2(2.0f, 1.0f), vec2(0.5f, -0.25f)}) {
        const vec4 uv = toUV * vec4(p.x, p.y, 0.0f, 1.0f);
        const vec4 expected = canvas->uvToLocal(uv.x, uv.y);
        const vec4 got = toLocal * vec4(p.x, p.y, 0.0f, 1.0f);
        EXPECT_NEAR(got.x, expected.x, 1e-2f);
        EXPECT_NEAR(got.y, expected.y, 1e-2f);
    }
    const auto grids = splineCanvasPlaneGrids(projected, toLocal, 0.5f, 0.0f);
    ASSERT_EQ(grids.size(), 1u) << "no outer pass without a secondary opacity";
    EXPECT_FLOAT_EQ(grids[0].cellSize, 0.5f);
    EXPECT_EQ(grids[0].cellCount, 3);
    EXPECT_FLOAT_EQ(grids[0].rectMin[0], -2.0f);
    EXPECT_FLOAT_EQ(grids[0].rectMax[1], 1.0f);
    EXPECT_FLOAT_EQ(grids[0].colorA.w, 0.25f);
    const auto both = splineCanvasPlaneGrids(projected, toLocal, 0.9f, 0.5f);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_FLOAT_EQ(both[0].rectMin[0], -6.0f) << "the outer pass spans three times the plane";
    EXPECT_FLOAT_EQ(both[0].auxValue, 1.0f) << "faded over half the shorter side";

    SplineBase plain;
    const auto other = splineCanvasPlaneGrids(plain, matrix(), 1.0f, 0.0f);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FLOAT_EQ(other[0].cellSize, 0.5f);
    EXPECT_EQ(other[0].cellCount, 0);
    EXPECT_FLOAT_EQ(other[0].rectMin[0], -1.0f);
}

}  // namespace
}  // namespace qorv
