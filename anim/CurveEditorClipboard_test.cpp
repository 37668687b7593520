// The curve editor's clipboard: selected keys of the shown curves copied and pasted at the
// current frame into the same properties of another property set.

#include "anim/CurveEditorClipboard.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// An object's property set: "Root" holding "Transform" with "Translation X" and "Y".
struct ClipboardTestObject {
    ClipboardTestObject()
    {
        PropertyGroup* root = set.registerPropertyGroup("Root", nullptr, 0);
        PropertyGroup* transform = set.registerPropertyGroup("Transform", root, 0);
        set.registerAnimatedProperty("Translation X", x, transform, nullptr);
        set.registerAnimatedProperty("Translation Y", y, transform, nullptr);
    }
    AnimatedProperty* property(const char* name) const { return set.findAnimatedProperty(name); }
    std::vector<uint32_t> frames(const char* name) const
    {
        std::vector<uint32_t> out;
        for (const KeyFrame& key : property(name)->sequence.keys())
            out.push_back(key.frame);
        return out;
    }
    void key(const char* name, uint32_t frame, double value)
    {
        property(name)->sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
    }
    float x = 0.0f, y = 0.0f;
    AnimatedPropertySet set;
};

TEST(CurveEditorClipboard, PastesKeepTheKeysDistancesFromTheCurrentFrame)
{
    Timeline timeline;
    ClipboardTestObject source;
    source.key("Translation X", 12, 1.0);
    source.key("Translation X", 20, 2.0);
    source.key("Translation X", 25, 3.0);
    source.key("Translation Y", 30, 4.0);
    source.key("Translation Y", 40, 5.0);
    GraphCurveData curveX(source.property("Translation X"), &timeline, 1, false);
    GraphCurveData curveY(source.property("Translation Y"), &timeline, 1, false);
    curveX.selectKeyFrame(12, true);
    curveX.selectKeyFrame(20, true);

    CurveEditorClipboard clipboard;
    ASSERT_TRUE(clipboard.copySelectedTrackData({{&curveX, &source.set}, {&curveY, &source.set}}));
    ASSERT_EQ(clipboard.tracks.size(), 1u);
    EXPECT_EQ(clipboard.tracks[0]->propertyName, "Translation X");
    EXPECT_EQ(clipboard.tracks[0]->groupPath, (std::vector<std::string>{"Transform", "Root"}));

    // Into another object's property of the same name; its key at 108 is replaced, the
    // rest of its keys stay.
    ClipboardTestObject target;
    target.key("Translation X", 50, 9.0);
    target.key("Translation X", 108, 9.0);
    timeline.currentFrame = 100;
    static std::string hint;
    GraphCurveData::SetUndoHintHook = [](const char* label) { hint = label; };
    EXPECT_TRUE(clipboard.pasteSelectedTrackData(&target.set, timeline));
    GraphCurveData::SetUndoHintHook = nullptr;
    EXPECT_EQ(hint, "Paste Keyframe Data");
    EXPECT_EQ(target.frames("Translation X"), (std::vector<uint32_t>{50, 100, 108}));
    EXPECT_EQ(target.property("Translation X")->sequence.keys()[2].value, 2.0);

    // Two tracks whose earliest keys are 30 and 10, pasted at frame 0: both move by -10.
    curveY.selectKeyFrame(30, true);
    curveY.selectKeyFrame(40, true);
    curveX.clearSelection();
    curveX.selectKeyFrame(20, true);
    curveX.selectKeyFrame(25, true);
    ASSERT_TRUE(clipboard.copySelectedTrackData({{&curveX, &source.set}, {&curveY, &source.set}}));
    ASSERT_EQ(clipboard.tracks.size(), 2u);
    ClipboardTestObject fresh;
    timeline.currentFrame = 0;
    clipboard.pasteSelectedTrackData(&fresh.set, timeline);
    EXPECT_EQ(fresh.frames("Translation X"), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(fresh.frames("Translation Y"), (std::vector<uint32_t>{10, 20}));

    // A copy without selected keys keeps what the clipboard held.
    curveX.clearSelection();
    curveY.clearSelection();
    EXPECT_TRUE(clipboard.copySelectedTrackData({{&curveX, &source.set}, {&curveY, &source.set}}));
    EXPECT_EQ(clipboard.tracks.size(), 2u);
}

// A set without the property (or without its groups) only logs.
TEST(CurveEditorClipboard, AMissingPropertyIsLogged)
{
    Timeline timeline;
    ClipboardTestObject source;
    source.key("Translation X", 5, 1.0);
    GraphCurveData curve(source.property("Translation X"), &timeline, 1, false);
    curve.selectKeyFrame(5, true);
    CurveEditorClipboard clipboard;
    ASSERT_TRUE(clipboard.copySelectedTrackData({{&curve, &source.set}}));

    float other = 0.0f;
    AnimatedPropertySet elsewhere;
    PropertyGroup* root = elsewhere.registerPropertyGroup("Root", nullptr, 0);
    PropertyGroup* light = elsewhere.registerPropertyGroup("Light", root, 0);
    elsewhere.registerAnimatedProperty("Translation X", other, light, nullptr);
    AnimLogWatch log;
    EXPECT_TRUE(clipboard.pasteSelectedTrackData(&elsewhere, timeline));
    EXPECT_NE(log.text().find("ClipBoardTrackData::pasteSelectedTrackData no matching animated property"),
              std::string::npos);
    EXPECT_EQ(elsewhere.findAnimatedProperty("Translation X")->sequence.numKeyFrames(), 0u);
    // Without a linked set nothing is copied.
    CurveEditorClipboard empty;
    EXPECT_FALSE(empty.copySelectedTrackData({{&curve, nullptr}}));
}

}  // namespace
}  // namespace qorv
