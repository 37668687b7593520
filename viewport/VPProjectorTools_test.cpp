/*
 * Checks how projector placements are stored, how the targets build boxes and gizmo frames from
 * them, and how the tools over those targets react to drags, releases, deactivation and Escape.
 * The projector or float arrays sit on the test's stack and are read back directly after an
 * operation, while a target made with new belongs to the tool it is handed to. Drags need no
 * viewport: rays are passed in by hand and a probe sets the handle. The selected project, the undo
 * hint and the editor's tool state outlive a single test, so leftovers must be cleared.
 */
#include "viewport/VPProjectorTools.h"

#include "app/Input.h"
#include "render/VPDrawParams.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/Projector.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPToolTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The index in a failure message tells which part is off: 12 to 14 hold the translation, and 0, 5
// and 10 the axis lengths of an unrotated frame.
void expectProjectorMatrix(const matrix& got, const matrix& want, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << what << ", element " << i;
}

// Builds an unrotated frame with axis lengths x, y and z. The position goes into the last row,
// m[12] to m[14], the same elements the tests write to make a move.
matrix projectorDiagonal(float x, float y, float z, const vec3& at = vec3(0, 0, 0))
{
    return matrix(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, at.x, at.y, at.z, 1);
}

// An orthographic front view 10 units high, 200 pixels square, looking down -Z.
View projectorFrontView()
{
    // Ten units over 200 pixels make 0.05 units a pixel. The camera stands at z = 30, so the drags
    // below, whose rays start at z = 20, begin in front of it.
    View view;
    view.projection = View::kOrthographic;
    view.orthoHeight = 10.0f;
    view.width = view.height = 200;
    view.transform.m[14] = 30.0f;
    return view;
}

// A tool whose handle a test takes without a viewport's hit test.
template <class Tool>
class ProjectorToolProbe : public Tool {
public:
    using Tool::Tool;
    // The base class is a template parameter, so the inherited member is only found through
    // this->.
    void take(VPToolTransform::SubHandle handle) { this->mGrabbedHandle = handle; }
};

// A target that counts the placements stored through it.
class CountingProjectorTarget : public ToolTargetLayerProjectProjector {
public:
    using ToolTargetLayerProjectProjector::ToolTargetLayerProjectProjector;
    // Both the drag's multiply and the reapplied ring step store through this virtual call, so
    // counting here sees each of them.
    void setTransform(const matrix& m, const char* text) override
    {
        ++stores;
        ToolTargetLayerProjectProjector::setTransform(m, text);
    }
    int stores = 0;
};

// A placement goes in as a matrix and is read back as typed components. The turn of -90 degrees
// must come out as 270, its non-negative equivalent, and the scales must be recovered as the
// lengths of the turned axes.
TEST(ProjectorTest, SetTransformStoresTranslationNonNegativeAnglesAndAxisLengths)
{
    Projector projector;
    matrix m;
    m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
    m.rotate(-90.0f, 1);
    // The scale comes last so that it stretches the axes already turned: their lengths stay 2, 3
    // and 4 and the translation is left alone.
    m.scale(vec3(2, 3, 4));
    projector.setTransform(m);
    EXPECT_NEAR(projector.translation.z, 3.0f, 1e-6f);
    EXPECT_NEAR(projector.rotation.x, 0.0f, 1e-3f);
    EXPECT_NEAR(projector.rotation.y, 270.0f, 1e-3f);
    // An ordinary comparison cannot tell -0 from 0, so the sign bit itself is tested.
    EXPECT_FALSE(std::signbit(projector.rotation.z));
    EXPECT_NEAR(projector.scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(projector.scale.z, 4.0f, 1e-5f);

    // A broken matrix changes nothing.
    matrix broken;
    // One NaN among sixteen elements must refuse the whole matrix. The 270 degrees and the scale
    // of 3 from the earlier store have to survive, so a partial store would show up here.
    broken.m[5] = std::numeric_limits<float>::quiet_NaN();
    projector.setTransform(broken);
    EXPECT_NEAR(projector.rotation.y, 270.0f, 1e-3f);
    EXPECT_NEAR(projector.scale.y, 3.0f, 1e-5f);
}

TEST(ToolTargetProjectorTest, BoxesWithoutAProjectOrMeshesAreUnitCubesScaledByTheProjector)
{
    // No texture project selected: centred at the origin with extents 1.
    Projector projector;
    projector.translation.x = 1.0f;
    projector.scale.x = 2, projector.scale.y = 3, projector.scale.z = 4;
    ToolTargetLayerProjectProjector layer(&projector);
    EXPECT_FALSE(layer.empty());
    // The unit box runs from -1 to 1, so its matrix holds half sizes: extent 1 halved, times the
    // scales 2, 3 and 4, gives 1, 1.5 and 2. The translation of 1 is added to a centre at the
    // origin.
    expectProjectorMatrix(layer.getBoundsTransform(), projectorDiagonal(1.0f, 1.5f, 2.0f, vec3(1, 0, 0)),
                          "layer projector box");
    // The gizmo's frame keeps the position but leaves out the scales of 2, 3 and 4. Passing true
    // also shows that the world flag has no effect.
    expectProjectorMatrix(layer.getTransform(true), projectorDiagonal(1, 1, 1, vec3(1, 0, 0)), "gizmo frame");

    // A material on no sub-mesh: the cube from -0.5 to 0.5, extents 1.
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {2, 2, 2};
    ToolTargetMaterialProjector material(t, r, s, nullptr);
    // The stored bounds start as a zero-sized box, so this call has to come before the extents are
    // read.
    material.prepareForDrawOverlay();
    const vec4 extents = material.getBoundsExtents();
    EXPECT_EQ(extents.x, 1.0f);
    EXPECT_EQ(extents.z, 1.0f);
    // Half of extent 1 times the scale of 2 gives 1 on each axis.
    expectProjectorMatrix(material.getBoundsTransform(), projectorDiagonal(1, 1, 1), "material box");

    // Without a projector or with a short slice there is nothing to place.
    ToolTargetLayerProjectProjector none(nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.locked());
    // With no projector the store must do nothing instead of following the null pointer.
    none.setTransform(matrix(), "Translate");
    float two[2] = {7, 8};
    // The other two slices are complete, yet one short slice disables the whole target. The scale
    // must therefore stay 2 as well, not only the short array.
    ToolTargetMaterialProjector shortSlice(Slice<float>(two, 2), r, s, nullptr);
    EXPECT_TRUE(shortSlice.empty());
    EXPECT_TRUE(shortSlice.locked());
    shortSlice.setTransform(projectorDiagonal(5, 5, 5, vec3(9, 9, 9)), "Scale");
    EXPECT_EQ(two[1], 8.0f);
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(History::getAndClearHint(), "");
}

TEST(ToolTargetProjectorTest, TheSelectedProjectsMeshesPlaceTheBoxAndAnEmptyProjectActsAsNone)
{
    Projector projector;
    ToolTargetLayerProjectProjector layer(&projector);
    LayerProject project;
    // The selection is a global pointer to a local project, so it has to be reset before this test
    // returns.
    LayerProject::setSelectedProject(&project);
    struct Case {
        const char* what;
        vec3 min, max;
        matrix box;
    };
    // The first box has its centre at ((2 + 6) / 2, (0 + 2) / 2, (0 + 4) / 2) = (4, 1, 2) and half
    // sizes (2, 1, 2). In the second, min lies above max, which must be taken as no mesh; used as
    // it stands, it would give negative extents.
    const Case cases[] = {
        {"meshes from (2, 0, 0) to (6, 2, 4)", vec3(2, 0, 0), vec3(6, 2, 4),
         projectorDiagonal(2, 1, 2, vec3(4, 1, 2))},
        // What gathering leaves for a project without meshes.
        {"no mesh", vec3(1e6f, 1e6f, 1e6f), vec3(-1e6f, -1e6f, -1e6f), projectorDiagonal(0.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.linkedMeshes.boundsMin = c.min;
        project.linkedMeshes.boundsMax = c.max;
        // The move at the end of the previous pass left 1 here, which would shift the expected
        // box.
        projector.translation.x = 0.0f;
        expectProjectorMatrix(layer.getBoundsTransform(), c.box, c.what);
        // A move is stored relative to the box centre.
        matrix move;
        move.m[12] = 1.0f;
        // In the first case the gizmo goes from x = 4 to x = 5, and taking off the centre's 4
        // stores 1. Storing 5 would add the centre twice the next time the placement is built.
        layer.multiply(move, false, false, false, "Translate");
        EXPECT_NEAR(projector.translation.x, 1.0f, 1e-4f);
    }
    LayerProject::setSelectedProject(nullptr);
    History::getAndClearHint();
}

TEST(ToolTargetProjectorTest, MultiplyAppliesInTheOwnOrWorldFrameAndNamesTheStep)
{
    struct Case {
        const char* what;
        bool local;
        vec3 translation;  // after a quarter turn about Y then a move of 1 along X
    };
    // Local: the move follows the turned X axis (to -Z); world: it stays on X.
    const Case cases[] = {{"local", true, vec3(0, 0, -1)}, {"world", false, vec3(1, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Projector projector;
        projector.rotation.y = 90.0f;
        ToolTargetLayerProjectProjector layer(&projector);
        matrix move;
        move.m[12] = 1.0f;
        // Drops any older hint, so the text read next can only come from this multiply.
        History::getAndClearHint();
        layer.multiply(move, c.local, false, false, "Translate");
        EXPECT_EQ(History::getAndClearHint(), "Translate Projector");
        EXPECT_NEAR(projector.translation.x, c.translation.x, 1e-5f);
        EXPECT_NEAR(projector.translation.z, c.translation.z, 1e-5f);
        // The angle passes through a matrix and back, and a pure move must not alter it.
        EXPECT_NEAR(projector.rotation.y, 90.0f, 1e-3f);

        float t[3] = {0, 0, 0}, r[3] = {0, 90, 0}, s[3] = {1, 1, 1};
        ToolTargetMaterialProjector material(t, r, s, nullptr);
        // Without a material the box is centred at the origin, so the stored translation equals
        // the world one and the same expected values serve both targets.
        material.prepareForDrawOverlay();
        material.multiply(move, c.local, false, false, "Translate");
        EXPECT_EQ(History::getAndClearHint(), "Translate Triplanar Material Projector");
        EXPECT_NEAR(t[0], c.translation.x, 1e-5f);
        EXPECT_NEAR(t[2], c.translation.z, 1e-5f);
        EXPECT_NEAR(r[1], 90.0f, 1e-3f);
    }

    // A scale in the own frame lands in the scale, the box centre stays out of the
    // stored translation.
    float t[3] = {0.25f, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    ToolTargetMaterialProjector material(t, r, s, nullptr);
    material.prepareForDrawOverlay();
    // In its own frame the placement is stretched about its own origin, so the offset stays 0.25.
    // Applied in the world frame, the same matrix would carry it to 0.75.
    material.multiply(projectorDiagonal(3, 1, 1), true, false, true, "Scale");
    EXPECT_NEAR(s[0], 3.0f, 1e-5f);
    EXPECT_NEAR(s[1], 1.0f, 1e-5f);
    EXPECT_NEAR(t[0], 0.25f, 1e-6f);
    History::getAndClearHint();
}

TEST(VPToolProjectorTest, TheVariantsOfferTheirHandlesAndNoClickSelection)
{
    struct Case {
        uint32_t type;
        const char* name;
        uint32_t flags;
        VPToolProjectorBase* tool;
    };
    Projector projector;
    // Tools own their targets, so each one needs a target of its own, though all of these may
    // share the projector.
    const auto target = [&projector] { return new ToolTargetLayerProjectProjector(&projector); };
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    // The codes and flags are spelled out instead of read from kType, so a changed constant fails
    // here. Three variants share the name "Transform", and two of those share their flags; the
    // code tells them apart.
    const Case cases[] = {
        {makeToolCode('P', 'F', 'U', 'L'), "Transform", 0xE7, new VPToolProjectorTransform(target())},
        {makeToolCode('P', 'T', 'R', 'S'), "Translation", 0x51, new VPToolProjectorTranslationOnly(target())},
        {makeToolCode('P', 'R', 'O', 'T'), "Rotation", 0x82, new VPToolProjectorRotationOnly(target())},
        {makeToolCode('P', 'S', 'C', 'L'), "Scale", 0x124, new VPToolProjectorScaleOnly(target())},
        {makeToolCode('P', 'F', 'T', 'R'), "Transform", 0xD3, new VPToolProjectorTranslationRotationOnly(target())},
        {makeToolCode('P', 'M', 'F', 'L'), "Transform", 0xE7,
         new VPToolProjectorMaterialTransform(new ToolTargetMaterialProjector(t, r, s, nullptr))},
    };
    for (const Case& c : cases) {
        SmartReference<VPToolProjectorBase> tool(c.tool);
        EXPECT_EQ(tool->getType(), c.type) << c.name;
        EXPECT_STREQ(tool->getName(), c.name);
        EXPECT_EQ(tool->getModeFlags(), c.flags) << c.name;
        EXPECT_FALSE(tool->selectionAvailable());
        EXPECT_FALSE(tool->selectionEnabled());
        EXPECT_FALSE(tool->settings().selectionEnabled);
        VPDrawParams params;
        EXPECT_FALSE(tool->shouldDrawOverlayExitEarly(params));
    }
}

// A tool in use stays in place of a fresh one of its type only over the same placement:
// one over another layer's projector (or the layer an undo step read anew) must take
// its place, or the gizmo goes on editing, and drawing, the old one.
TEST(VPToolProjectorTest, TheToolInUseStandsOnlyForOneOverTheSamePlacement)
{
    // Both projectors hold equal values, so only their identity can tell the placements apart.
    Projector mine, other;
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    SmartReference<VPToolProjectorBase> inUse(new VPToolProjectorTransform(new ToolTargetLayerProjectProjector(&mine)));
    // The last entry has the same code and name as the tool in use but is a plain VPTool, so
    // matching codes alone must not count as the same placement.
    const struct {
        const char* what;
        SmartReference<VPTool> offered;
        bool stands;
    } cases[] = {
        {"over the same projector", new VPToolProjectorTransform(new ToolTargetLayerProjectProjector(&mine)), true},
        {"over another projector", new VPToolProjectorTransform(new ToolTargetLayerProjectProjector(&other)), false},
        {"over a material's placement",
         new VPToolProjectorMaterialTransform(new ToolTargetMaterialProjector(t, r, s, nullptr)), false},
        {"a tool of no placement", new VPTool(makeToolCode('P', 'F', 'U', 'L'), "Transform"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inUse->mayStandFor(*c.offered), c.stands) << c.what;
}

TEST(VPToolProjectorTest, DragsMoveTheProjectorAndRingStepsReapplyTheTypedTransform)
{
    Projector projector;
    // The tool owns the target; this pointer is kept to read the counter and is valid only while
    // the tool lives.
    auto* target = new CountingProjectorTarget(&projector);
    ProjectorToolProbe<VPToolProjectorTransform> tool(target);
    const View front = projectorFrontView();
    // The two rays are parallel and differ only in x, so the distance dragged in the world is
    // simply to minus from.
    const auto dragAlongX = [&](float from, float to) {
        tool.drag(front, vec4(from, 0, 20, 1), vec4(to, 0, 20, 1), vec4(0, 0, -1, 0), vec4(0, 0, -1, 0));
    };

    // The X arrow: one placement a step.
    tool.take(VPToolTransform::TranslateX);
    History::getAndClearHint();
    dragAlongX(0.0f, 0.5f);  // taken at the frame's origin (no grab offset)
    EXPECT_EQ(target->stores, 1);
    EXPECT_NEAR(projector.translation.x, 0.5f, 1e-5f);
    EXPECT_EQ(History::getAndClearHint(), "Translate Projector");
    tool.mouseUp(VPInputParams());

    // A ring: the turn, then the typed components set again.
    struct Case {
        VPToolTransform::SubHandle handle;
        int stores;
    };
    // A step on an axis ring stores twice, once for the turn and once for the typed angles. The
    // view ring, uniform scale and plane handles store once.
    const Case cases[] = {{VPToolTransform::RotateX, 2}, {VPToolTransform::RotateY, 2},
                          {VPToolTransform::RotateZ, 2}, {VPToolTransform::RotateView, 1},
                          {VPToolTransform::ScaleUniform, 1}, {VPToolTransform::TranslateXY, 1}};
    for (const Case& c : cases) {
        target->stores = 0;
        tool.take(c.handle);
        tool.drag(front, vec4(2, 0, 20, 1), vec4(2.5f, 0.5f, 20, 1), vec4(0, 0, -1, 0), vec4(0, 0, -1, 0));
        EXPECT_EQ(target->stores, c.stores) << "handle " << c.handle;
        // Ends the grab, so the next handle starts from a fresh one and not from this drag's
        // state.
        tool.mouseUp(VPInputParams());
    }
    History::getAndClearHint();
}

TEST(VPToolProjectorTest, CallbacksRunAfterDragsReleasesAndDeactivationOnly)
{
    Projector projector;
    std::vector<std::string> calls;
    {
        // None set: nothing runs, nothing breaks.
        VPToolProjectorTranslationOnly bare(new ToolTargetLayerProjectProjector(&projector));
        bare.setActive(true);
        bare.drag(projectorFrontView(), vec4(), vec4(), vec4(), vec4());
        bare.mouseUp(VPInputParams());
        bare.setActive(false);
    }
    VPToolProjectorScaleOnly tool(new ToolTargetLayerProjectProjector(&projector));
    tool.mOnDrag = [&calls] { calls.push_back("drag"); };
    tool.mOnMouseUp = [&calls] { calls.push_back("up"); };
    tool.mOnDeactivate = [&calls] { calls.push_back("off"); };
    tool.setActive(false);  // not active yet: no deactivation
    tool.setActive(true);
    // No handle was taken and all vectors are default ones, yet the owner must still hear of the
    // step.
    tool.drag(projectorFrontView(), vec4(), vec4(), vec4(), vec4());
    tool.mouseUp(VPInputParams());
    tool.setActive(false);
    tool.setActive(false);
    // The exact list also proves that the first and last setActive(false) calls, made while the
    // tool was inactive, reported nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"drag", "up", "off"}));
}

TEST(VPToolProjectorTest, EscapeGivesTheViewportBackToThePreviousTool)
{
    std::string log;
    ToolState& state = ToolState::editor();
    SmartReference<VPTool> previous(new testing::LoggingTool("move", log));
    // The earlier tool must be active before the suspension, or there would be nothing to return
    // to.
    state.setActiveTool(previous);
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    SmartReference<VPToolProjectorMaterialTransform> tool(
        new VPToolProjectorMaterialTransform(new ToolTargetMaterialProjector(t, r, s, nullptr)));
    int deactivations = 0;
    tool->mOnDeactivate = [&deactivations] { ++deactivations; };
    ASSERT_TRUE(state.suspendActiveTool(SmartReference<VPTool>(tool.get())));

    Input input{};
    // A frame without Escape must leave the temporary tool in place.
    input.finalize(1.0 / 60.0);
    tool->globalInputKey(input);
    EXPECT_EQ(state.getActiveTool(), tool.get());

    input.keys[Input::Escape].pressed = true;
    tool->globalInputKey(input);
    EXPECT_EQ(state.getActiveTool(), previous.get());
    EXPECT_EQ(deactivations, 1);
    // The earlier tool is switched on, switched off by the suspension, and switched on again by
    // Escape.
    EXPECT_EQ(log, "+move-move+move");
    // Takes the tool out of the shared state while the log it writes to still exists.
    state.setActiveTool(nullptr);
}

}  // namespace
}  // namespace qorv
