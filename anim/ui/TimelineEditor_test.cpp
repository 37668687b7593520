// The timeline window over a scene: its two layouts, the range fields and their messages,
// and the whole-scene changes of frame rate, length, speed and range that move the keys.

#include "anim/ui/TimelineEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/TextBox.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"
#include "scene/TurntableSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A scene with one object keyed at frames 0, 100 and 200, and the window over it; the
// window's message boxes are recorded and answered Yes.
struct TimelineEditorScene {
    TimelineEditorScene()
    {
        scene = new Scene(nullptr, true);
        object = new GroupSceneObject(scene.get());
        scene->addObject(SmartReference<SceneObject>(object.get()));
        object->animator->properties.registerAnimatedProperty("Value", value, nullptr, nullptr);
        for (const uint32_t frame : {0u, 100u, 200u})
            keys().setValueAtFrameIndex(double(frame), frame, KeyFrameInterpolationStyle::Linear);
        window = new TimelineEditor(nullptr, scene.get());
        window->dialogBox = [this](WindowSystem::DialogType, const char* text, const char*) {
            messages.push_back(text);
            return WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
        };
    }
    KeyFrameSequence& keys() { return object->animator->properties.getAnimatedProperty(0)->sequence; }
    std::vector<uint32_t> frames()
    {
        std::vector<uint32_t> out;
        for (const KeyFrame& key : keys().keys())
            out.push_back(key.frame);
        return out;
    }
    // Text typed into a field (its tracked string) and committed.
    void type(std::string& field, const char* text, void (*handler)(Control*, void*))
    {
        field = text;
        handler(nullptr, window.get());
    }
    Timeline& timeline() { return *scene->timeline; }

    float value = 0.0f;
    SmartReference<Scene> scene;
    SmartReference<GroupSceneObject> object;
    SmartReference<TimelineEditor> window;
    std::vector<std::string> messages;
};

TEST(TimelineEditor, TheWideLayoutStartsAbove785)
{
    TimelineEditorScene t;
    EXPECT_FALSE(t.window->isWideLayout());
    t.window->setBounds(GUIRect(0.0f, 0.0f, 785.0f, 105.0f));
    EXPECT_FALSE(t.window->isWideLayout());
    t.window->setBounds(GUIRect(0.0f, 0.0f, 786.0f, 105.0f));
    EXPECT_TRUE(t.window->isWideLayout());
    t.window->setBounds(GUIRect(0.0f, 0.0f, 785.0f, 105.0f));
    EXPECT_FALSE(t.window->isWideLayout());
}

TEST(TimelineEditor, RangeFieldsCountFromOneAndRefuseOtherFrames)
{
    TimelineEditorScene t;
    TimelineEditor& w = *t.window;
    t.type(w.startFrameText, "0", &TimelineEditor::UIChangeStartFrame);
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0], "Frame index must be between 1 and 299");
    EXPECT_STREQ(w.startFrameBox->getText(), "1");
    t.type(w.startFrameText, "299", &TimelineEditor::UIChangeStartFrame);
    EXPECT_EQ(t.timeline().selectedStart, 298u);

    TimelineEditorScene e;
    ASSERT_TRUE(e.timeline().setSelectedStartFrameIndex(3));
    e.type(e.window->endFrameText, "4", &TimelineEditor::UIChangeEndFrame);
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0], "Frame index must be between 5 and 300");
    e.type(e.window->endFrameText, "5", &TimelineEditor::UIChangeEndFrame);
    EXPECT_EQ(e.timeline().selectedEnd, 4u);
    e.type(e.window->endFrameText, "301", &TimelineEditor::UIChangeEndFrame);
    EXPECT_EQ(e.messages.size(), 2u);
    EXPECT_EQ(e.timeline().selectedEnd, 4u);
}

// 30 -> 60 fps: the range 30 .. 59 (1 s to 2 s) becomes 60 .. 119, the time stays and the
// keys keep their times; a whole range stays whole.
TEST(TimelineEditor, AFrameRateChangeKeepsTimes)
{
    TimelineEditorScene t;
    Timeline& tl = t.timeline();
    ASSERT_TRUE(tl.setSelectedEndFrameIndex(59));
    ASSERT_TRUE(tl.setSelectedStartFrameIndex(30));
    tl.setCurrentFrame(45);
    t.type(t.window->fpsText, "60", &TimelineEditor::UISetFPSFromTextInput);
    EXPECT_EQ(tl.fps, 60.0f);
    EXPECT_EQ(tl.selectedStart, 60u);
    EXPECT_EQ(tl.selectedEnd, 119u);
    EXPECT_EQ(tl.currentFrame, 90u);
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 200, 400}));

    TimelineEditorScene whole;
    whole.window->resample(15.0f, false);
    EXPECT_EQ(whole.timeline().selectedStart, 0u);
    EXPECT_EQ(whole.timeline().selectedEnd, whole.timeline().totalFrames - 1);
    // Nothing for a rate not above 0.
    whole.window->resample(0.0f, false);
    whole.window->resample(-5.0f, false);
    EXPECT_EQ(whole.timeline().fps, 15.0f);
}

// Baking speed 2 halves the keys' frames and the length, shows speed 1.0, doubles the
// turntables' spin and maps a partial range 100 .. 199 to 50 .. 99; a speed of 0 is refused.
TEST(TimelineEditor, BakingTheSpeedMovesKeysRangeAndTurntables)
{
    TimelineEditorScene t;
    Timeline& tl = t.timeline();
    SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(t.scene.get()));
    t.scene->addObject(SmartReference<SceneObject>(turntable.get()));
    turntable->setSpinRate(30.0f);
    ASSERT_TRUE(tl.setSelectedEndFrameIndex(199));
    ASSERT_TRUE(tl.setSelectedStartFrameIndex(100));
    tl.speed = 2.0f;
    TimelineEditor::UIBakePlaybackSpeed(nullptr, t.window.get());
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_FLOAT_EQ(tl.length, 5.0f);
    EXPECT_EQ(tl.speed, 1.0f);
    EXPECT_STREQ(t.window->speedBox->getText(), "1.000");
    EXPECT_FLOAT_EQ(turntable->spinRate, 60.0f);
    EXPECT_EQ(tl.selectedStart, 50u);
    EXPECT_EQ(tl.selectedEnd, 99u);

    tl.speed = 0.0f;
    TimelineEditor::UIBakePlaybackSpeed(nullptr, t.window.get());
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_EQ(t.messages.back(), "Playback speed must be greater than 0 to bake it");
}

// Trimming 10 .. 20 of 300 frames leaves 11 frames, the range 0 .. 10 and the current
// frame 10 frames earlier; the keys inside the range move with it, and the range's ends
// keep the values the curve had there.
TEST(TimelineEditor, TrimmingKeepsTheRange)
{
    TimelineEditorScene t;
    Timeline& tl = t.timeline();
    t.keys().setValueAtFrameIndex(15.0, 15, KeyFrameInterpolationStyle::Linear);
    ASSERT_TRUE(tl.setSelectedEndFrameIndex(20));
    ASSERT_TRUE(tl.setSelectedStartFrameIndex(10));
    tl.setCurrentFrame(15);
    TimelineEditor::UITrimSelection(nullptr, t.window.get());
    EXPECT_EQ(tl.totalFrames, 11u);
    EXPECT_EQ(tl.selectedStart, 0u);
    EXPECT_EQ(tl.selectedEnd, 10u);
    EXPECT_EQ(tl.currentFrame, 5u);
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 5, 10}));
}

// A shorter length answered Yes compresses the keys (10 s to 5 s halves them).
TEST(TimelineEditor, ALengthChangeCanCompressTheKeys)
{
    TimelineEditorScene t;
    t.type(t.window->lengthText, "5", &TimelineEditor::UISetSequenceLengthFromTextInput);
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_EQ(t.timeline().totalFrames, 150u);
    ASSERT_FALSE(t.messages.empty());
    EXPECT_NE(t.messages[0].find("The new time is shorter."), std::string::npos);
}

// The range selector's range reaches the timeline even when it jumped past its old end,
// and the current frame is pulled into it.
TEST(TimelineEditor, TheRangeSelectorSetsTheRange)
{
    TimelineEditorScene t;
    Timeline& tl = t.timeline();
    ASSERT_TRUE(tl.setSelectedEndFrameIndex(20));
    ASSERT_TRUE(tl.setSelectedStartFrameIndex(10));
    tl.setCurrentFrame(15);
    TimelineSelect& select = *t.window->timelineSelect;
    select.setTotalRange(0.0f, 299.0f);
    for (const auto& [start, end] : {std::pair{100.0f, 110.0f}, std::pair{5.0f, 50.0f}}) {
        select.setSelectionRange(start, end);
        TimelineEditor::UIUpdateRangeSelect(&select, t.window.get());
        EXPECT_EQ(tl.selectedStart, uint32_t(start));
        EXPECT_EQ(tl.selectedEnd, uint32_t(end));
        EXPECT_GE(tl.currentFrame, tl.selectedStart);
        EXPECT_LE(tl.currentFrame, tl.selectedEnd);
    }
}

// The curve editor the hook hands out, for one test.
PropertyCurveEditor* gTimelineEditorCurves = nullptr;

TEST(TimelineEditor, TheCurveEditorTakesTheHotkeysAndFollowsStretchedKeys)
{
    UserKeys::loadDefaultHotkeys();
    TimelineEditorScene t;
    SmartReference<PropertyCurveEditor> curves(new PropertyCurveEditor("Curves"));
    curves->timelineSource = [&t] { return &t.timeline(); };
    curves->registerCurveDataForObject(t.object->animator->properties.getAnimatedProperty(0), t.object->id);
    gTimelineEditorCurves = curves.get();
    TimelineEditor::CurveEditorHook = [] { return gTimelineEditorCurves; };

    // Alt+Right steps the frame, unless Alt is held over keys selected in the curve editor.
    const struct {
        bool selected;
        uint32_t frame;
        bool handled;
    } cases[] = {{false, 51, true}, {true, 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        curves->getCurve(0)->clearSelection();
        if (c.selected)
            curves->getCurve(0)->selectKeyFrame(100, true);
        t.timeline().setCurrentFrame(50);
        Input input;
        input.prepare();
        input.keyEvent(Input::Alt, true);
        input.keyEvent(Input::Right, true);
        input.finalize(0.0);
        curves->globalInputKey(input);
        EXPECT_EQ(t.window->focusedInputKey(input), c.handled);
        EXPECT_EQ(t.timeline().currentFrame, c.frame);
    }

    // Stretched keys keep their selection in the curve editor: 100 becomes 50.
    TimelineEditor::stretchKeyFrameTimes(*t.scene, 0.5f, false);
    EXPECT_EQ(t.frames(), (std::vector<uint32_t>{0, 50, 100}));
    uint32_t selected = 0;
    ASSERT_TRUE(curves->getCurve(0)->selectedKnotFrameIndex(0, selected));
    EXPECT_EQ(selected, 50u);
    TimelineEditor::CurveEditorHook = nullptr;
}

}  // namespace
}  // namespace qorv
