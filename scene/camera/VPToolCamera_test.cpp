#include "scene/camera/VPToolCamera.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/Dial.h"
#include "render/ToolState.h"
#include "scene/EditorTestSupport.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/ToolBar.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

struct CameraToolTest : testing::EditorFixture {
    void TearDown() override
    {
        ToolState::editor().setActiveTool(nullptr);
        UserKeys::clear();
        testing::EditorFixture::TearDown();
    }
    CameraSceneObject* camera() const { return editor->getScene()->camera; }
    SceneOutline* outline() const { return editor->getWindow<SceneWindow>("scene")->getOutline(); }
    // The focus tool with the aperture key held or not.
    void holdApertureKey(VPToolFocus& tool, bool held)
    {
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        const InputCommand binding = UserKeys::getInputCommand(KeyBind("vpt_focus_aperture"));
        ASSERT_TRUE(binding.isBound());
        Input input{};
        if (held) {
            input.keys[binding.code()].down = true;
            for (uint32_t m = 0; m < Input::kModifierCount; ++m)
                if (binding.modifiers() & (1u << m))
                    input.keys[Input::kModifierKeys[m]].down = true;
        }
        input.finalize(1.0 / 60.0);
        tool.globalInputKey(input);
        ASSERT_EQ(tool.isApertureKeyHeld(), held);
    }
};

TEST_F(CameraToolTest, DraggingWithTheApertureKeyStepsTheFStopOneTickPerEvent)
{
    SmartReference<Dial> dial(new Dial());
    dial->setValues({{"f/1.4", 1.4f}, {"f/2", 2.0f}, {"f/2.8", 2.8284271f}, {"f/4", 4.0f}});
    dial->trackValue(camera()->dofAperture);
    camera()->fStopDial = dial.get();
    camera()->setAperture(1);
    SmartReference<VPToolFocus> tool(new VPToolFocus(camera()->id));
    struct Case {
        const char* what;
        bool held;
        float dx;
        uint64_t tick;
    };
    const Case cases[] = {
        {"right", true, 3.0f, 2}, {"right again", true, 1.0f, 3}, {"no movement", true, 0.0f, 3},
        {"left", true, -5.0f, 2}, {"without the key", false, 4.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        holdApertureKey(*tool, c.held);
        CameraToolEvent event;
        event.dx = c.dx;
        tool->stepAperture(event);
        EXPECT_EQ(camera()->getSelectedApertureTick(), c.tick);
    }
    camera()->setAperture(0);
    holdApertureKey(*tool, true);
    CameraToolEvent left;
    left.dx = -1.0f;
    tool->stepAperture(left);
    EXPECT_EQ(camera()->getSelectedApertureTick(), 0u) << "no tick below the first";
}

TEST_F(CameraToolTest, TheFocusButtonsOneClickReturnsToSelectionUnlessTheApertureKeyIsHeld)
{
    // The selection tool as the viewports would register it.
    VPTool::registerType(makeToolCode('S', 'L', 'C', 'T'),
                         [] { return new VPTool(makeToolCode('S', 'L', 'C', 'T'), "Selection"); });
    ASSERT_NE(editor->getWindow<ToolBar>("toolbar"), nullptr);
    outline()->select(camera(), false, false);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        CameraSceneObject::onFocusPoint(nullptr, camera());
        auto* focus = dynamic_cast<VPToolFocus*>(ToolState::editor().getActiveTool());
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->oneShot);
        holdApertureKey(*focus, held);
        focus->release();
        const VPTool* active = ToolState::editor().getActiveTool();
        if (held) {
            EXPECT_EQ(active, focus) << "the key keeps the focus tool";
        } else {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->getType(), makeToolCode('S', 'L', 'C', 'T'));
        }
    }
}

TEST_F(CameraToolTest, TheCameraToolActsOnlyOnASelectedCamera)
{
    SmartReference<VPToolCamera> tool(new VPToolCamera(camera()->id));
    CameraToolEvent event;
    event.button = 1;
    event.ctrl = true;
    event.rayOrigin = vec4(5000, 5000, 1000, 1);
    event.rayDirection = vec4(0, 0, 1, 0);  // away from everything
    outline()->select(nullptr, false, false);
    EXPECT_FALSE(tool->press(event));
    tool->move(event);
    EXPECT_FALSE(camera()->mirrorEdit) << "no camera selected: nothing changes";

    outline()->select(camera(), false, false);
    camera()->hoveredHandle = CameraSceneObject::PitchMin;
    tool->move(event);
    EXPECT_EQ(camera()->hoveredHandle, CameraSceneObject::None);
    EXPECT_TRUE(camera()->mirrorEdit) << "Ctrl pairs the limit handles";
    EXPECT_FALSE(tool->press(event)) << "no handle under the pointer";
    camera()->draggedHandle = CameraSceneObject::YawMax;
    tool->release();
    EXPECT_EQ(camera()->draggedHandle, CameraSceneObject::None);
    event.button = 3;
    EXPECT_FALSE(tool->press(event));
}

}  // namespace
}  // namespace qorv
