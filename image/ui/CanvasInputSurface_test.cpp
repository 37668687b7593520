/*
 * Checks how CanvasInputSurface places UDIM tiles, pans and zooms, routes mouse input and draws.
 * The tests build 200 x 100 point surfaces through CanvasUnderTest and, where tiles matter, hand
 * them a set from canvasTestSet. Most expected numbers rest on one layout: at pan 0 and zoom 1,
 * square UV bounds are fitted to the height of 100 and centred, so they cover x 50 to 150 and one
 * canvas size is 100 points. The two drawing tests put a GUIDrawRecorder behind GUIDraw, and the
 * last one also installs project hooks; each undoes this state before it ends.
 */
#include "image/ui/CanvasInputSurface.h"

#include "gui/GUIDrawRecorder.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

// The resource gets a tile number and nothing else: these tests look at where a tile lands, not at
// its texels.
SmartReference<TextureResource> canvasTestTile(uint32_t tile)
{
    SmartReference<TextureResource> t(new TextureResource());
    t->setTile(tile);
    return t;
}

// The list keeps the order of the numbers given, which matters to the tests that expect a tile at
// a certain entry of the set.
SmartReference<TextureResourceSet> canvasTestSet(const std::vector<uint32_t>& tiles)
{
    TextureResourceSet::TextureList list;
    for (uint32_t tile : tiles)
        list.push_back(canvasTestTile(tile));
    return TextureResourceSet::create(list);
}

// A canvas of 200 x 100 points at the parent's origin.
struct CanvasUnderTest {
    SmartReference<CanvasInputSurface> canvas{new CanvasInputSurface()};
    CanvasUnderTest() { canvas->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f)); }
};

// Each row fixes both the UV bounds and the fitted rectangle, then the mapping between them is
// checked in both directions.
TEST(CanvasInputSurfaceTest, BoundsAndRectangleFollowTheTilesShown)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> tiles;  // empty: no set
        float minU, minV, maxU, maxV;
        float x0, y0, x1, y1;  // canvas rectangle at pan 0, zoom 1
    };
    // The fit takes the smaller of the two scales. Three tiles in a row span 3 x 1 UV units:
    // min(200 / 3, 100 / 1) = 66.67 points per unit, so the canvas is 200 wide and 66.67 high,
    // leaving 16.67 points below and above. Tile 1012 has index 11, which is column 1, row 1,
    // hence bounds from 1 to 2 on both axes.
    const Case cases[] = {
        {"no set", {}, 0, 0, 1, 1, 50, 0, 150, 100},
        {"tile 1001", {1001}, 0, 0, 1, 1, 50, 0, 150, 100},
        {"tile 1012 alone", {1012}, 1, 1, 2, 2, 50, 0, 150, 100},
        {"tiles 1001 and 1012", {1001, 1012}, 0, 0, 2, 2, 50, 0, 150, 100},
        {"a row of three", {1001, 1002, 1003}, 0, 0, 3, 1, 0, 16.6667f, 200, 83.3333f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasUnderTest t;
        // Without tiles no set is assigned at all, so the first row covers the surface as
        // constructed, which falls back to the unit square.
        if (!c.tiles.empty())
            t.canvas->setDisplaySet(canvasTestSet(c.tiles));
        CanvasInputSurface::UVBounds b = t.canvas->getCanvasUVBounds();
        EXPECT_FLOAT_EQ(c.minU, b.minU);
        EXPECT_FLOAT_EQ(c.minV, b.minV);
        EXPECT_FLOAT_EQ(c.maxU, b.maxU);
        EXPECT_FLOAT_EQ(c.maxV, b.maxV);
        GUIRect r = t.canvas->getCanvasRect();
        EXPECT_NEAR(c.x0, r.getX0(), 1e-3);
        EXPECT_NEAR(c.y0, r.getY0(), 1e-3);
        EXPECT_NEAR(c.x1, r.getX1(), 1e-3);
        EXPECT_NEAR(c.y1, r.getY1(), 1e-3);
        // The rectangle's corners map to the UV bounds and back.
        float u = -1, v = -1;
        t.canvas->localToUV(r.getX0(), r.getY0(), u, v);
        EXPECT_NEAR(c.minU, u, 1e-5);
        EXPECT_NEAR(c.minV, v, 1e-5);
        t.canvas->localToUV(r.getX1(), r.getY1(), u, v);
        EXPECT_NEAR(c.maxU, u, 1e-5);
        EXPECT_NEAR(c.maxV, v, 1e-5);
        float x = -1, y = -1;
        // A corner that mixes the largest U with the smallest V shows up swapped axes, which the
        // two diagonal corners above could hide.
        t.canvas->UVToLocal(c.maxU, c.minV, x, y);
        EXPECT_NEAR(r.getX1(), x, 1e-3);
        EXPECT_NEAR(r.getY0(), y, 1e-3);
    }
}

// Zoom is held within 0.1 to 133.333, pan within limits that depend on the zoom, and framing
// returns both to their defaults.
TEST(CanvasInputSurfaceTest, ZoomAndPanStayWithinTheirLimits)
{
    CanvasUnderTest t;
    CanvasInputSurface& c = *t.canvas;
    const float zooms[][2] = {{0.01f, 0.1f}, {0.1f, 0.1f}, {2.5f, 2.5f}, {133.333f, 133.333f}, {1000.0f, 133.333f}};
    for (const auto& z : zooms) {
        c.setZoom(z[0]);
        EXPECT_FLOAT_EQ(z[1], c.getView().zoom) << z[0];
    }
    // The last row of the loop left the zoom at its upper limit, so that value must survive the
    // NaN.
    c.setZoom(NAN);
    EXPECT_FLOAT_EQ(133.333f, c.getView().zoom) << "a NaN zoom is ignored";

    c.setZoom(1.0f);
    // Canvas 100 x 100 in 200 x 100: L = (100 + 50 - 12, 50 + 50 - 12) over the size.
    CanvasInputSurface::Vec2 limits = c.getPanLimits();
    EXPECT_NEAR(138.0f / 100.0f, limits.x, 1e-5);
    EXPECT_NEAR(88.0f / 100.0f, limits.y, 1e-5);
    // Both components are far outside the limits with opposite signs, so the upper and the lower
    // bound are each hit once.
    c.setPan(10.0f, -10.0f);
    EXPECT_NEAR(limits.x, c.getView().pan[0], 1e-5);
    EXPECT_NEAR(-limits.y, c.getView().pan[1], 1e-5);
    // Zooming in re-clamps the pan into the new limits.
    c.zoomCentered(4.0f);
    // The limits are measured in canvas sizes and must be read again after the zoom: those taken
    // at zoom 1 would be too wide for a larger canvas. By the formula above, a zoom of 4 gives x =
    // (100 + 200 - 12) / 400 = 0.72 instead of 1.38.
    limits = c.getPanLimits();
    EXPECT_LE(std::fabs(c.getView().pan[0]), limits.x + 1e-6f);
    EXPECT_LE(std::fabs(c.getView().pan[1]), limits.y + 1e-6f);
    c.frameSelection();
    EXPECT_EQ(0.0f, c.getView().pan[0]);
    EXPECT_EQ(0.0f, c.getView().pan[1]);
    EXPECT_EQ(1.0f, c.getView().zoom);
    // Pan p puts the canvas point at 0.5 + p of its size at the surface's centre.
    c.setPan(0.25f, 0.0f);
    float u = 0, v = 0;
    c.localToUV(100.0f, 50.0f, u, v);
    EXPECT_NEAR(0.75f, u, 1e-5);
    EXPECT_NEAR(0.5f, v, 1e-5);
}

// The UV under the pointer is sampled before and after the wheel turns and must stay the same,
// whatever the starting zoom.
TEST(CanvasInputSurfaceTest, TheWheelZoomsAboutThePointer)
{
    struct Case {
        float amount, px, py, zoom;
    };
    // The starting zooms stay well inside the limits after one step, so the plain factor can be
    // expected. A clamped zoom would not match it.
    const Case cases[] = {
        {3.0f, 120.0f, 30.0f, 1.0f},
        {-3.0f, 60.0f, 80.0f, 2.0f},
        {3.0f, 150.0f, 100.0f, 7.0f},
        {-3.0f, 100.0f, 50.0f, 0.5f},
    };
    for (const Case& k : cases) {
        CanvasUnderTest t;
        t.canvas->setDisplaySet(canvasTestSet({1001, 1012}));
        t.canvas->setZoom(k.zoom);
        int changed = 0;
        t.canvas->onViewChanged = [&changed]() { ++changed; };
        float u0 = 0, v0 = 0;
        t.canvas->localToUV(k.px, k.py, u0, v0);
        Input input;
        // scrollWheel takes no position, so the pointer has to be placed by a move first.
        t.canvas->mouseMove(k.px, k.py, 0.0f, 0.0f, input);
        EXPECT_TRUE(t.canvas->scrollWheel(k.amount, input));
        // The amount is an exponent: 3 steps up multiply by 1.01^3 = 1.0303, 3 steps down by
        // 0.99^3 = 0.9703. The two are not exact inverses, so going up and down again ends at
        // 0.9997 of the start.
        const float factor = k.amount > 0 ? std::pow(1.01f, 3.0f) : std::pow(0.99f, 3.0f);
        EXPECT_NEAR(k.zoom * factor, t.canvas->getView().zoom, 1e-4) << k.amount;
        float u1 = 0, v1 = 0;
        t.canvas->localToUV(k.px, k.py, u1, v1);
        EXPECT_NEAR(u0, u1, 1e-4) << k.amount << " at " << k.px << ", " << k.py;
        EXPECT_NEAR(v0, v1, 1e-4) << k.amount << " at " << k.px << ", " << k.py;
        // The new zoom and the pan that holds the point in place are reported as one change.
        EXPECT_EQ(1, changed);
    }
}

// A press, drag and release goes either to the view or to the owner's handlers, never to both; the
// modifiers and the button decide which.
TEST(CanvasInputSurfaceTest, NavigationGesturesFireNoHandler)
{
    struct Case {
        const char* name;
        MouseButton button;
        bool shift, alt;
        bool pans, zooms;  // else the handlers fire
    };
    // Alt alone is not enough: with the left button it still reaches the owner, and only adding
    // shift turns that into a pan.
    const Case cases[] = {
        {"alt + middle pans", MouseButton::MMB, false, true, true, false},
        {"shift + alt + left pans", MouseButton::LMB, true, true, true, false},
        {"shift + alt + right pans", MouseButton::RMB, true, true, true, false},
        {"alt + right zooms", MouseButton::RMB, false, true, false, true},
        {"plain left reaches the owner", MouseButton::LMB, false, false, false, false},
        {"plain middle reaches the owner", MouseButton::MMB, false, false, false, false},
        {"alt + left reaches the owner", MouseButton::LMB, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasUnderTest t;
        int downs = 0, drags = 0, ups = 0, changed = 0;
        t.canvas->onMouseDown = [&](MouseButton, float, float, const Input&) { ++downs; };
        t.canvas->onMouseDrag = [&](MouseButton, float, float, float, float, const Input&) { ++drags; };
        t.canvas->onMouseUp = [&](MouseButton, float, float, const Input&) { ++ups; };
        t.canvas->onViewChanged = [&changed]() { ++changed; };
        Input input;
        input.keys[Input::Shift].down = c.shift;
        input.keys[Input::Alt].down = c.alt;
        // The modifiers are announced before the press, as pan mode is switched by key input and
        // not by the mouse events.
        t.canvas->globalInputKey(input);
        // Pan mode stands for shift and alt held together. Alt with the middle button pans as
        // well, yet leaves this flag false.
        EXPECT_EQ(c.shift && c.alt, t.canvas->isPanMode());
        const float zoom0 = t.canvas->getView().zoom;
        t.canvas->mouseDown(c.button, 100.0f, 50.0f, input);
        t.canvas->mouseDrag(c.button, 90.0f, 40.0f, -10.0f, -10.0f, input);
        t.canvas->mouseUp(c.button, 90.0f, 40.0f, input);
        const bool gesture = c.pans || c.zooms;
        EXPECT_EQ(gesture ? 0 : 1, downs);
        EXPECT_EQ(gesture ? 0 : 1, drags);
        EXPECT_EQ(gesture ? 0 : 1, ups);
        // The count covers the whole press, drag and release, so a gesture with one drag reports
        // one change.
        EXPECT_EQ(gesture ? 1 : 0, changed);
        if (c.pans) {
            // The drag moved the canvas with the pointer: 10 points of a 100-point canvas.
            EXPECT_NEAR(0.1f, t.canvas->getView().pan[0], 1e-5);
            // The sign is opposite to the drag: pan names the canvas point shown at the surface's
            // centre, and dragging the canvas by -10 points brings a point 10 / 100 further along
            // to the centre.
            EXPECT_NEAR(0.1f, t.canvas->getView().pan[1], 1e-5);
        }
        if (c.zooms) {
            // A drag of -10 points zooms in by 1.005 per point, 1.005^10 = 1.0511 in all.
            EXPECT_NEAR(zoom0 * std::pow(1.005f, 10.0f), t.canvas->getView().zoom, 1e-5);
        }
        input.keys[Input::Shift].down = input.keys[Input::Alt].down = false;
        t.canvas->globalInputKey(input);
        EXPECT_FALSE(t.canvas->isPanMode());
    }
}

// Positions are taken relative to the canvas rectangle and divided by its size, while deltas are
// only divided: x = (100 - 50) / 100 = 0.5, dx = 5 / 100 = 0.05.
TEST(CanvasInputSurfaceTest, LocalRecordsAreNormalisedToTheCanvas)
{
    CanvasUnderTest t;
    Input input;
    input.stylus.pressure = 0.5f;
    t.canvas->mouseDrag(MouseButton::LMB, 100.0f, 25.0f, 5.0f, -20.0f, input);
    InputSurfaceRecord p = t.canvas->getLocalInputParams();
    EXPECT_FLOAT_EQ(0.5f, p.x);
    EXPECT_FLOAT_EQ(0.25f, p.y);
    EXPECT_FLOAT_EQ(0.05f, p.dx);
    EXPECT_FLOAT_EQ(-0.2f, p.dy);
    EXPECT_EQ(MouseButton::LMB, p.button);
    EXPECT_FLOAT_EQ(0.5f, p.stylus.pressure);
    // This overload converts the position passed in instead of the stored one; (150, 100) is the
    // top right corner of the canvas.
    p = t.canvas->getLocalInputParams(150.0f, 100.0f);
    EXPECT_FLOAT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(1.0f, p.y);
    // The stored record keeps GUI-root points.
    EXPECT_FLOAT_EQ(100.0f, t.canvas->getParams().x);
}

TEST(CanvasInputSurfaceTest, ScissorAndViewProjection)
{
    CanvasUnderTest t;
    // The odd starting values show whether the call wrote the rectangle or left it alone.
    rux::Rect rect{7, 7, 7, 7};
    EXPECT_TRUE(t.canvas->getScissorRect(rect));
    EXPECT_EQ(0u, rect.x);
    EXPECT_EQ(200u, rect.width);
    EXPECT_EQ(100u, rect.height);
    SmartReference<CanvasInputSurface> left(new CanvasInputSurface());
    // A surface that begins left of the origin yields no scissor here, and the caller's rectangle
    // must stay as it was.
    left->setBounds(GUIRect(-10.0f, 5.0f, 50.0f, 50.0f));
    rux::Rect untouched{7, 7, 7, 7};
    EXPECT_FALSE(left->getScissorRect(untouched));
    EXPECT_EQ(7u, untouched.x);

    // UV bounds (1, 1)-(2, 2) fill local x 50..150: their corners land on NDC -0.5 and 0.5.
    t.canvas->setDisplaySet(canvasTestSet({1012}));
    // Scales sit in m[0] and m[5], translations in m[12] and m[13]. U runs over half the surface's
    // width and V over its full height, so the corners ask for x = U - 1.5 and y = 2V - 3: U = 1
    // gives -0.5 and V = 2 gives 1.
    float m[16];
    t.canvas->getViewProjectionMatrix(m);
    const float corners[][4] = {{1, 1, -0.5f, -1}, {2, 2, 0.5f, 1}};
    for (const auto& c : corners) {
        EXPECT_NEAR(c[2], m[0] * c[0] + m[12], 1e-5);
        EXPECT_NEAR(c[3], m[5] * c[1] + m[13], 1e-5);
    }
}

TEST(CanvasInputSurfaceTest, TilesDrawAtTheirPlacesOverTheCheckerboard)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
    // The recorder is moved into GUIDraw below, so a plain pointer is kept to read the draws back.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    GUIDraw::beginScene(false);
    {
        // The inner block destroys the canvas and its textures before the scene is closed and
        // GUIDraw is destroyed.
        CanvasUnderTest t;
        t.canvas->drawSelf();
        EXPECT_TRUE(t.canvas->getTileIndices().empty());
        t.canvas->setDisplaySet(canvasTestSet({1001, 1012}));
        // Drops what the draw without a set recorded, so that its rectangles cannot be mistaken
        // for tiles.
        rec->draws.clear();
        t.canvas->drawSelf();
        ASSERT_EQ(2u, t.canvas->getTileIndices().size());
        // The map leads from UDIM index to entry in the set: 1001 is index 0 at entry 0, 1012 is
        // index 11 at entry 1.
        EXPECT_EQ(0, t.canvas->getTileIndices().at(0));
        EXPECT_EQ(1, t.canvas->getTileIndices().at(11));
        // Each tile is a quarter of the 100 x 100 canvas at x 50..150: 1001 bottom-left,
        // 1012 top-right; each has its one-point black border.
        std::vector<GUIRect> tiles;
        for (const auto& draw : rec->draws)
            for (const GUIRect& r : draw.rects)
                if (std::fabs(r.getWidth() - 50.0f) < 1e-3f && std::fabs(r.getHeight() - 50.0f) < 1e-3f)
                    tiles.push_back(r);
        // Must be an assertion that stops the test, since front() on an empty vector is undefined.
        // The first match is expected to be tile 1001, so the drawing order counts too.
        ASSERT_GE(tiles.size(), 2u);
        EXPECT_FLOAT_EQ(50.0f, tiles.front().getX0());
        EXPECT_FLOAT_EQ(0.0f, tiles.front().getY0());
        bool topRight = false;
        for (const GUIRect& r : tiles)
            topRight = topRight || (r.getX0() == 100.0f && r.getY0() == 50.0f);
        EXPECT_TRUE(topRight);
    }
    GUIDraw::endScene();
    GUIDraw::destroy();
}

// One texture set per material in a grid: each sub-mesh's wireframe moves to the cell
// of its material's set entry (in canvas sizes); other modes, materials without a tile
// and a missing project move nothing.
TEST(CanvasInputSurfaceTest, WireframesOfMaterialsMoveToTheirGridCells)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    GUIDraw::beginScene(false);
    {
        // These objects serve as identities only: the hook below tells them apart by address.
        SubMeshSceneObject first(nullptr), third(nullptr), untiled(nullptr), unlisted(nullptr);
        int32_t mode = 1;
        CanvasProjectHooks hooks;
        // The hooks hold references to locals of this block, which lets the loop switch the mode
        // but means they must be removed before the block ends.
        hooks.tileMode = [&mode] { return mode; };
        // Mode 1's grid: entry i of n at (i mod c, i div c) with c = ceil(sqrt(n)) columns.
        hooks.renderTile = [](int32_t index, const UDIMTile& tile, int32_t count, int32_t m, UDIMTile& out) {
            if (m != 1) {
                out = tile;
                return true;
            }
            // For 3 entries this gives ceil(1.73) = 2 columns, so entry 2 goes to column 0, row 1.
            // Raising the count to at least 1 keeps the remainder and division below from dividing
            // by zero.
            const int32_t columns = int32_t(std::ceil(std::sqrt(double(std::max(count, 1)))));
            out = UDIMTile{index % columns, index / columns};
            return true;
        };
        hooks.tileForSubMesh = [&](const SubMeshSceneObject* sub) {
            if (sub == &first)
                return UDIMTile{0, 0};
            if (sub == &third)
                return UDIMTile{2, 0};
            if (sub == &unlisted)
                return UDIMTile{7, 0};
            return UDIMTile::npos;
        };
        hooks.linkedMaterialCount = [] { return 3; };
        setCanvasProjectHooks(hooks);
        CanvasUnderTest t;
        t.canvas->setDisplaySet(canvasTestSet({1001, 1002, 1003}));
        t.canvas->drawSelf();  // fills the tile indices the wireframe reads

        struct Case {
            const char* what;
            int32_t mode;
            const SubMeshSceneObject* sub;
            float x, y;
        };
        // The third material's tile (2, 0) is 1003, entry 2 of the set, whose cell (0, 1) in a
        // grid of two rows is an offset of 1 / 2. Tile (7, 0) is 1008, which the set lacks.
        const Case cases[] = {
            {"first material: cell (0, 0)", 1, &first, 0.0f, 0.0f},
            {"third material: cell (0, 1) of a 2 x 2 grid", 1, &third, 0.0f, 0.5f},
            {"a material without a tile", 1, &untiled, 0.0f, 0.0f},
            {"a tile the set does not hold reads entry 0", 1, &unlisted, 0.0f, 0.0f},
            {"UDIM mode", 2, &third, 0.0f, 0.0f},
            {"no sub-mesh", 1, nullptr, 0.0f, 0.0f},
        };
        for (const Case& c : cases) {
            mode = c.mode;
            const CanvasInputSurface::Vec2 offset = t.canvas->wireframeTileOffset(c.sub);
            EXPECT_FLOAT_EQ(offset.x, c.x) << c.what;
            EXPECT_FLOAT_EQ(offset.y, c.y) << c.what;
        }
        // The shift lands the third material's UV (0, 0) at the bottom-left of its cell.
        mode = 1;
        float sb[4];
        t.canvas->wireframeScaleBias(t.canvas->wireframeTileOffset(&third), sb);
        const GUIRect r = t.canvas->getCanvasRect();
        // sb[3] is the vertical bias as a fraction of the surface's height. The canvas is centred,
        // so half way up it is 50 points, and the bias adds half a point: 50.5 is expected.
        EXPECT_NEAR(sb[3] * t.canvas->getBounds().getHeight(), r.getY0() + 0.5f + r.getHeight() * 0.5f, 1e-3);
        // Puts empty hooks back while the captured locals still exist; otherwise later canvases
        // would call into a dead stack frame.
        setCanvasProjectHooks(CanvasProjectHooks());
    }
    GUIDraw::endScene();
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
