#include "paint/VPToolPaintSelect.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/LayerPainter.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "paint/StencilTestImages.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/PixelFormat.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "render/VPDrawParams.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <cmath>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// A selection tool that feathers through the chain and lets the test hold Shift and Ctrl.
class ChainProbeTool : public VPToolPaintSelect {
public:
    ChainProbeTool() : VPToolPaintSelect(makeToolCode('T', 'S', 'E', 'L'), "Chain Probe") {}
    bool feathersOwnSelection() const override { return false; }
    bool hasFeatherSetting() const override { return true; }
    void hold(bool shift, bool ctrl)
    {
        mShiftDown = shift;
        mCtrlDown = ctrl;
    }
};

class SelectionChainGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        History::getAndClearHint();
        dropSelectionRecords();
    }
    void TearDown() override
    {
        dropSelectionRecords();
        LayerProject::selected = nullptr;
        History::getAndClearHint();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    // Settings records are shared per tool type and outlive a test: each test starts from
    // the defaults and leaves them to the cases after it (in this process too).
    static void dropSelectionRecords()
    {
        for (auto it = VPTool::Prefs.begin(); it != VPTool::Prefs.end();)
            it = dynamic_cast<VPToolPaintSelect::SelectionSettings*>(it->second.get()) ? VPTool::Prefs.erase(it)
                                                                                       : std::next(it);
    }

    // A project of one side x side tile (0, 0), selected.
    void makeProject(uint32_t side)
    {
        project.options.width = project.options.height = side;
        PaintingTileDesc desc;
        desc.width = desc.height = side;
        desc.tile = UDIMTile{0, 0};
        project.paintingTiles.emplace_back(desc, false, &project);
        LayerProject::selected = &project;
    }
    const PaintingTile& tile() const { return project.getPaintingTiles().front(); }

    static SmartReference<TextureResource> mask(uint16_t side, const std::function<uint8_t(int, int)>& value)
    {
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::R8), "selection");
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image->getData()[y * side + x] = value(x, y);
        rux::TextureDesc desc;
        desc.width = desc.height = side;
        desc.format = rux::PIXEL_FORMAT_R8;
        desc.renderTarget = true;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
        return TextureResource::create(desc, image, 0, 1001);
    }
    static std::vector<uint8_t> read(TextureResource* texture)
    {
        if (!texture)
            return {};
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        if (!image || !image->getData())
            return {};
        const rux::TextureDesc& d = texture->getTexture().getDesc();
        return std::vector<uint8_t>(image->getData(), image->getData() + size_t(d.width) * d.height);
    }
    static int countSelected(const std::vector<uint8_t>& texels)
    {
        int n = 0;
        for (uint8_t v : texels)
            n += v != 0;
        return n;
    }

    LayerProject project;
};

TEST_F(SelectionChainGpuTest, MergeReplacesAddsAndSubtracts)
{
    constexpr uint16_t kSide = 8;
    makeProject(kSide);
    const auto left = [](int x, int) { return uint8_t(x < 4 ? 255 : 0); };
    const auto top = [](int, int y) { return uint8_t(y < 4 ? 255 : 0); };
    struct Case {
        const char* name;
        bool shift, ctrl;
        std::function<bool(int, int)> selected;
    };
    const Case cases[] = {
        {"replace", false, false, [](int, int y) { return y < 4; }},
        {"add", true, false, [](int x, int y) { return x < 4 || y < 4; }},
        {"subtract", false, true, [](int x, int y) { return x < 4 && y >= 4; }},
        {"shift and ctrl subtract", true, true, [](int x, int y) { return x < 4 && y >= 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainProbeTool tool;
        tool.loadSettings();
        tool.selectionSettings().antiAliased = false;
        SmartReference<TextureResource> old = mask(kSide, left);
        project.setPixelSelection(UDIMTile{0, 0}, old);
        tool.incomingSelection = mask(kSide, top);
        tool.hold(c.shift, c.ctrl);
        History::getAndClearHint();
        tool.blendSelection(tile());
        TextureResource* stored = project.getPixelSelection(UDIMTile{0, 0});
        EXPECT_EQ(stored, old.get()) << "a buffer of the incoming size is reused";
        const std::vector<uint8_t> texels = read(stored);
        ASSERT_EQ(texels.size(), size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_EQ(texels[y * kSide + x], c.selected(x, y) ? 255 : 0) << x << ", " << y;
        EXPECT_EQ(History::getAndClearHint(), "Select");
    }
}

// The engine's store of a tile's selection: an empty one is dropped, one texel keeps it
// (marked as the tile's), and without a project nothing is stored.
TEST_F(SelectionChainGpuTest, TheEngineStoresOnlyASelectionThatSelectsSomething)
{
    makeProject(256);
    LayerPainter& engine = LayerPainter::engine();
    const UDIMTile tile{1, 0};
    const struct {
        const char* what;
        int x;  // the one selected texel's column, -1 for none
        bool stored;
    } cases[] = {
        {"nothing selected", -1, false},
        {"one texel in the last chunk", 200, true},
        {"one texel in the first chunk", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<TextureResource> texture = mask(256, [&c](int x, int y) { return x == c.x && y == 3 ? 255 : 0; });
        ASSERT_TRUE(texture);
        EXPECT_EQ(engine.setSelectionBuffer(tile, texture), c.stored);
        EXPECT_EQ(engine.getSelectionBuffer(tile), c.stored ? texture.get() : nullptr);
        EXPECT_EQ(texture->getTile(), 1002u);
    }
    LayerProject::selected = nullptr;
    EXPECT_FALSE(engine.setSelectionBuffer(tile, mask(256, [](int, int) { return 255; })));
    EXPECT_EQ(engine.getSelectionBuffer(tile), nullptr);
}

TEST_F(SelectionChainGpuTest, AnEmptyResultDropsTheSelectionAndNamesNoStep)
{
    constexpr uint16_t kSide = 8;
    makeProject(kSide);
    struct Case {
        const char* name;
        bool shift, ctrl;
        bool incomingAll;
    };
    // Replace with nothing, and subtracting everything.
    const Case cases[] = {{"replace with nothing", false, false, false}, {"subtract everything", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainProbeTool tool;
        tool.loadSettings();
        project.setPixelSelection(UDIMTile{0, 0}, mask(kSide, [](int, int) { return uint8_t(255); }));
        const bool all = c.incomingAll;
        tool.incomingSelection = mask(kSide, [all](int, int) { return uint8_t(all ? 255 : 0); });
        tool.hold(c.shift, c.ctrl);
        History::getAndClearHint();
        tool.blendSelection(tile());
        EXPECT_EQ(project.getPixelSelection(UDIMTile{0, 0}), nullptr);
        EXPECT_EQ(History::getAndClearHint(), "");
    }
}

TEST_F(SelectionChainGpuTest, AddKeepsABufferOfAnotherSizeAndReplaceMakesOneOfTheTileSize)
{
    constexpr uint16_t kSide = 8;
    makeProject(kSide);
    ChainProbeTool tool;
    tool.loadSettings();
    // An anti-aliased incoming selection (twice the tile) over a stored one of the tile's size.
    SmartReference<TextureResource> old = mask(kSide, [](int x, int) { return uint8_t(x == 7 ? 255 : 0); });
    project.setPixelSelection(UDIMTile{0, 0}, old);
    // Seven of sixteen columns: the fourth tile column is half covered.
    tool.incomingSelection = mask(2 * kSide, [](int x, int) { return uint8_t(x < 7 ? 255 : 0); });
    tool.hold(true, false);
    tool.blendSelection(tile());
    EXPECT_EQ(project.getPixelSelection(UDIMTile{0, 0}), old.get());
    std::vector<uint8_t> texels = read(old.get());
    ASSERT_EQ(texels.size(), size_t(kSide) * kSide);
    const int expected[kSide] = {255, 255, 255, 128, 0, 0, 0, 255};
    for (int x = 0; x < kSide; ++x)
        EXPECT_NEAR(texels[2 * kSide + x], expected[x], 1) << x;

    tool.incomingSelection = mask(2 * kSide, [](int, int y) { return uint8_t(y < 8 ? 255 : 0); });
    tool.hold(false, false);
    tool.blendSelection(tile());
    TextureResource* replaced = project.getPixelSelection(UDIMTile{0, 0});
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, old.get());
    EXPECT_EQ(replaced->getTexture().getDesc().width, kSide);
    texels = read(replaced);
    EXPECT_EQ(countSelected(texels), 4 * kSide);
}

TEST_F(SelectionChainGpuTest, BleedGrowsBySeveralPassesAndRoundsOnTheLast)
{
    constexpr uint16_t kSide = 8;
    makeProject(kSide);
    struct Case {
        bool antiAliased;
        uint16_t side;
        int grown;  // texels selected after the bleed
    };
    // Two passes: a 3 x 3 block, then its edge neighbours (5 x 5 less the corners).
    // Three: 5 x 5, then 7 x 7 less the corners.
    const Case cases[] = {{false, kSide, 21}, {true, 2 * kSide, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.antiAliased);
        ChainProbeTool tool;
        tool.loadSettings();
        tool.selectionSettings().antiAliased = c.antiAliased;
        const int centre = c.side / 2;
        tool.incomingSelection =
            mask(c.side, [centre](int x, int y) { return uint8_t(x == centre && y == centre ? 200 : 0); });
        tool.bleedSelection(tile());
        const std::vector<uint8_t> texels = read(tool.incomingSelection.get());
        ASSERT_EQ(texels.size(), size_t(c.side) * c.side);
        EXPECT_EQ(countSelected(texels), c.grown);
        const int reach = c.antiAliased ? 3 : 2;
        EXPECT_EQ(texels[centre * c.side + centre + reach], 200) << "grown texels take the value";
        EXPECT_EQ(texels[(centre + reach) * c.side + centre + reach], 0) << "the last pass leaves corners";
    }
}

TEST_F(SelectionChainGpuTest, FeatherSoftensTheEdgeAtTheTileSize)
{
    constexpr uint16_t kSide = 32;
    makeProject(kSide);
    struct Case {
        bool antiAliased;
        int32_t radius;
    };
    for (const Case& c : {Case{false, 3}, Case{true, 3}, Case{false, 600}}) {
        SCOPED_TRACE(::testing::Message() << c.antiAliased << " " << c.radius);
        ChainProbeTool tool;
        tool.loadSettings();
        const uint16_t side = c.antiAliased ? 2 * kSide : kSide;
        tool.incomingSelection = mask(side, [side](int x, int) { return uint8_t(x < side / 2 ? 255 : 0); });
        tool.featherSelection(tile(), c.radius);
        ASSERT_TRUE(tool.incomingSelection);
        EXPECT_EQ(tool.incomingSelection->getTexture().getDesc().width, kSide);
        const std::vector<uint8_t> texels = read(tool.incomingSelection.get());
        ASSERT_EQ(texels.size(), size_t(kSide) * kSide);
        const uint8_t* row = &texels[kSide / 2 * kSide];
        for (int x = 1; x < kSide; ++x)
            EXPECT_LE(row[x], row[x - 1]) << "falls from left to right at " << x;
        if (c.radius < kSide / 4) {
            EXPECT_EQ(row[0], 255);
            EXPECT_EQ(row[kSide - 1], 0);
        }
        EXPECT_GT(row[kSide / 2 - 1], 128);
        EXPECT_LT(row[kSide / 2 - 1], 255);
        EXPECT_LT(row[kSide / 2], 128);
        EXPECT_GT(row[kSide / 2], 0);
    }
}

TEST_F(SelectionChainGpuTest, WithoutMeshesTheChainSelectsNothing)
{
    // The cull pass draws the tile's meshes: a tile with none keeps nothing.
    makeProject(8);
    ChainProbeTool tool;
    tool.loadSettings();
    tool.incomingSelection = mask(16, [](int, int) { return uint8_t(255); });
    tool.processAndBlendIncomingSelection(tile(), vec4(0, 0, 1, 0));
    EXPECT_EQ(project.getPixelSelection(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(History::getAndClearHint(), "");
}

// Two faces side by side over v 0..0.5 of a 32 x 32 tile: u 0..0.5 faces +z, u 0.5..1
// faces -z. The lower half of the tile is covered by nothing.
const std::vector<testing::GBufferTestFace> kSelectFacingFaces = {
    {{0.0f, 0.0f}, {0.5f, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.5f, 0.0f}, {1.0f, 0.5f}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
};

class SelectionMeshGpuTest : public SelectionChainGpuTest {
protected:
    void SetUp() override
    {
        SelectionChainGpuTest::SetUp();
        makeScene(kSelectFacingFaces, 0);
    }
    // A 32 x 32 project over the faces, selected; `split` as the test scene takes it.
    void makeScene(const std::vector<testing::GBufferTestFace>& faces, size_t split)
    {
        LayerProject::selected = nullptr;
        scene = std::make_unique<testing::GBufferTestScene>(faces, 32, 32, split);
        LayerProject& p = scene->project;
        if (p.getPaintingTiles().empty()) {
            PaintingTileDesc desc;
            desc.width = desc.height = 32;
            p.paintingTiles.emplace_back(desc, false, &p);
        }
        LayerProject::selected = &p;
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        scene.reset();
        SelectionChainGpuTest::TearDown();
    }
    LayerProject& meshProject() { return scene->project; }
    std::vector<uint8_t> stored() { return read(meshProject().getPixelSelection(UDIMTile{0, 0})); }

    std::unique_ptr<testing::GBufferTestScene> scene;
};

TEST_F(SelectionMeshGpuTest, CullingKeepsTheFacesTurnedToTheReferenceNormal)
{
    ASSERT_EQ(meshProject().linkedMeshes.getTileMeshes(UDIMTile{0, 0}).size(), 1u);
    struct Case {
        float cullAngle;
        bool antiAliased;
        bool front, back;  // whether the +z and the -z face keep the selection
    };
    const Case cases[] = {{180.0f, false, true, true}, {90.0f, false, true, false}, {90.0f, true, true, false},
                          {180.0f, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cullAngle << " " << c.antiAliased);
        VPToolPaintSelect::clearSelection();
        ChainProbeTool tool;
        tool.loadSettings();
        tool.selectionSettings().cullAngle = c.cullAngle;
        tool.selectionSettings().antiAliased = c.antiAliased;
        const uint16_t side = c.antiAliased ? 64 : 32;
        tool.incomingSelection = mask(side, [](int, int) { return uint8_t(255); });
        tool.processAndBlendIncomingSelection(meshProject().getPaintingTiles().front(), vec4(0, 0, 1, 0));
        const std::vector<uint8_t> texels = stored();
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_EQ(texels[4 * 32 + 4], 255);
        EXPECT_EQ(texels[4 * 32 + 27], c.back ? 255 : 0);
        EXPECT_EQ(texels[28 * 32 + 4], 0) << "nothing is selected where no mesh lies";
    }
}

TEST_F(SelectionMeshGpuTest, InvertSelectsTheCoveredAreaAndTwiceGivesNothingBack)
{
    VPToolPaintSelect::invertSelection();
    EXPECT_EQ(History::getAndClearHint(), "Invert Select");
    std::vector<uint8_t> texels = stored();
    ASSERT_EQ(texels.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Covered rows 0..15, grown one row by the seam bleed.
            const bool expected = y <= 16;
            ASSERT_EQ(texels[y * 32 + x] != 0, expected) << x << ", " << y;
        }
    VPToolPaintSelect::invertSelection();
    EXPECT_EQ(meshProject().getPixelSelection(UDIMTile{0, 0}), nullptr) << "all of it was selected";
    EXPECT_EQ(History::getAndClearHint(), "");

    // A selection of the left face comes back as the right face (and the bled rim).
    meshProject().setPixelSelection(UDIMTile{0, 0},
                                    mask(32, [](int x, int y) { return uint8_t(x < 16 && y < 16 ? 255 : 0); }));
    VPToolPaintSelect::invertSelection();
    texels = stored();
    ASSERT_EQ(texels.size(), 32u * 32u);
    EXPECT_EQ(texels[4 * 32 + 4], 0);
    EXPECT_EQ(texels[4 * 32 + 20], 255);
    EXPECT_EQ(texels[16 * 32 + 4], 255);
}

// The wand's source: an R8 texture of the tile, handed out as the edited layer's.
SmartReference<TextureResourceSet>& wandTestSource()
{
    static SmartReference<TextureResourceSet> source;
    return source;
}

SmartReference<TextureResourceSet> wandTestSourceHook(LayerProject&, int32_t, const UDIMTile&)
{
    return wandTestSource();
}

class WandGpuTest : public SelectionMeshGpuTest {
protected:
    void SetUp() override
    {
        SelectionMeshGpuTest::SetUp();
        VPToolPaintWand::CurrentLayerSourceHook = &wandTestSourceHook;
    }
    void TearDown() override
    {
        VPToolPaintWand::CurrentLayerSourceHook = nullptr;
        wandTestSource() = SmartReference<TextureResourceSet>();
        SelectionMeshGpuTest::TearDown();
    }
    void useSource(const std::function<uint8_t(int, int)>& value)
    {
        wandTestSource() = TextureResourceSet::create(mask(32, value));
    }
    // A click on the +z face at the given UV.
    SurfaceContact clickAt(float u, float v) const
    {
        SurfaceContact hit;
        hit.uv = vec4(u, v, 0, 0);
        hit.subMesh = scene->sub.get();
        hit.triIndex = 0;
        hit.refNorm = vec4(0, 0, 1, 0);
        return hit;
    }
};

TEST_F(WandGpuTest, ContiguousSelectsTheConnectedTexelsOfThePickedValue)
{
    // Left face 100, right face 200, with a 200 block inside the left face that the
    // flood must go around.
    useSource([](int x, int y) {
        if (x >= 3 && x < 9 && y >= 3 && y < 9)
            return uint8_t(200);
        return uint8_t(x < 16 ? 100 : 200);
    });
    struct Case {
        bool space;
        bool antiAliased;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.space << " " << c.antiAliased);
        VPToolPaintSelect::clearSelection();
        VPToolPaintWand wand;
        wand.wandSettings().space = c.space;
        wand.wandSettings().antiAliased = c.antiAliased;
        const SurfaceContact hit = clickAt(0.4f, 0.4f);
        ASSERT_TRUE(wand.press(&hit));
        wand.release();
        const std::vector<uint8_t> texels = stored();
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_EQ(texels[12 * 32 + 12], 255) << "around the picked texel";
        EXPECT_EQ(texels[1 * 32 + 1], 255) << "connected around the block";
        EXPECT_EQ(texels[6 * 32 + 6], 0) << "the block of another value";
        EXPECT_EQ(texels[8 * 32 + 27], 0) << "the other face's value";
        EXPECT_EQ(texels[28 * 32 + 4], 0) << "beside the meshes";
    }
}

// The fake canvas of the selection tools' canvas events: the UV under the pointer, 100
// points per UV, the first button.
vec2 sSelectCanvasUV{0, 0};
bool selectTestCanvas(const CanvasInputParams&, VPToolPaintBase::EventInfo& e, vec2& uv)
{
    e.viewport = &sSelectCanvasUV;
    e.button = 1;
    e.x = sSelectCanvasUV.x * 100.0f;
    e.y = sSelectCanvasUV.y * 100.0f;
    uv = sSelectCanvasUV;
    return true;
}

// Canvas parameters the fake canvases never read.
const CanvasInputParams& noCanvasParams()
{
    alignas(16) static const unsigned char kNoParams[256] = {};
    return *reinterpret_cast<const CanvasInputParams*>(kNoParams);
}

// A canvas click picks at the triangle under its UV, as a click on the mesh there does;
// a click beside every triangle deselects.
TEST_F(WandGpuTest, ACanvasClickPicksAtTheTriangleUnderItsUV)
{
    useSource([](int x, int) { return uint8_t(x < 16 ? 40 : 200); });
    VPToolPaintBase::CanvasDescribeHook = &selectTestCanvas;
    const CanvasInputParams& params = noCanvasParams();
    VPToolPaintWand wand;
    wand.selectionSettings().antiAliased = false;
    wand.wandSettings().contiguous = false;
    sSelectCanvasUV = vec2(0.1f, 0.2f);
    EXPECT_TRUE(wand.canvasMouseDown(params));
    wand.canvasMouseUp(params);
    const std::vector<uint8_t> texels = stored();
    ASSERT_EQ(texels.size(), 32u * 32u);
    EXPECT_GT(texels[5 * 32 + 3], 127) << "the picked value";
    EXPECT_EQ(texels[5 * 32 + 20], 0) << "another value";
    sSelectCanvasUV = vec2(0.1f, 0.95f);
    EXPECT_FALSE(wand.canvasMouseDown(params));
    wand.canvasMouseUp(params);
    EXPECT_FALSE(meshProject().hasPixelSelection()) << "a miss deselects";
    VPToolPaintBase::CanvasDescribeHook = nullptr;
}

TEST_F(WandGpuTest, ToleranceDecidesWhichRawValuesJoin)
{
    // A mid-grey face with a slightly lighter band: the wand compares with the picked
    // value, not with white.
    useSource([](int x, int y) { return uint8_t(x < 16 && y >= 10 && y < 16 ? 130 : 128); });
    struct Case {
        float tolerance;  // percent
        bool bandJoins;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, false}, Case{1.0f, true}, Case{100.0f, true}}) {
        SCOPED_TRACE(c.tolerance);
        VPToolPaintSelect::clearSelection();
        VPToolPaintWand wand;
        wand.wandSettings().space = false;
        wand.wandSettings().antiAliased = false;
        wand.wandSettings().tolerance = c.tolerance;
        const SurfaceContact hit = clickAt(0.2f, 0.1f);
        ASSERT_TRUE(wand.press(&hit));
        wand.release();
        const std::vector<uint8_t> texels = stored();
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_EQ(texels[2 * 32 + 6], 255) << "the picked value itself, even at tolerance 0";
        EXPECT_EQ(texels[14 * 32 + 6] != 0, c.bandJoins);
    }
}

TEST_F(WandGpuTest, NonContiguousMatchesEveryTexelOfThePickedValue)
{
    // Stripes of 8 columns: 100 at 0..7 and 16..23, 200 at 8..15 and 24..31.
    useSource([](int x, int) { return uint8_t((x / 8) % 2 == 0 ? 100 : 200); });
    VPToolPaintWand wand;
    wand.wandSettings().contiguous = false;
    wand.wandSettings().antiAliased = false;
    SurfaceContact hit = clickAt(0.1f, 0.2f);
    ASSERT_TRUE(wand.press(&hit));
    wand.release();
    std::vector<uint8_t> texels = stored();
    ASSERT_EQ(texels.size(), 32u * 32u);
    for (int x : {3, 20})
        EXPECT_EQ(texels[4 * 32 + x], 255) << x;
    for (int x : {12, 28})
        EXPECT_EQ(texels[4 * 32 + x], 0) << x;
    EXPECT_EQ(texels[28 * 32 + 3], 0) << "beside the meshes";
}

TEST_F(WandGpuTest, AClickOutsideTheSingleTileKeepsTheSelection)
{
    useSource([](int, int) { return uint8_t(100); });
    SmartReference<TextureResource> kept = mask(32, [](int x, int) { return uint8_t(x < 3 ? 255 : 0); });
    meshProject().setPixelSelection(UDIMTile{0, 0}, kept);
    VPToolPaintWand wand;
    const SurfaceContact hit = clickAt(1.4f, 0.2f);
    EXPECT_TRUE(wand.press(&hit));
    EXPECT_EQ(meshProject().getPixelSelection(UDIMTile{0, 0}), kept.get());
}

class MarqueeGpuTest : public SelectionMeshGpuTest {
protected:
    void SetUp() override
    {
        SelectionMeshGpuTest::SetUp();
        for (uint32_t code : {VPToolPaintSelectMarquee::kType, VPToolPaintSelectEllipse::kType,
                              VPToolPaintSelectPoly::kType, VPToolPaintSelectLasso::kType})
            VPTool::Prefs.erase(code);
    }
    static VPToolPaintSelectMarquee::MarqueeView canvasView(float u0, float v0, float u1, float v1)
    {
        VPToolPaintSelectMarquee::MarqueeView view;
        view.canvas = true;
        view.startUV = vec4(u0, v0, 0, 0);
        view.endUV = vec4(u1, v1, 0, 0);
        return view;
    }
    // The texels a polygon tool selects from a cleared selection with an outline that
    // covers `inside` of the view (anti-aliasing off).
    std::vector<bool> polygonSelects(const VPToolPaintSelectMarquee::MarqueeView& view,
                                     const std::function<bool(int, int)>& inside);
    // The texels of the stored selection as a set of "x,y" rows, for comparisons.
    std::vector<bool> selectedTexels()
    {
        const std::vector<uint8_t> texels = stored();
        std::vector<bool> out(32 * 32, false);
        for (size_t i = 0; i < texels.size() && i < out.size(); ++i)
            out[i] = texels[i] > 127;
        return out;
    }
};

TEST_F(MarqueeGpuTest, CanvasRectanglesSelectTheTexelsInsideEitherWayDragged)
{
    struct Case {
        const char* name;
        float u0, v0, u1, v1;
    };
    const Case cases[] = {{"down right", 0.1f, 0.1f, 0.3f, 0.3f}, {"up left", 0.3f, 0.3f, 0.1f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPToolPaintSelect::clearSelection();
        VPToolPaintSelectMarquee marquee;
        marquee.selectionSettings().antiAliased = false;
        marquee.pressAt(0, 0);
        marquee.commit(canvasView(c.u0, c.v0, c.u1, c.v1));
        EXPECT_FALSE(marquee.dragging);
        const std::vector<bool> selected = selectedTexels();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Texel centres within 0.1 .. 0.3 of the tile (3.2 .. 9.6 texels): 3 .. 9.
                const bool inside = x >= 3 && x <= 9 && y >= 3 && y <= 9;
                ASSERT_EQ(selected[y * 32 + x], inside) << x << ", " << y;
            }
    }
}

// A drag on the canvas selects the texels between the UVs under its press and its
// release, as its corners; a click there without a drag deselects.
TEST_F(MarqueeGpuTest, ACanvasDragSelectsBetweenTheUVsUnderItsEnds)
{
    VPToolPaintBase::CanvasDescribeHook = &selectTestCanvas;
    const CanvasInputParams& params = noCanvasParams();
    VPToolPaintSelect::clearSelection();
    VPToolPaintSelectMarquee marquee;
    marquee.selectionSettings().antiAliased = false;
    sSelectCanvasUV = vec2(0.3f, 0.1f);
    ASSERT_TRUE(marquee.canvasMouseDown(params));
    sSelectCanvasUV = vec2(0.2f, 0.2f);
    marquee.canvasMouseDrag(params);
    sSelectCanvasUV = vec2(0.1f, 0.3f);
    marquee.canvasMouseUp(params);
    EXPECT_FALSE(marquee.dragging);
    const std::vector<bool> selected = selectedTexels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 3 && x <= 9 && y >= 3 && y <= 9;
            ASSERT_EQ(selected[y * 32 + x], inside) << x << ", " << y;
        }
    EXPECT_TRUE(meshProject().hasPixelSelection());
    History::getAndClearHint();
    ASSERT_TRUE(marquee.canvasMouseDown(params));
    marquee.canvasMouseUp(params);
    EXPECT_FALSE(meshProject().hasPixelSelection()) << "a click deselects";
    EXPECT_EQ(History::getAndClearHint(), "Deselect");
    VPToolPaintBase::CanvasDescribeHook = nullptr;
}

TEST_F(MarqueeGpuTest, TheEllipseKeepsTheInscribedShapeAndAntiAliasingDoublesTheBuffer)
{
    VPToolPaintSelectEllipse ellipse;
    ellipse.selectionSettings().antiAliased = true;
    ellipse.pressAt(0, 0);
    const VPToolPaintSelectMarquee::MarqueeView view = canvasView(0.0f, 0.0f, 0.5f, 0.5f);
    ellipse.drawToBuffer(meshProject().getPaintingTiles().front(), view);
    ASSERT_TRUE(ellipse.incomingSelection);
    EXPECT_EQ(ellipse.incomingSelection->getTexture().getDesc().width, 64);
    ellipse.commit(view);
    const std::vector<bool> selected = selectedTexels();
    EXPECT_TRUE(selected[8 * 32 + 8]) << "the centre";
    EXPECT_TRUE(selected[8 * 32 + 1]) << "the middle of an edge";
    EXPECT_FALSE(selected[1 * 32 + 1]) << "a corner of the rectangle";
    EXPECT_FALSE(selected[14 * 32 + 14]);
    EXPECT_FALSE(selected[8 * 32 + 20]) << "beyond the rectangle";
}

TEST_F(MarqueeGpuTest, ThreeDDragsSelectWhatTheCameraSeesInside)
{
    // Clip space = world space: the +z face (x 0..1, y 0..1, u = x / 2, v = y / 2)
    // fills the viewport's upper right quarter; the other face lies right of it.
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    view.cameraZ = vec4(0, 0, 1, 0);
    VPToolPaintSelectMarquee marquee;
    marquee.selectionSettings().antiAliased = false;
    marquee.pressAt(75.0f, 75.0f);
    marquee.dragTo(50.0f, 50.0f);
    marquee.commit(view);
    const std::vector<bool> selected = selectedTexels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // World x and y up to 0.5: u and v up to 0.25, texels 0 .. 7.
            const bool inside = x <= 7 && y <= 7;
            ASSERT_EQ(selected[y * 32 + x], inside) << x << ", " << y;
        }
}

TEST_F(MarqueeGpuTest, AClickWithoutADragDeselectsWhateverKeysAreHeld)
{
    meshProject().setPixelSelection(UDIMTile{0, 0}, mask(32, [](int, int) { return uint8_t(255); }));
    struct ShiftMarquee : VPToolPaintSelectMarquee {
        void holdShift() { mShiftDown = true; }
    } marquee;
    marquee.holdShift();
    marquee.pressAt(10.0f, 10.0f);
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    marquee.commit(view);
    EXPECT_FALSE(meshProject().hasPixelSelection());
    EXPECT_EQ(History::getAndClearHint(), "Deselect");
}

// An outline that covers a fixed part of the viewport and counts what it was told.
struct PolyTestShape : VPToolPaintSelectPoly::ShapeInput {
    bool mouseDown(float, float) override { return ++presses, true; }
    void mouseUp(float, float) override {}
    void mouseDrag(float, float) override {}
    void mouseMove(float, float) override {}
    bool key(const Input&) override { return false; }
    void clear() override { ++clears; }
    std::vector<uint8_t> mask(int width, int height) const override
    {
        std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[size_t(y) * size_t(width) + size_t(x)] = inside(x, y) ? 255 : 0;
        return out;
    }
    std::function<bool(int, int)> inside;
    int presses = 0, clears = 0;
};

std::vector<bool> MarqueeGpuTest::polygonSelects(const VPToolPaintSelectMarquee::MarqueeView& view,
                                                const std::function<bool(int, int)>& inside)
{
    VPToolPaintSelect::clearSelection();
    VPToolPaintSelectPoly poly;
    poly.selectionSettings().antiAliased = false;
    PolyTestShape shape;
    shape.inside = inside;
    poly.finalizeShape(shape, view);
    return selectedTexels();
}

TEST_F(MarqueeGpuTest, PolygonOutlinesSelectWhatTheCameraSeesInside)
{
    // Clip space = world space, as for the marquee: the +z face fills the viewport's
    // upper right quarter (x, y 50..100 pixels from the lower left).
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    view.cameraZ = vec4(0, 0, 1, 0);
    struct Case {
        const char* name;
        std::function<bool(int, int)> inside;  // viewport pixels from the lower left
        std::function<bool(int, int)> selected;  // texels
    };
    const Case cases[] = {
        {"upper right of the face", [](int x, int y) { return x >= 75 && y >= 75; },
         [](int x, int y) { return x >= 8 && x <= 15 && y >= 8 && y <= 15; }},
        {"bottom rows of the face", [](int, int y) { return y < 62; },
         [](int x, int y) { return x <= 15 && y <= 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> selected = polygonSelects(view, c.inside);
        // The rows of the two faces; below them the chain's bleed grows the edge.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(selected[y * 32 + x], c.selected(x, y)) << x << ", " << y;
    }
}

// A face hidden right behind another: clip space = world space and the view looks down
// -z, so the front face (u 0..0.5, z 0) and the back one (u 0.5..1, z -0.5) both fill
// the viewport's upper right quarter. With viewport shadowing a marquee or an outline
// over it selects the front face only; without, both.
TEST_F(MarqueeGpuTest, ViewportShadowingLeavesOutWhatIsHiddenBehindTheFront)
{
    makeScene({{{0.0f, 0.0f}, {0.5f, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
               {{0.5f, 0.0f}, {1.0f, 0.5f}, {0, 0, -0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
              0);
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    view.cameraZ = vec4(0, 0, 1, 0);
    for (const bool polygon : {false, true})
        for (const bool shadowing : {true, false}) {
            SCOPED_TRACE(std::string(polygon ? "polygon" : "marquee") + (shadowing ? ", shadowing" : ", none"));
            VPToolPaintSelect::clearSelection();
            if (polygon) {
                VPToolPaintSelectPoly poly;
                poly.threeDSettings().viewportShadowing = shadowing;
                poly.selectionSettings().antiAliased = false;
                PolyTestShape shape;
                shape.inside = [](int x, int y) { return x >= 50 && y >= 50; };
                poly.finalizeShape(shape, view);
                EXPECT_EQ(poly.shadowDepth(), nullptr) << "the pass serves one commit";
            } else {
                VPToolPaintSelectMarquee marquee;
                marquee.threeDSettings().viewportShadowing = shadowing;
                marquee.selectionSettings().antiAliased = false;
                marquee.pressAt(50.0f, 50.0f);
                marquee.dragTo(100.0f, 100.0f);
                marquee.commit(view);
            }
            const std::vector<bool> selected = selectedTexels();
            for (int y = 2; y < 14; ++y) {
                for (int x = 2; x < 14; ++x)
                    ASSERT_TRUE(selected[y * 32 + x]) << "front " << x << ", " << y;
                for (int x = 18; x < 30; ++x)
                    ASSERT_EQ(selected[y * 32 + x], !shadowing) << "back " << x << ", " << y;
            }
        }
}

// On the 2D canvas an outline selects the texels whose texture coordinate it holds where
// the canvas shows it: the canvas of 100 x 100 points showing the whole tile, or a
// zoomed part of it (u 0.25..0.75, v 0..0.5), with the outline over its right half and
// lower quarter. Both faces count, whichever way they face.
TEST_F(MarqueeGpuTest, OnTheCanvasAPolygonSelectsTheUVsItHolds)
{
    struct Case {
        const char* name;
        vec4 low, high;            // UVs at the canvas's lower-left and upper-right corners
        std::function<bool(int, int)> inside;  // canvas points from the lower left
        std::function<bool(int, int)> selected;  // texels
    };
    const Case cases[] = {
        {"the whole tile", vec4(0, 0, 0, 0), vec4(1, 1, 0, 0), [](int x, int y) { return x >= 50 && y < 25; },
         [](int x, int y) { return x >= 16 && y < 8; }},
        {"zoomed in", vec4(0.25f, 0, 0, 0), vec4(0.75f, 0.5f, 0, 0), [](int x, int y) { return x >= 50 && y < 50; },
         [](int x, int y) { return x >= 16 && x < 24 && y < 8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPToolPaintSelectMarquee::MarqueeView view;
        view.canvas = true;
        view.width = view.height = 100.0f;
        view.startUV = c.low;
        view.endUV = c.high;
        const std::vector<bool> selected = polygonSelects(view, c.inside);
        // Texels whose centre lies a texel inside or outside the outline's edge.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool near = c.selected(x - 1, y) != c.selected(x + 1, y) ||
                                  c.selected(x, y - 1) != c.selected(x, y + 1);
                if (!near)
                    ASSERT_EQ(selected[y * 32 + x], c.selected(x, y)) << x << ", " << y;
            }
    }
}

TEST_F(MarqueeGpuTest, PolygonFeatherSoftensTheOutlineInViewportPixels)
{
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    view.cameraZ = vec4(0, 0, 1, 0);
    VPToolPaintSelectPoly poly;
    poly.selectionSettings().antiAliased = false;
    poly.selectionSettings().feather = 6;
    PolyTestShape shape;
    shape.inside = [](int x, int) { return x >= 75; };
    poly.finalizeShape(shape, view);
    const std::vector<uint8_t> texels = read(meshProject().getPixelSelection(UDIMTile{0, 0}));
    ASSERT_EQ(texels.size(), 32u * 32u);
    // Pixel 75 is the start of texel 8 (3.125 pixels a texel); the feather spreads 6
    // pixels to each side of the outline and of the viewport's edge at pixel 100.
    EXPECT_EQ(texels[4 * 32 + 5], 0);
    EXPECT_EQ(texels[4 * 32 + 12], 255);
    const uint8_t edge = texels[4 * 32 + 8];
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 215);
}

TEST_F(MarqueeGpuTest, PolygonShapesLiveInOneViewportAndEndWithTheTool)
{
    static PolyTestShape* made = nullptr;
    VPToolPaintSelectPoly::ShapeHook = [](bool) -> std::unique_ptr<VPToolPaintSelectPoly::ShapeInput> {
        auto shape = std::make_unique<PolyTestShape>();
        shape->inside = [](int x, int y) { return x >= 75 && y >= 75; };
        made = shape.get();
        return shape;
    };
    VPToolPaintSelectLasso lasso;
    lasso.selectionSettings().antiAliased = false;
    int first = 1, second = 2;
    VPToolPaintSelectMarquee::MarqueeView view;
    view.width = view.height = 100.0f;
    ASSERT_TRUE(lasso.press(&first, 10, 10, &view));
    ASSERT_EQ(lasso.shape(), made);
    const int clearsAfterFirst = made->clears;
    ASSERT_TRUE(lasso.press(&first, 20, 10, &view));
    EXPECT_EQ(made->clears, clearsAfterFirst) << "the same viewport keeps the outline";
    ASSERT_TRUE(lasso.press(&second, 20, 10, &view));
    EXPECT_EQ(made->clears, clearsAfterFirst + 1) << "another viewport starts over";
    EXPECT_EQ(made->presses, 3);

    // Closing the outline selects through the view of its press, then forgets it.
    made->onComplete();
    EXPECT_TRUE(selectedTexels()[12 * 32 + 12]);
    EXPECT_EQ(made->clears, clearsAfterFirst + 2);
    lasso.onDeactivate();
    EXPECT_EQ(made->clears, clearsAfterFirst + 3);
    EXPECT_EQ(lasso.shapeViewport, nullptr);
    VPToolPaintSelectPoly::ShapeHook = nullptr;
}

// What the flood fill handed to the paint layer, per tile (an empty vector: a restore).
std::map<UDIMTile, std::vector<uint8_t>>& fillTestMasks()
{
    static std::map<UDIMTile, std::vector<uint8_t>> masks;
    return masks;
}

void fillTestApplyMask(LayerProject&, const UDIMTile& tile, const SmartReference<TextureResource>& mask, bool)
{
    std::vector<uint8_t> texels;
    if (mask) {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(mask.get(), false);
        const rux::TextureDesc& d = mask->getTexture().getDesc();
        if (image && image->getData())
            texels.assign(image->getData(), image->getData() + size_t(d.width) * d.height);
    }
    fillTestMasks()[tile] = texels;
}

class FloodFillGpuTest : public WandGpuTest {
protected:
    void SetUp() override
    {
        WandGpuTest::SetUp();
        VPTool::Prefs.erase(VPToolPaintFloodFill::kType);
        VPToolPaintFloodFill::ApplyMaskHook = &fillTestApplyMask;
        fillTestMasks().clear();
    }
    void TearDown() override
    {
        VPToolPaintFloodFill::ApplyMaskHook = nullptr;
        fillTestMasks().clear();
        WandGpuTest::TearDown();
    }
    std::vector<uint8_t> filled() { return fillTestMasks()[UDIMTile{0, 0}]; }
    static std::vector<uint16_t> read16(TextureResource* texture)
    {
        SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
        if (!image || !image->getData())
            return {};
        const rux::TextureDesc& d = texture->getTexture().getDesc();
        std::vector<uint16_t> out(size_t(d.width) * d.height);
        std::memcpy(out.data(), image->getData(), out.size() * 2);
        return out;
    }
};

TEST_F(FloodFillGpuTest, ComparisonImageFollowsItsFormula)
{
    // The clicked colour gives 65535; another R8 value gives 1 - |difference|; outside
    // the painted selection the image holds 0.
    useSource([](int x, int) { return uint8_t(x < 8 ? 100 : 151); });
    VPToolPaintFloodFill fill;
    fill.contact = clickAt(0.1f, 0.1f);
    SmartReference<TextureResource> source(wandTestSource()->at(UDIMTile{0, 0}));
    struct Case {
        const char* name;
        bool selectLeftRows;
        int x, y;
        uint16_t expected;
    };
    const uint16_t other = uint16_t(std::lround((1.0 - 51.0 / 255.0) * 65535.0));
    const Case cases[] = {
        {"clicked colour", false, 3, 3, 65535},
        {"another colour", false, 12, 3, other},
        {"selected", true, 3, 3, 65535},
        {"outside the selection", true, 3, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meshProject().setPixelSelection(
            UDIMTile{0, 0}, c.selectLeftRows ? mask(32, [](int, int y) { return uint8_t(y < 8 ? 255 : 0); })
                                             : SmartReference<TextureResource>());
        SmartReference<TextureResource> compared =
            fill.getPreProcessedTexture(source.get(), source.get(), UDIMTile{0, 0});
        ASSERT_TRUE(compared);
        EXPECT_EQ(compared->getTile(), 1001u);
        const std::vector<uint16_t> texels = read16(compared.get());
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_NEAR(texels[size_t(c.y) * 32 + size_t(c.x)], c.expected, 1) << c.x << ", " << c.y;
    }
}

TEST_F(FloodFillGpuTest, FillsTheConnectedTexelsWithinTheTolerance)
{
    // Left face 100 with a 200 block inside it and a band of 104 (1.6 % away) at its
    // bottom; right face 100 too, facing away from the click.
    useSource([](int x, int y) {
        if (x >= 3 && x < 9 && y >= 3 && y < 9)
            return uint8_t(200);
        if (x < 16 && y >= 12 && y < 16)
            return uint8_t(104);
        return uint8_t(100);
    });
    struct Case {
        float tolerance;
        float culling;
        bool bandJoins, otherFaceJoins;
    };
    const Case cases[] = {
        {0.0f, 180.0f, false, true},
        {0.01f, 180.0f, false, true},
        {0.03f, 180.0f, true, true},
        {0.03f, 90.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tolerance << " " << c.culling);
        fillTestMasks().clear();
        VPToolPaintFloodFill fill;
        fill.getFloodFillSettings().tolerance = c.tolerance;
        fill.getFloodFillSettings().backfaceCulling = c.culling;
        fill.getFloodFillSettings().antiAliased = false;
        fill.getFloodFillSettings().applyTo = VPToolPaintFloodFill::UVIsland;
        SurfaceContact hit = clickAt(0.4f, 0.3f);
        hit.normal = vec4(0, 0, 1, 0);
        ASSERT_TRUE(fill.press(&hit, 1, 0, false));
        const std::vector<uint8_t> texels = filled();
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_EQ(texels[10 * 32 + 12], 255) << "at the click";
        EXPECT_EQ(texels[1 * 32 + 1], 255) << "around the block";
        EXPECT_EQ(texels[5 * 32 + 5], 0) << "the block";
        EXPECT_EQ(texels[14 * 32 + 4] != 0, c.bandJoins);
        EXPECT_EQ(texels[4 * 32 + 24] != 0, c.otherFaceJoins);
        EXPECT_EQ(texels[28 * 32 + 4], 0) << "beside the meshes";
        EXPECT_EQ(fill.filledTiles.size(), 1u);
        fill.finalizeFloodFill();
        EXPECT_EQ(History::getAndClearHint(), "Flood Fill");
    }
}

// The fake canvas: its event's button and the UV under the pointer, points 100 per UV.
struct FillCanvasEvent {
    uint32_t button = 1;
    vec2 uv{0.5f, 0.5f};
};
FillCanvasEvent sFillCanvasEvent;

bool fillTestCanvas(const CanvasInputParams&, VPToolPaintBase::EventInfo& e, vec2& uv)
{
    e.viewport = &sFillCanvasEvent;
    e.button = sFillCanvasEvent.button;
    e.x = sFillCanvasEvent.uv.x * 100.0f;
    e.y = sFillCanvasEvent.uv.y * 100.0f;
    e.width = e.height = 100.0f;
    uv = sFillCanvasEvent.uv;
    return true;
}

// A click on the canvas fills from the triangle under its UV, as a click on the mesh
// there does; a click beside every triangle and another button fill nothing; the
// release is the fill's one undo step.
TEST_F(FloodFillGpuTest, ACanvasClickFillsFromTheTriangleUnderItsUV)
{
    useSource([](int x, int) { return uint8_t(x < 6 ? 100 : 110); });
    VPToolPaintBase::CanvasDescribeHook = &fillTestCanvas;
    const CanvasInputParams& params = noCanvasParams();
    struct Case {
        const char* what;
        uint32_t button;
        vec2 uv;
        bool fills;
    };
    const Case cases[] = {
        {"a left click on the left face", 1, {0.05f, 0.1f}, true},
        {"the right button", 3, {0.05f, 0.1f}, false},
        {"beside the meshes", 1, {0.1f, 0.95f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillTestMasks().clear();
        VPToolPaintFloodFill fill;
        fill.getFloodFillSettings().tolerance = 0.0f;
        fill.getFloodFillSettings().antiAliased = false;
        fill.getFloodFillSettings().applyTo = VPToolPaintFloodFill::UVIsland;
        sFillCanvasEvent = FillCanvasEvent{c.button, c.uv};
        EXPECT_EQ(fill.canvasMouseDown(params), c.fills);
        fill.canvasMouseUp(params);
        const std::vector<uint8_t> texels = filled();
        EXPECT_EQ(!texels.empty(), c.fills);
        if (c.fills) {
            ASSERT_EQ(texels.size(), 32u * 32u);
            EXPECT_EQ(texels[4 * 32 + 2], 255) << "the clicked colour";
            EXPECT_EQ(texels[4 * 32 + 10], 0) << "another colour";
        }
        EXPECT_EQ(History::getAndClearHint(), c.fills ? "Flood Fill" : "");
    }
    VPToolPaintBase::CanvasDescribeHook = nullptr;
}

TEST_F(FloodFillGpuTest, ADragRefillsFromTheSameClick)
{
    useSource([](int x, int) { return uint8_t(x < 6 ? 100 : 110); });
    VPToolPaintFloodFill fill;
    fill.getFloodFillSettings().tolerance = 0.0f;
    fill.getFloodFillSettings().antiAliased = false;
    fill.getFloodFillSettings().applyTo = VPToolPaintFloodFill::UVIsland;
    const SurfaceContact hit = clickAt(0.05f, 0.1f);
    ASSERT_TRUE(fill.press(&hit, 1, 0, false));
    EXPECT_EQ(filled()[4 * 32 + 10], 0);
    // 240 pixels right sweep a tenth of the range: 110 is 3.9 % away.
    fill.dragBy(240.0f, 0.0f, 0);
    EXPECT_NEAR(fill.getFloodFillSettings().tolerance, 0.1f, 1e-5f);
    EXPECT_EQ(filled()[4 * 32 + 10], 255);
    EXPECT_EQ(filled()[4 * 32 + 2], 255);
}

// The stencil holds the fill back where it is dark in the view of the click: a view
// whose clip square is the +z face (world x 0..1) and a stencil light in its left half
// keep the fill on u below 0.25 (texels 0..7) and take it off texels 8..15 of the face,
// anti-aliased or not. Off, or for a click on the canvas (no view: the stencil is left
// out, as for strokes there), the whole face fills.
TEST_F(FloodFillGpuTest, TheStencilHoldsTheFillBackWhereItIsDarkInTheClicksView)
{
    useSource([](int, int) { return uint8_t(100); });
    matrix view;
    view.m[0] = view.m[5] = 2.0f;
    view.m[12] = view.m[13] = -1.0f;
    const struct {
        const char* what;
        bool enabled;
        bool antiAliased;
        bool canvas;
        bool rightHalfFilled;
    } cases[] = {
        {"no stencil", false, false, false, true},
        {"the stencil", true, false, false, false},
        {"the stencil, anti-aliased", true, true, false, false},
        {"on the canvas", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillTestMasks().clear();
        VPToolPaintFloodFill fill;
        fill.getFloodFillSettings().tolerance = 0.0f;
        fill.getFloodFillSettings().antiAliased = c.antiAliased;
        fill.getFloodFillSettings().applyTo = VPToolPaintFloodFill::UVIsland;
        fill.stencil.enabled = c.enabled;
        fill.stencil.repeat = false;
        fill.stencil.texture = test::makeStencilImage(32, [](uint32_t x, uint32_t) { return x < 16; });
        const SurfaceContact hit = clickAt(0.1f, 0.1f);
        ASSERT_TRUE(fill.press(&hit, 1, 0, c.canvas, &view));
        const std::vector<uint8_t> texels = filled();
        ASSERT_EQ(texels.size(), 32u * 32u);
        EXPECT_EQ(texels[8 * 32 + 3], 255) << "under the light half";
        EXPECT_EQ(texels[8 * 32 + 12], c.rightHalfFilled ? 255 : 0) << "under the dark half";
        EXPECT_EQ(texels[28 * 32 + 4], 0) << "beside the meshes";
        fill.finalizeFloodFill();
    }
}

// Two quads side by side in space, apart in UV: one mesh chunk, two UV islands. The
// second quad is a sub-mesh of its own.
const std::vector<testing::GBufferTestFace> kFaceSeamFaces = {
    {{0.0f, 0.0f}, {0.5f, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.5f, 0.5f}, {1.0f, 1.0f}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
};

class FaceSelectGpuTest : public SelectionMeshGpuTest {
protected:
    void SetUp() override
    {
        SelectionMeshGpuTest::SetUp();
        for (uint32_t code : {VPToolPaintSelectFace::kType, VPToolPaintSelectUVIsland::kType,
                              VPToolPaintSelectChunk::kType})
            VPTool::Prefs.erase(code);
        makeScene(kFaceSeamFaces, 1);
        VPToolPaintSelectFace::clock = [] { return gFaceTestNow; };
    }
    void TearDown() override
    {
        VPToolPaintSelectFace::clock = sSavedClock;
        SelectionMeshGpuTest::TearDown();
    }
    SurfaceContact hitOn(uint32_t triangle) const
    {
        SurfaceContact hit;
        hit.subMesh = triangle < 2 ? scene->sub.get() : scene->second.get();
        hit.triIndex = triangle;
        return hit;
    }
    // Whether the stored selection holds the first quad's texels and the second's.
    std::pair<bool, bool> quadsSelected()
    {
        const std::vector<uint8_t> texels = read(scene->project.getPixelSelection(UDIMTile{0, 0}));
        if (texels.size() != 32u * 32u)
            return {false, false};
        return {texels[4 * 32 + 4] == 255 && texels[12 * 32 + 12] == 255,
                texels[20 * 32 + 20] == 255 && texels[28 * 32 + 28] == 255};
    }
    static inline double gFaceTestNow = 100.0;
    static inline double (*sSavedClock)() = VPToolPaintSelectFace::clock;
};

TEST_F(FaceSelectGpuTest, EachToolPicksItsPieceOnRelease)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<VPToolPaintSelectFace>()> make;
        bool first, second;
    };
    const Case cases[] = {
        {"UV island", [] { return std::make_unique<VPToolPaintSelectUVIsland>(); }, true, false},
        {"mesh chunk", [] { return std::make_unique<VPToolPaintSelectChunk>(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPToolPaintSelect::clearSelection();
        std::unique_ptr<VPToolPaintSelectFace> tool = c.make();
        tool->selectionSettings().antiAliased = false;
        gFaceTestNow += 10.0;
        const SurfaceContact hit = hitOn(0);
        ASSERT_TRUE(tool->press(&hit));
        tool->finalizeSelection();
        EXPECT_TRUE(tool->pendingTriangles.empty());
        const auto [first, second] = quadsSelected();
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(read(scene->project.getPixelSelection(UDIMTile{0, 0}))[4 * 32 + 28], 0) << "beside the meshes";
    }
}

TEST_F(FaceSelectGpuTest, FacePolygonsAddUpAndATripleClickTakesTheMesh)
{
    VPToolPaintSelectFace face;
    face.selectionSettings().antiAliased = false;
    // Without polygon groups a polygon is its triangle; with them the whole quad.
    const SurfaceContact hit = hitOn(0);
    ASSERT_TRUE(face.press(&hit));
    EXPECT_EQ(face.pendingTriangles[scene->sub.get()], (std::set<uint32_t>{0}));
    scene->object->getMesh()->polyGroups = {{0, 2}, {6, 2}};
    gFaceTestNow += 10.0;
    ASSERT_TRUE(face.press(&hit));
    face.dragAcross(scene->second.get(), 3);
    EXPECT_EQ(face.pendingTriangles[scene->sub.get()], (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(face.pendingTriangles[scene->second.get()], (std::set<uint32_t>{2, 3}));
    face.finalizeSelection();
    EXPECT_EQ(quadsSelected(), std::make_pair(true, true));

    // A double click takes the area of the setting (the UV island); a third click
    // within the time takes the whole mesh object, over both sub-meshes.
    VPToolPaintSelect::clearSelection();
    face.faceSettings().doubleClickArea = VPToolPaintSelectFace::UVIslandArea;
    gFaceTestNow += 10.0;
    ASSERT_TRUE(face.press(&hit));
    gFaceTestNow += 0.1;
    ASSERT_TRUE(face.press(&hit));
    EXPECT_EQ(face.pendingTriangles.count(scene->second.get()), 0u) << "the island stops at the seam";
    EXPECT_EQ(face.pendingTriangles[scene->sub.get()], (std::set<uint32_t>{0, 1}));
    gFaceTestNow += 0.1;
    ASSERT_TRUE(face.press(&hit));
    EXPECT_EQ(face.pendingTriangles[scene->second.get()], (std::set<uint32_t>{2, 3}));
    face.finalizeSelection();
    EXPECT_EQ(quadsSelected(), std::make_pair(true, true));
}

// On the canvas the face tool picks the triangle under the press's UV and those under
// the UVs a drag passes; the release writes them into the selection.
TEST_F(FaceSelectGpuTest, CanvasPressesAndDragsPickTheTrianglesUnderTheirUVs)
{
    VPToolPaintBase::CanvasDescribeHook = &selectTestCanvas;
    const CanvasInputParams& params = noCanvasParams();
    VPToolPaintSelectFace face;
    face.selectionSettings().antiAliased = false;
    scene->object->getMesh()->polyGroups = {{0, 2}, {6, 2}};
    gFaceTestNow += 10.0;
    sSelectCanvasUV = vec2(0.2f, 0.2f);
    ASSERT_TRUE(face.canvasMouseDown(params));
    EXPECT_EQ(face.pendingTriangles[scene->sub.get()], (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(face.pendingTriangles.count(scene->second.get()), 0u);
    face.canvasMouseUp(params);
    EXPECT_EQ(quadsSelected(), std::make_pair(true, false));

    VPToolPaintSelect::clearSelection();
    gFaceTestNow += 10.0;
    ASSERT_TRUE(face.canvasMouseDown(params));
    sSelectCanvasUV = vec2(0.8f, 0.8f);
    face.canvasMouseDrag(params);
    face.canvasMouseUp(params);
    EXPECT_EQ(quadsSelected(), std::make_pair(true, true)) << "the drag reached the second quad";
    VPToolPaintBase::CanvasDescribeHook = nullptr;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

VPToolPaintSelectFace::OverlayFigures gFaceOverlaySeen;
int gFaceOverlayDraws = 0;

// What the face tools show in the view: the outline of what a click takes and the
// press's picks, translucent. A group of three or more triangles (two quads side by side
// across a UV seam) goes to the device as its triangles, outlined through a mask, not as
// lines; one hovered triangle outlines the polygon a click adds. Nothing to show draws
// nothing.
TEST_F(FaceSelectGpuTest, TheOverlayOutlinesWhatAClickTakesAndFillsThePicks)
{
    VPToolPaintSelectChunk chunk;
    MeshSceneObject* mesh = scene->sub->getParentMesh();
    ASSERT_NE(mesh, nullptr);
    VPToolPaintSelectFace::OverlayHook = [](const VPDrawParams&, const VPToolPaintSelectFace::OverlayFigures& f) {
        gFaceOverlaySeen = f;
        ++gFaceOverlayDraws;
    };
    gFaceOverlayDraws = 0;
    VPDrawParams params;
    chunk.drawOverlay(params);
    EXPECT_EQ(gFaceOverlayDraws, 0) << "nothing hovered or picked";

    chunk.hoverMesh = mesh;
    chunk.hoverTriangles = {0, 1, 2, 3};
    const VPToolPaintSelectFace::OverlayFigures hovered = chunk.overlayFigures(false);
    EXPECT_TRUE(hovered.outline.empty()) << "a group is outlined on the device";
    ASSERT_EQ(hovered.group.size(), 12u) << "the four triangles' corners";
    float area = 0.0f;
    for (size_t i = 0; i + 2 < hovered.group.size(); i += 3) {
        const vec4 a = hovered.group[i], b = hovered.group[i + 1], c = hovered.group[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    EXPECT_NEAR(area, 2.0f, 1e-4f) << "the 2 x 1 rectangle";
    chunk.drawOverlay(params);
    EXPECT_EQ(gFaceOverlayDraws, 0) << "no lines and no picks to draw";
    EXPECT_TRUE(gFaceOverlaySeen.pending.empty());

    chunk.hoverTriangles = {0};
    chunk.pendingTriangles[scene->sub.get()] = {0, 1};
    chunk.drawOverlay(params);
    ASSERT_EQ(gFaceOverlayDraws, 1);
    EXPECT_TRUE(gFaceOverlaySeen.group.empty());
    ASSERT_EQ(gFaceOverlaySeen.pending.size(), 6u);
    for (const vec4& p : gFaceOverlaySeen.pending)
        EXPECT_TRUE(p.x >= -1e-5f && p.x <= 1.0f + 1e-5f) << "the first quad's corners";
    const Mesh::PolyGroup group = MeshEditor::findPolygonGrouping(mesh->getMesh().get(), 0);
    EXPECT_EQ(gFaceOverlaySeen.outline.size(), group.triangleCount == 2 ? 8u : 6u)
        << "one hovered triangle outlines the polygon a click adds";
    // Two hovered triangles outline the first one's polygon alone.
    chunk.hoverTriangles = {0, 2};
    chunk.pendingTriangles.clear();
    chunk.drawOverlay(params);
    ASSERT_EQ(gFaceOverlayDraws, 2);
    for (const vec4& p : gFaceOverlaySeen.outline)
        EXPECT_TRUE(p.x >= -1e-5f && p.x <= 1.0f + 1e-5f) << "the first quad's edges";
    VPToolPaintSelectFace::OverlayHook = nullptr;

    // On the canvas the figures lie in UV: the group's triangles inside the UV square,
    // the two quads apart there (u 0..0.5 and 0.5..1, v 0..0.5 and 0.5..1).
    chunk.hoverTriangles = {0, 1, 2, 3};
    chunk.pendingTriangles[scene->sub.get()] = {0, 1};
    const VPToolPaintSelectFace::OverlayFigures uv = chunk.overlayFigures(true);
    EXPECT_TRUE(uv.outline.empty());
    ASSERT_EQ(uv.group.size(), 12u);
    for (const vec4& p : uv.group)
        EXPECT_TRUE(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.z == 0.0f);
    ASSERT_EQ(uv.pending.size(), 6u);
    for (const vec4& p : uv.pending)
        EXPECT_TRUE(p.x <= 0.5f && p.y <= 0.5f) << "the first quad's UVs";
}

}  // namespace
}  // namespace qorv
