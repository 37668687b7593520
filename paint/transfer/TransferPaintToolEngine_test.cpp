/*
 * Drives the transfer tools the way the paint engine does, through LayerPainter and the
 * TransferPaintTool base, and checks the answers mostly against tables of cases. The state
 * involved outlives a single test: the tool hook, the one CloneStampTool instance and the painter
 * from LayerPainter::engine(). The fixture therefore saves or resets it around each test, and a
 * test may replace the hook in between. Tests of selection and start-up use a painter of their
 * own, while those that end or force a stroke go through a shared one. Small recording doubles
 * take the place of the model reader, the effect and the tool, so that calls can be counted and
 * their arguments compared.
 */
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/ShaderResource.h"
#include "scene/Editor.h"
#include "scene/TransformSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The engine's transfer tool hook as the program sets it, put back as it was.
class TransferPaintToolEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is read before registerEngineTools runs, so that mKept holds what was there
        // before the test and not what the registration put in.
        mKept = LayerPainter::TransferToolHook;
        TransferPaintTool::registerEngineTools();
        // Assigning a fresh value resets the clone's state but leaves the object at its address,
        // so pointers to instance() held elsewhere stay valid.
        CloneStampTool::instance() = CloneStampTool();
    }
    void TearDown() override
    {
        // The shared engine outlives the test, so a tool chosen on it would still be active in the
        // next one unless it is cleared here.
        LayerPainter::engine().clearTransferPaintTool();
        CloneStampTool::instance() = CloneStampTool();
        LayerPainter::TransferToolHook = mKept;
    }
    decltype(LayerPainter::TransferToolHook) mKept = nullptr;
};

TEST_F(TransferPaintToolEngine, TheActiveToolIsTheOneOfTheTypeCode)
{
    // A local painter starts without a tool, which the shared engine could not promise if other
    // code had used it before.
    LayerPainter painter;
    EXPECT_EQ(painter.getTransferPaintTool(), nullptr) << "no tool before a type is set";
    EXPECT_EQ(LayerPainter::getCloneStampTool(), &CloneStampTool::instance());
    const struct {
        uint32_t code;
        TransferPaintTool* active;
    } cases[] = {
        {LayerPainter::kCloneStampType, &CloneStampTool::instance()},
        {LayerPainter::kSmudgeType, LayerPainter::getSmudgeTool()},
        {0x5041494Eu, nullptr},  // 'PAIN': not a transfer tool
        {0, nullptr},
    };
    // Each round selects the clone first and then the code under test. A null result for an
    // unknown code therefore shows that the former tool was dropped, not just that none had ever
    // been set.
    for (const auto& c : cases) {
        painter.setTransferPaintTool(LayerPainter::kCloneStampType);
        painter.setTransferPaintTool(c.code);
        EXPECT_EQ(painter.getTransferPaintTool(), c.active) << std::hex << c.code;
    }
    painter.setTransferPaintTool(LayerPainter::kCloneStampType);
    painter.clearTransferPaintTool();
    EXPECT_EQ(painter.getTransferPaintTool(), nullptr);

    // The tool was cleared just above, so a null result here means that the selection found
    // nothing without a hook. TearDown puts the hook back, so the test doesn't have to.
    LayerPainter::TransferToolHook = nullptr;
    painter.setTransferPaintTool(LayerPainter::kCloneStampType);
    EXPECT_EQ(painter.getTransferPaintTool(), nullptr) << "without the transfer library's hook there is no tool";
}

// The square the model reader is asked for, into which scene, and how often.
struct SquareReads {
    // The reader is installed as a plain function with no object behind it, so what it records has
    // to be static. The values also carry over from one painter to the next until a test resets
    // them.
    static inline int count = 0;
    static inline std::string path;
    static inline Scene* scene = nullptr;
    // The returned group is built in the scene that was passed in, which lets the test compare the
    // scene of squareMesh() with squareScene().
    static SmartReference<SceneObject> read(Scene& into, const char* file, const char*, std::string*)
    {
        ++count;
        path = file;
        scene = &into;
        return SmartReference<SceneObject>(new GroupSceneObject(&into));
    }
};

TEST_F(TransferPaintToolEngine, StartUpTakesBothToolsAndTheSquareOnce)
{
    // TearDown restores only the tool hook, so this test keeps the model reader itself and puts it
    // back at the end.
    const auto keptReader = Editor::ReadModelHook;
    Editor::ReadModelHook = &SquareReads::read;
    SquareReads::count = 0;
    {
        LayerPainter painter;
        EXPECT_FALSE(painter.inited());
        EXPECT_EQ(painter.cloneStampTool(), nullptr);
        painter.init();
        EXPECT_TRUE(painter.inited());
        EXPECT_EQ(painter.cloneStampTool(), &CloneStampTool::instance());
        EXPECT_EQ(painter.smudgeTool(), LayerPainter::getSmudgeTool());
        EXPECT_NE(painter.smudgeTool(), nullptr);
        EXPECT_EQ(SquareReads::path, "data/mesh/square8x.obj");
        // These two are assertions that stop the test, because the pointers are compared and
        // followed in the lines after them.
        ASSERT_NE(painter.squareScene(), nullptr);
        EXPECT_EQ(SquareReads::scene, painter.squareScene()) << "the square is read into the engine's own scene";
        ASSERT_NE(painter.squareMesh(), nullptr);
        EXPECT_EQ(painter.squareMesh()->scene, painter.squareScene());
        painter.init();
        EXPECT_EQ(SquareReads::count, 1) << "a second start-up does nothing";
    }
    {
        // The first target starts an engine nobody started.
        LayerPainter painter;
        // The cast gives the null pointer the type LayerEffect*, which settles the overload. Even
        // a null target is enough to start the engine.
        painter.setTarget(static_cast<LayerEffect*>(nullptr));
        EXPECT_TRUE(painter.inited());
        // The counter isn't reset between the two blocks: one read by the first painter and one by
        // this one make 2, so each painter reads its own square.
        EXPECT_EQ(SquareReads::count, 2);
    }
    Editor::ReadModelHook = keptReader;
}

TEST_F(TransferPaintToolEngine, TheEnginesToolAnswersAsTheCloneThroughTheBase)
{
    LayerPainter painter;
    painter.setTransferPaintTool(LayerPainter::kCloneStampType);
    // The base class by itself is the baseline: zero modes, zero type code and empty defines,
    // which the checks below treat as a tool without a destination define.
    TransferPaintTool plain;
    const struct {
        const char* name;
        TransferPaintTool* tool;
        // The spacings are compared exactly, which works because 0.25, 1.0 and 0.0 have exact
        // float representations.
        float spacing;
        uint32_t maskMode, destMaskMode, typeCode;
        std::string src, dest;
    } cases[] = {
        {"the engine's clone", painter.getTransferPaintTool(), 0.25f, 0x2000u, 0x4000u, LayerPainter::kCloneStampType,
         "CLONE_STAMP", "CLONE_STAMP_DEST"},
        {"the engine's smudge", LayerPainter::getSmudgeTool(), 1.0f, 0x8000u, 0x10000u, LayerPainter::kSmudgeType,
         "SMUDGE", "SMUDGE_DEST"},
        {"a plain tool", &plain, 0.0f, 0u, 0u, 0u, "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.tool, nullptr) << c.name;
        EXPECT_EQ(c.tool->getSpacing(), c.spacing) << c.name;
        EXPECT_EQ(c.tool->getShaderMaskMode(), c.maskMode) << c.name;
        EXPECT_EQ(c.tool->getDestShaderMaskMode(), c.destMaskMode) << c.name;
        EXPECT_EQ(c.tool->getSrcGlobalDefine(), c.src) << c.name;
        EXPECT_EQ(c.tool->getDestGlobalDefine(), c.dest) << c.name;
        // init gives the copy pile the tool's destination define (once, however often it
        // runs) and its bit to the sticker copy's base bits.
        c.tool->init();
        c.tool->init();
        const std::vector<ShaderResourceDesc::Define>& copy = c.tool->mCopyShaders.getDefines();
        // Two defines belong to every tool's copy pile and the destination define comes third. The
        // clone thus has 3 after two init calls, where adding it again would make 4, and the plain
        // tool has 2.
        ASSERT_EQ(copy.size(), c.dest.empty() ? 2u : 3u) << c.name;
        if (!c.dest.empty())
            EXPECT_EQ(copy[2].name, c.dest) << c.name;
        // A define's bit follows its position in the pile: the destination define has index 2, so
        // its bit is 1 << 2 = 4. A tool without that define keeps the sticker bit alone.
        EXPECT_EQ(c.tool->mCopyBaseBits, TransferPaintTool::kCopyStickerBit | (c.dest.empty() ? 0u : 1u << 2))
            << c.name;
        BrushEditor* editor = nullptr;
        // The type starts at 1, a value no row expects, so the plain tool's 0 proves that
        // getBrushEditor really writes it.
        uint32_t type = 1;
        c.tool->getBrushEditor(editor, type);
        EXPECT_EQ(type, c.typeCode) << c.name;
        EXPECT_EQ(editor, nullptr) << c.name << ": no editor runs here";
        uint32_t passes = 0;
        c.tool->getRenderPassCount(0x4000u, passes);
        EXPECT_EQ(passes, 1u) << c.name;
    }

    // The clone's spacing step through the base keeps its remainder between calls.
    TransferPaintTool& tool = *painter.getTransferPaintTool();
    tool.startStroke();
    // Both variables are read and rewritten by updateSpacing, and the second call gets whatever
    // the first one left in them.
    float spacing = 1.0f, flow = 0.3f;
    tool.updateSpacing(nullptr, spacing, flow, MetaSplot());
    EXPECT_EQ(flow, 1.0f);
    EXPECT_EQ(CloneStampTool::instance().spacingRemainder(), 1.0f) << "the first dab takes the brush's spacing";
    // Worked through: the first call leaves a remainder of 1.0, the second hands out a spacing of
    // 0.25, and 1.0 - 0.25 = 0.75 stays behind. A remainder lost between the calls would break the
    // last figure.
    tool.updateSpacing(nullptr, spacing, flow, MetaSplot());
    EXPECT_EQ(spacing, 0.25f);
    EXPECT_EQ(CloneStampTool::instance().spacingRemainder(), 0.75f);

    tool.prep3DSceneObject(2.5f);
    EXPECT_EQ(CloneStampTool::instance().sceneScale(), 2.5f);
}

TEST_F(TransferPaintToolEngine, AStrokeEndedThroughTheBaseStopsTheCloneAndForgetsTheStroke)
{
    // The tool's own code reaches the painter through LayerPainter::engine(), so the selection has
    // to be made on that one for the end of the stroke to clear it.
    LayerPainter& engine = LayerPainter::engine();
    engine.setTransferPaintTool(LayerPainter::kCloneStampType);
    CloneStampTool& clone = CloneStampTool::instance();
    // The clone is set running first, since otherwise the later check that it has stopped would
    // pass without finishStroke doing anything.
    clone.startRunning(true);
    TransferPaintTool* tool = engine.getTransferPaintTool();
    ASSERT_EQ(tool, &clone);

    tool->startStroke();
    // updateUVScaleCopyFactor can only raise the factor, so a stroke has to begin at 1.0 or it
    // would inherit the largest scale of an earlier one.
    EXPECT_EQ(tool->mUVScaleCopyFactor, 1.0f);
    EXPECT_EQ(tool->mMaxTileSize, 0u) << "no project: no tile to size the buffers by";
    TransferUVTri tri;
    // All three corners lie at u = 1.5, which by its whole part would be tile (1, 0). The expected
    // (0, 0) shows that the UVs are not consulted when there are no UDIM tiles.
    tri.modelUV[0] = tri.modelUV[1] = tri.modelUV[2] = vec4(1.5f, 0.5f, 0, 1);
    tool->addTri(nullptr, tri);
    EXPECT_EQ(tool->mStrokeTouchedTiles, (std::set<UDIMTile>{UDIMTile{0, 0}}))
        << "without UDIM tiles every triangle lands on the only tile";
    // An entry is put in by hand under an arbitrary sub-mesh id, so that the empty table after
    // finishStroke is a result and not the starting state.
    tool->mMeshUVIslandIds[7] = {0, 1};

    EXPECT_TRUE(tool->finishStroke());
    EXPECT_FALSE(clone.isRunning()) << "the end reaches the clone's own startRunning";
    EXPECT_EQ(engine.getTransferPaintTool(), nullptr) << "the engine forgets its transfer tool";
    EXPECT_TRUE(tool->mStrokeTouchedTiles.empty());
    EXPECT_TRUE(tool->mMeshUVIslandIds.empty());
    EXPECT_EQ(clone.islandPairCount(), 0u);
}

// The engine's paint program for one of the clone's sticker passes: the sticker vertex
// program, the pass's fragment program and defines; a program of neither pass is left as
// it was.
TEST_F(TransferPaintToolEngine, TheClonesStickerPassesGetTheirOwnProgramsAndDefines)
{
    const TransferPaintTool& clone = CloneStampTool::instance();
    const uint32_t up = TransferPaintTool::kPaintUpRotationFlag, borders = TransferPaintTool::kPaintBordersFlag,
                   regenerate = TransferPaintTool::kPaintRegenerateFlag;
    const std::string sticker = "data/shader/paint/transferstickerpaint.vert";
    const std::string source = "data/shader/paint/transferpainttoolsrc.frag";
    const std::string destination = "data/shader/paint/transferpainttooldest.frag";
    struct Case {
        const char* what;
        uint32_t flags;
        std::string vertex, fragment;
        std::vector<std::string> defines;
    };
    // The defines are compared as ordered lists, so their order counts: the pass's own define
    // first, then NEED_UVUP, then SRC_BORDERS. When both passes are flagged, both defines appear
    // but the destination's fragment program wins. With the regenerate flag, the up and borders
    // flags add nothing even though they are set.
    const Case cases[] = {
        {"another program", up | borders, "engine.vert", "engine.frag", {}},
        {"the source pass", CloneStampTool::kShaderMaskMode, sticker, source, {"CLONE_STAMP"}},
        {"the source with up and borders", CloneStampTool::kShaderMaskMode | up | borders, sticker, source,
         {"CLONE_STAMP", "NEED_UVUP", "SRC_BORDERS"}},
        {"the destination pass", CloneStampTool::kDestShaderMaskMode, sticker, destination, {"CLONE_STAMP_DEST"}},
        {"both: the destination's program", CloneStampTool::kShaderMaskMode | CloneStampTool::kDestShaderMaskMode,
         sticker, destination, {"CLONE_STAMP", "CLONE_STAMP_DEST"}},
        {"a regenerated alpha takes nothing more", CloneStampTool::kDestShaderMaskMode | regenerate | up | borders,
         sticker, destination, {"CLONE_STAMP_DEST", "TRANSFER_REGENERATE"}},
    };
    for (const Case& c : cases) {
        // Every round starts from fresh copies, because setupPaintShader rewrites the program
        // names in place. The flags must come back unchanged.
        uint32_t flags = c.flags;
        std::string vertex = "engine.vert", fragment = "engine.frag";
        ShaderResourceDesc desc;
        clone.setupPaintShader(flags, vertex, fragment, desc);
        std::vector<std::string> defines;
        for (const ShaderResourceDesc::Define& define : desc.defines)
            defines.push_back(define.name);
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(vertex, c.vertex) << c.what;
        EXPECT_EQ(fragment, c.fragment) << c.what;
        EXPECT_EQ(defines, c.defines) << c.what;
    }

    // Normal (1) and Anisotropic Dir. (16) hold directions; Base Color (0) does not.
    CloneStampTool& tool = CloneStampTool::instance();
    // Bit n of the mask stands for channel n, so 0x2 is channel 1 and 0x10000 is channel 16. In
    // 0x10003 channels 0, 1 and 16 are on together, and one direction channel among them is enough
    // to ask for the rotation.
    for (const auto& [channels, rotates] :
         {std::pair{0x1u, false}, std::pair{0x2u, true}, std::pair{0x10000u, true}, std::pair{0x10003u, true}}) {
        tool.mStrokeChannels = channels;
        EXPECT_EQ(tool.needUVUpRotation(), rotates) << channels;
    }
}

// An effect that answers as its own "rasterized effect" when it says it is rasterized
// (the tool only tells one from another; it never reaches into the effect).
class RasterizedRecordingEffect : public testing::RecordingEffect {
public:
    using testing::RecordingEffect::RecordingEffect;
    // Answering by a flag lets one effect object play both kinds in the table. The cast pointer
    // carries only an address to compare; no EffectRasterized object is behind it, so it must not
    // be dereferenced.
    EffectRasterized* asRasterized() override { return rasterized ? reinterpret_cast<EffectRasterized*>(this) : nullptr; }
};

// A tool that records which effects it was told to finish its stroke into.
class FinishRecordingTool : public TransferPaintTool {
public:
    // Only the pointer is noted, without ownership and without finishing anything, so the list
    // shows both how often the tool was told and with which effect.
    void forceFinishStroke(EffectRasterized* target) override { finished.push_back(target); }
    std::vector<EffectRasterized*> finished;
};

// The hook is a plain function pointer, so the lambda assigned to it can't capture the test's
// local tool and reads it from here instead.
FinishRecordingTool* sFinishRecordingTool = nullptr;

// An effect about to be removed (the layer holding it, or a group above) first takes the
// active transfer tool's stroke into it; an effect that is not rasterized or no active
// tool tells the tool nothing.
TEST_F(TransferPaintToolEngine, AnEffectAboutToBeRemovedTakesTheActiveToolsStrokeFirst)
{
    FinishRecordingTool tool;
    sFinishRecordingTool = &tool;
    LayerPainter::TransferToolHook = [](uint32_t type) -> TransferPaintTool* {
        return type == LayerPainter::kSmudgeType ? sFinishRecordingTool : nullptr;
    };
    // The effect sits one level below the group, so a removal of the group has to reach down
    // through its child layer. The layer's reference owns the effect, and the raw pointer is good
    // for as long as that layer keeps it.
    SmartReference<Layer> group(new Layer), painted(new Layer);
    group->addColorChild(painted, nullptr);
    auto* effect = new RasterizedRecordingEffect(1);
    painted->effect = SmartReference<LayerEffect>(effect);
    // Both routes must meet the same active tool: finishStrokeIntoRemovedLayer is static and takes
    // no painter, so the tool is set on the painter that VPToolPaintBase hands out.
    LayerPainter& engine = VPToolPaintBase::painter();
    const struct {
        const char* what;
        bool rasterized, toolActive, throughRemoval;
        bool told;
    } cases[] = {
        {"a rasterized effect", true, true, false, true},
        {"its layer removed", true, true, true, true},
        {"an effect of another kind", false, true, false, false},
        {"no active tool", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tool.finished.clear();
        effect->rasterized = c.rasterized;
        if (c.toolActive)
            engine.setTransferPaintTool(LayerPainter::kSmudgeType);
        else
            engine.clearTransferPaintTool();
        if (c.throughRemoval)
            VPToolPaintBase::finishStrokeIntoRemovedLayer(*group);
        else
            engine.forceFinish(effect);
        // The count is asserted before the first entry is read, since a missing call would leave
        // the list empty.
        ASSERT_EQ(tool.finished.size(), c.told ? 1u : 0u);
        if (c.told)
            EXPECT_EQ(static_cast<void*>(tool.finished[0]), static_cast<void*>(effect));
    }
    // The tool is a local of this test, so the pointer is dropped before the tool goes out of
    // scope.
    sFinishRecordingTool = nullptr;
}

}  // namespace
}  // namespace qorv
