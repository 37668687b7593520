// On the device (lavapipe): the painted selection's outline over a plane that covers the
// upper left of a 64 x 64 view, drawn into a frame backing of the test's own over a grey
// picture and read back. The plane's left half in UV is selected.
#include "paint/PaintSelectionOutline.h"

#include "core/Slice.h"
#include "image/texture/TextureResource.h"
#include "paint/VPToolPaintBase.h"
#include "render/FrameBacking.h"
#include "render/View.h"
#include "render/VPDrawParams.h"
#include "rux/src/Context.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr uint16_t kOutlineSide = 64;
constexpr uint16_t kOutlineMask = 32;
// Cleared as 128/255, it reads back as 128 from the 8-bit target. Half opacity takes it to 64, and
// both levels are far from the near-black and near-white dashes, so the outcomes can be told
// apart.
constexpr int kOutlineGrey = 128;

// x in -1.5..0.5, y in 0..1.5 at z = 0: off the view's centre up and to the left, so a
// mask read with its rows or columns turned lands on pixels no mesh covers.
const GBufferTestFace kOutlinePlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.5f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                       {0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class OutlineBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

// A one-channel mask with the columns left of u = 0.5 selected.
SmartReference<TextureResource> leftHalfMask()
{
    std::vector<uint8_t> texels(size_t(kOutlineMask) * kOutlineMask);
    // With 32 columns, x 0 to 15 get 255 and 16 to 31 get 0, so the edge falls at u = 16/32 = 0.5.
    // The rows are all alike, so this mask alone could not reveal turned rows; the plane's
    // off-centre place does.
    for (uint32_t y = 0; y < kOutlineMask; ++y)
        for (uint32_t x = 0; x < kOutlineMask; ++x)
            texels[size_t(y) * kOutlineMask + x] = x < kOutlineMask / 2 ? 255 : 0;
    rux::TextureDesc desc;
    desc.width = desc.height = kOutlineMask;
    desc.format = rux::PIXEL_FORMAT_R8;
    rux::TextureData level;
    level.mips[0] = texels.data();
    level.rowPitch[0] = kOutlineMask;
    level.slicePitch[0] = uint32_t(texels.size());
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&level, 1), 0, 1001);
}

class PaintSelectionOutlineGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this test the
        // fixture would go on to make its targets in a skipped run.
        if (IsSkipped())
            return;
        rux::TextureDesc color = FrameBacking::targetDesc(kOutlineSide, kOutlineSide, rux::PIXEL_FORMAT_RGBA8, false);
        ASSERT_TRUE(backing.resize(kOutlineSide, kOutlineSide, color, true));
        view.width = view.height = kOutlineSide;
        view.transform.m[14] = 5.0f;
    }

    // The main colour cleared to grey, `draw` run under the view's camera, the picture read
    // back as grey levels (red channel) by pixel from the lower left.
    std::vector<int> drawn(const std::function<void()>& draw)
    {
        // The main output is bound before `draw` runs because the outline takes the current output
        // as the picture to draw over and goes back to it after its prepass.
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        const float g = float(kOutlineGrey) / 255.0f;
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, g, g, g, 1.0f, 1.0f);
        // These two pushes supply the camera: the outline params here leave viewProjection null,
        // so the draw reads the matrix stack. The loop after `draw` pops both modes again, so the
        // stack does not grow from call to call.
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        draw();
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
        // -1 is a level no pixel can hold, so a failed map is not mistaken for a picture.
        std::vector<int> grey(size_t(kOutlineSide) * kOutlineSide, -1);
        const rux::MappedTexture m = backing.mainColor.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return grey;
        const bool topFirst = rux::Render::getContext().textureOriginTopLeft;
        for (uint32_t row = 0; row < kOutlineSide; ++row) {
            const uint8_t* src = static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * row;
            // Turns the row so that y counts from below: with a top-left origin, row 0 becomes y
            // 63 and row 63 becomes y 0. The source steps by the row pitch, not by 4 * 64, because
            // mapped rows may be padded.
            const uint32_t y = topFirst ? kOutlineSide - 1 - row : row;
            for (uint32_t x = 0; x < kOutlineSide; ++x)
                grey[size_t(y) * kOutlineSide + x] = src[4 * x];
        }
        backing.mainColor.unmap();
        return grey;
    }

    // The pixel columns and rows the plane covers and the column of the selection's border.
    struct Layout {
        float left, right, bottom, top, border;
    };
    Layout layout() const
    {
        // This relies on the plane facing the camera at one depth: its image is then an upright
        // rectangle, and two opposite corners give all four sides. x = -0.5 is halfway from -1.5
        // to 0.5, which is u = 0.5, the mask's edge.
        const vec4 low = view.project(vec4(-1.5f, 0.0f, 0.0f, 1.0f));
        const vec4 high = view.project(vec4(0.5f, 1.5f, 0.0f, 1.0f));
        const vec4 mid = view.project(vec4(-0.5f, 0.0f, 0.0f, 1.0f));
        return {low.x, high.x, low.y, high.y, mid.x};
    }

    OutlineBacking backing;
    View view;
};

// What each pixel should show, judged at its centre 2 px or more from any edge.
enum class Expect { Unsure, Untouched, Dimmed, Border };

// `selection`: the plane's left half is selected, else none of it.
Expect expectedAt(float x, float y, float left, float right, float bottom, float top, float border, bool selection)
{
    // The margin keeps pixels near an edge out of the verdict, where rounding of the projected
    // position and the width of a dash decide the colour.
    const float m = 2.0f;
    const bool outside = x < left - m || x > right + m || y < bottom - m || y > top + m;
    const bool inside = x > left + m && x < right - m && y > bottom + m && y < top - m;
    if (outside)
        return Expect::Untouched;
    if (!inside)
        return Expect::Unsure;
    if (!selection)
        return Expect::Dimmed;
    // Only centres within 0.75 px of the edge must be dashes: with the border at 20.0 those are
    // 19.5 and 20.5, with the border at 20.5 just that one. From there out to 2 px the answer is
    // Unsure, since a dash may or may not reach that far.
    if (std::fabs(x - border) < 0.75f)
        return Expect::Border;
    if (x < border - m)
        return Expect::Untouched;
    if (x > border + m)
        return Expect::Dimmed;
    return Expect::Unsure;
}

TEST_F(PaintSelectionOutlineGpu, DimsTheUnselectedSurfaceAndDashesTheBorder)
{
    GBufferTestScene scene({kOutlinePlane}, kOutlineMask, kOutlineMask);
    const Layout at = layout();
    ASSERT_GT(at.right - at.left, 16.0f);
    ASSERT_GE(at.bottom, float(kOutlineSide) / 2.0f) << "the plane lies in the upper half";

    struct Case {
        const char* what;
        int32_t tileMode;
        bool maskOnPaintedTile;  // else on a tile the project does not paint
        float opacity;
        int dimmed;  // the grey level of covered pixels the selection leaves out
        bool border;
    };
    // The dimmed level is 128 * (1 - opacity): 64 at 0.5 and 0 at 1. The first two rows expect the
    // same picture from the two different prepass branches.
    const Case cases[] = {
        {"one tile, through the look-up tables", LayerProject::kTileModeSingle, true, 0.5f, kOutlineGrey / 2, true},
        {"one set per tile, the tile's own mask", LayerProject::kTileModeMultipleSets, true, 0.5f, kOutlineGrey / 2,
         true},
        {"full opacity blacks the rest out", LayerProject::kTileModeSingle, true, 1.0f, 0, true},
        {"a painted tile without a mask shows nothing selected", LayerProject::kTileModeMultipleSets, false, 0.5f,
         kOutlineGrey / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.project.options.tmode = c.tileMode;
        // The scene is shared by the cases, so the links are validated again after each change of
        // tile mode, and the last case's selection is removed before the new one is set.
        scene.project.validateLinkedMeshes();
        scene.project.pixelSelections.clear();
        const SmartReference<TextureResource> mask = leftHalfMask();
        ASSERT_TRUE(mask);
        // A mask on tile {5, 0} still gives the project a selection, so the draw does not leave
        // early, while the painted tile finds no mask and falls back to black.
        scene.project.setPixelSelection(c.maskOnPaintedTile ? UDIMTile{0, 0} : UDIMTile{5, 0}, mask);
        ASSERT_FALSE(scene.project.getPaintingTiles().empty());

        PaintSelectionOutlineParams params;
        params.maskOpacity = c.opacity;
        params.clockSeconds = 1000.25;
        PaintSelectionOutlineStats stats;
        const std::vector<int> grey =
            drawn([&] { stats = drawPaintSelectionOutline(scene.project, backing, params); });
        ASSERT_TRUE(stats.drawn);
        EXPECT_EQ(stats.prepassDraws, 1u);
        EXPECT_EQ(stats.blackTiles, c.maskOnPaintedTile ? 0u : 1u);

        int wrong = 0, borders = 0, dashes = 0, white = 0, black = 0;
        for (int y = 0; y < kOutlineSide; ++y)
            for (int x = 0; x < kOutlineSide; ++x) {
                const int v = grey[size_t(y) * kOutlineSide + size_t(x)];
                const Expect e = expectedAt(float(x) + 0.5f, float(y) + 0.5f, at.left, at.right, at.bottom, at.top,
                                            at.border, c.maskOnPaintedTile);
                if (e == Expect::Border) {
                    ++borders;
                    // A border pixel must be nearly black or nearly white. A miss is not counted
                    // in `wrong` but shows up later, as dashes falling short of borders.
                    if (v <= 2 || v >= 253) {
                        ++dashes;
                        (v >= 253 ? white : black) += 1;
                    }
                    continue;
                }
                const bool ok = e == Expect::Unsure || (e == Expect::Untouched && std::abs(v - kOutlineGrey) <= 2) ||
                                (e == Expect::Dimmed && std::abs(v - c.dimmed) <= 2);
                // `wrong` counts each bad pixel, but only the first five are printed, so a wholly
                // wrong picture does not flood the log.
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << v << ", expected "
                                  << (e == Expect::Dimmed ? "dimmed" : "untouched");
            }
        EXPECT_EQ(wrong, 0);
        if (c.border) {
            // Without this floor the equality below would also hold for 0 and 0.
            ASSERT_GT(borders, 4);
            EXPECT_EQ(dashes, borders) << "every border pixel is a dash";
            EXPECT_GT(white, 0);
            EXPECT_GT(black, 0);
        }
    }
}

// One face spans two tiles here, so the mask has to be picked by UV within the mesh. The two masks
// differ, so swapped or shared slots would move the dimmed area.
TEST_F(PaintSelectionOutlineGpu, EachUDIMTileIsReadThroughItsOwnSlot)
{
    // The same plane with its UVs over tiles 1001 (left half) and 1002 (right half).
    const GBufferTestFace twoTiles = {{0.0f, 0.0f}, {2.0f, 1.0f}, {-1.5f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                      {0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({twoTiles}, kOutlineMask, kOutlineMask);
    scene.project.options.tmode = LayerProject::kTileModeUDIM;
    scene.project.validateLinkedMeshes();
    scene.project.paintingTiles.clear();
    for (const UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        PaintingTileDesc desc;
        desc.width = desc.height = kOutlineMask;
        desc.tile = tile;
        scene.project.paintingTiles.emplace_back(desc, true, &scene.project);
    }
    bool left = false, right = false;
    for (const PaintingTile& tile : scene.project.getPaintingTiles()) {
        left = left || tile.tile == UDIMTile{0, 0};
        right = right || tile.tile == UDIMTile{1, 0};
    }
    ASSERT_TRUE(left && right) << "the project paints both tiles";
    // Tile 1001 wholly selected, 1002 with its left half selected: the plane's left half
    // is untouched, its right half dimmed from three quarters of the way across.
    rux::TextureDesc desc;
    desc.width = desc.height = kOutlineMask;
    desc.format = rux::PIXEL_FORMAT_R8;
    std::vector<uint8_t> all(size_t(kOutlineMask) * kOutlineMask, 255);
    rux::TextureData level;
    level.mips[0] = all.data();
    level.rowPitch[0] = kOutlineMask;
    level.slicePitch[0] = uint32_t(all.size());
    scene.project.setPixelSelection(UDIMTile{0, 0},
                                    TextureResource::createFromData(desc, Slice<const rux::TextureData>(&level, 1), 0,
                                                                    1001));
    scene.project.setPixelSelection(UDIMTile{1, 0}, leftHalfMask());
    const Layout at = layout();
    // u runs from 0 to 2 over the plane and the second mask's selected half ends at u = 1.5, so
    // the border is at 1.5 / 2 = 0.75 of the width. The seam at u = 1 has selected texels on both
    // sides and must stay untouched.
    const float quarter = at.left + 0.75f * (at.right - at.left);
    PaintSelectionOutlineStats stats;
    const std::vector<int> grey = drawn([&] { stats = drawPaintSelectionOutline(scene.project, backing, {}); });
    ASSERT_TRUE(stats.drawn);
    int wrong = 0, dimmed = 0;
    for (int y = 0; y < kOutlineSide; ++y)
        for (int x = 0; x < kOutlineSide; ++x) {
            const Expect e = expectedAt(float(x) + 0.5f, float(y) + 0.5f, at.left, at.right, at.bottom, at.top,
                                        quarter, true);
            const int v = grey[size_t(y) * kOutlineSide + size_t(x)];
            // Border pixels pass with any level: the dashes are judged by the test above, and this
            // one is about which surface is dimmed.
            const bool ok = e == Expect::Unsure || e == Expect::Border ||
                            (e == Expect::Untouched && std::abs(v - kOutlineGrey) <= 2) ||
                            (e == Expect::Dimmed && std::abs(v - kOutlineGrey / 2) <= 2);
            dimmed += e == Expect::Dimmed;
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << v;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(dimmed, 10);
}

TEST_F(PaintSelectionOutlineGpu, DrawsNothingWithoutASelectionOrOutsideASceneViewport)
{
    GBufferTestScene scene({kOutlinePlane}, kOutlineMask, kOutlineMask);
    const auto untouched = [](const std::vector<int>& grey) {
        for (int v : grey)
            if (std::abs(v - kOutlineGrey) > 2)
                return false;
        return true;
    };
    PaintSelectionOutlineStats stats;
    // The project has no selection yet, so the draw returns at its first test and the grey clear
    // comes back.
    EXPECT_TRUE(untouched(drawn([&] { stats = drawPaintSelectionOutline(scene.project, backing, {}); })));
    EXPECT_FALSE(stats.drawn);

    // Through the tools' draw path: the viewports' hook says which viewport is a 3D scene
    // viewport; for any other there is no prepass and nothing is drawn.
    scene.project.setPixelSelection(UDIMTile{0, 0}, leftHalfMask());
    LayerProject::selected = &scene.project;
    static OutlineBacking* sBacking = nullptr;
    // A static can be used in the lambda without a capture. It is assigned apart from its
    // declaration because a static's initialiser runs once, while the fixture's backing is new for
    // each test.
    sBacking = &backing;
    Viewport* const sceneViewport = reinterpret_cast<Viewport*>(uintptr_t(0x100));  // never followed
    VPToolPaintBase::SceneBackingHook = [](Viewport* v) -> FrameBacking* {
        return v == reinterpret_cast<Viewport*>(uintptr_t(0x100)) ? sBacking : nullptr;
    };
    VPToolLayerPainter painter;
    VPDrawParams params;
    params.drawGuides = false;
    params.viewport = reinterpret_cast<Viewport*>(uintptr_t(0x200));
    EXPECT_TRUE(untouched(drawn([&] { painter.drawInterface(params); }))) << "another kind of viewport";
    params.viewport = sceneViewport;
    EXPECT_FALSE(untouched(drawn([&] { painter.drawInterface(params); }))) << "a 3D scene viewport";
    VPToolPaintBase::SceneBackingHook = nullptr;
    // The same scene viewport as before, so the missing hook is the only thing that differs.
    EXPECT_TRUE(untouched(drawn([&] { painter.drawInterface(params); }))) << "no hook";
    // Both pointers lead to objects that end with this test, so they are cleared for whatever runs
    // next.
    LayerProject::selected = nullptr;
    sBacking = nullptr;
}

TEST(PaintSelectionOutline, PhaseAndRowOrder)
{
    const struct {
        // -0.25 must give 0.75, as its floor is -1. Near 1e12 a float steps by 65536 and would
        // lose the fraction, while a double still holds the 0.5; the subtraction must therefore
        // stay in double.
        double seconds;
        float phase;
    } phases[] = {{0.0, 0.0f}, {12.25, 0.25f}, {-0.25, 0.75f}, {1e12 + 0.5, 0.5f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
    for (const auto& p : phases)
        EXPECT_NEAR(selectionOutlinePhase(p.seconds), p.phase, 1e-4f) << p.seconds;
    EXPECT_EQ(selectionOutlineFlip(true, true), 1.0f);
    EXPECT_EQ(selectionOutlineFlip(false, false), 1.0f);
    EXPECT_EQ(selectionOutlineFlip(true, false), -1.0f);
    EXPECT_EQ(selectionOutlineFlip(false, true), -1.0f);
}

}  // namespace
}  // namespace qorv
