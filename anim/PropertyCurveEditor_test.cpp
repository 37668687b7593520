// The curve editor's view: its rectangles and zoom limit, the curve list, the curve and
// frame under the mouse, whose keys the timeline's hotkeys are, and the key repeats.

#include "anim/PropertyCurveEditor.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/TimeScaler.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "core/SmartReference.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qorv {
namespace {

// A float property keyed at the given frames (value = frame).
struct CurveEditorKeyedProperty {
    explicit CurveEditorKeyedProperty(const std::vector<uint32_t>& frames)
    {
        property.name = "Value";
        for (const uint32_t f : frames)
            property.sequence.setValueAtFrameIndex(double(f), f, KeyFrameInterpolationStyle::Linear);
    }
    float value = 0.0f;
    AnimatedPropertyScalar<float> property{&value};
};

// An editor 611 x 100 at the origin: the view S is x 5 .. 605 (600 points), the
// timeline 30 fps, 300 frames, range 0 .. 299.
SmartReference<PropertyCurveEditor> curveEditorOver(Timeline& timeline)
{
    SmartReference<PropertyCurveEditor> editor(new PropertyCurveEditor("Curves"));
    editor->timelineSource = [&timeline] { return &timeline; };
    editor->setBounds(GUIRect(0.0f, 0.0f, 611.0f, 100.0f));
    return editor;
}

TEST(PropertyCurveEditor, ViewLimitsFollowTheSelectedRange)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    const GUIRect s = editor->getScissorBounds();
    EXPECT_EQ(s.getX0(), 5.0f);
    EXPECT_EQ(s.getX1(), 605.0f);

    // Zooming out stops where the whole sequence would fill the view, pan reset.
    editor->zoom = 0.5f;
    editor->pan[0] = 0.1f;
    editor->pan[1] = 0.2f;
    editor->setVisibleRange(0, 299);
    EXPECT_FLOAT_EQ(editor->minZoom, 299.0f / 300.0f);
    EXPECT_FLOAT_EQ(editor->zoom, 299.0f / 300.0f);
    EXPECT_EQ(editor->pan[0], 0.0f);
    EXPECT_EQ(editor->pan[1], 0.0f);

    // A pan putting R's left edge right of S's is pulled back to S's left edge.
    editor->zoom = 2.0f;
    editor->pan[0] = 0.5f;
    editor->clampPanZoom();
    EXPECT_FLOAT_EQ(editor->pan[0], 0.25f);
    EXPECT_FLOAT_EQ(editor->getRenderBounds().getX0(), 5.0f);
    EXPECT_FLOAT_EQ(editor->getRenderBounds().getWidth(), 1200.0f);

    editor->resetView();
    EXPECT_EQ(editor->zoom, 1.0f);
    EXPECT_EQ(editor->pan[0], 0.0f);
}

// A material curve whose property the selected material does not hold (another material
// was selected, or the property went) stops the update after one warning per such curve,
// and the window rebuilds its explorer; without a selected material the material curves
// are passed over.
TEST(PropertyCurveEditor, MaterialCurvesFollowTheSelectedMaterial)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    AnimatedPropertySet selected;
    float held = 0.0f;
    ASSERT_TRUE(selected.registerAnimatedProperty("Roughness", held, nullptr, "Roughness"));
    CurveEditorKeyedProperty stale({5});
    editor->registerCurveDataForResource(selected.properties()[0], "Steel");
    int rebuilt = 0;
    editor->hooks.curvesOutOfSync = [&] { ++rebuilt; };
    static const AnimatedPropertySet* sSelected = nullptr;
    PropertyCurveEditor::SelectedMaterialPropertiesHook = [] { return sSelected; };
    const char* warning = "PropertyCurveEditor::animateSelf - graph curve data out of sync? - refreshing UI";
    struct Case {
        const char* what;
        bool staleCurve;
        const AnimatedPropertySet* material;
        bool inStep;
        size_t warnings;
    };
    const Case cases[] = {
        {"the curve's property is the selected material's", false, &selected, true, 0},
        {"no material selected", true, nullptr, true, 0},
        {"a curve of a property the material does not hold", true, &selected, false, 1},
    };
    for (const Case& c : cases) {
        if (c.staleCurve)
            editor->registerCurveDataForResource(&stale.property, "Steel");
        sSelected = c.material;
        rebuilt = 0;
        AnimLogWatch log;
        EXPECT_EQ(editor->materialCurvesInStep(), c.inStep) << c.what;
        size_t warnings = 0;
        for (size_t at = log.text().find(warning); at != std::string::npos; at = log.text().find(warning, at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << c.what;
        EXPECT_EQ(rebuilt, c.inStep ? 0 : 1) << c.what;
    }
    PropertyCurveEditor::SelectedMaterialPropertiesHook = nullptr;
}

TEST(PropertyCurveEditor, CurvesRegisterOncePerProperty)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    int changes = 0;
    editor->hooks.curvesChanged = [&] { ++changes; };
    CurveEditorKeyedProperty a({10, 20}), b({5});
    editor->registerCurveDataForObject(&a.property, 7);
    editor->registerCurveDataForObject(&a.property, 7);
    editor->registerCurveDataForResource(&b.property, "Steel");
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(editor->numCurves(), 2u);
    EXPECT_EQ(editor->getCurve(0)->objectId, 7u);
    EXPECT_TRUE(editor->getCurve(1)->linkedToMaterial);
    EXPECT_EQ(editor->getCurve(1)->materialName, "Steel");
    EXPECT_EQ(editor->findCurveDataForProperty(&b.property), editor->getCurve(1));

    AnimLogWatch log;
    EXPECT_EQ(editor->getCurve(2), nullptr);
    EXPECT_NE(log.text().find("PropertyCurveEditor::getCurve invalid index 2 exceeds 2"), std::string::npos);

    EXPECT_TRUE(editor->selectKeyFrameForPropertyAtFrameIndex(&a.property, 20));
    CurveEditorKeyedProperty unshown({1});
    EXPECT_FALSE(editor->selectKeyFrameForPropertyAtFrameIndex(&unshown.property, 1));
    EXPECT_EQ(editor->totalSelectedKnots(), 1u);
    EXPECT_EQ(editor->numSelectedKeyFrames(), 1u);

    editor->clearAllCurves();
    EXPECT_EQ(editor->numCurves(), 0u);
    EXPECT_EQ(changes, 4);
}

TEST(PropertyCurveEditor, CurveAndFrameUnderTheMouse)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    std::vector<std::unique_ptr<CurveEditorKeyedProperty>> props;
    for (int i = 0; i < 4; ++i) {
        props.push_back(std::make_unique<CurveEditorKeyedProperty>(std::vector<uint32_t>{0}));
        editor->registerCurveDataForObject(&props.back()->property, uint64_t(i));
    }
    const struct {
        float v;
        uint32_t curve;
        float trackV;
    } cases[] = {{0.8f, 0, 0.2f}, {0.1f, 3, 0.4f}, {-0.3f, 3, -1.2f}, {0.5f, 1, 0.0f}, {1.5f, 0, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        float trackV = -9.0f;
        EXPECT_EQ(editor->getMouseOverCurve(0.5f, c.v, trackV), editor->getCurve(c.curve));
        EXPECT_NEAR(trackV, c.trackV, 1e-5f);
    }
    float unused = 0.0f;
    editor->overlapped = true;
    EXPECT_EQ(editor->getMouseOverCurve(0.5f, 0.5f, unused), nullptr);

    // Frames by the picking map: 300 frames of 2 points from S's left edge; far outside
    // the view the frame saturates instead of wrapping.
    const struct {
        float x;
        uint32_t frame;
    } frames[] = {{5.0f, 0}, {5.9f, 0}, {6.1f, 1}, {25.5f, 10}, {604.0f, 300}, {-1.0e7f, 0}, {1.0e12f, 4294967295u}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.x);
        EXPECT_EQ(editor->getNearestFrameIndex(f.x, 50.0f), f.frame);
    }
}

TEST(PropertyCurveEditor, TimelineHotkeysAreOursOnlyWithSelectedKeysAndCtrlOrAlt)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    CurveEditorKeyedProperty a({10});
    editor->registerCurveDataForObject(&a.property, 1);
    const struct {
        bool selected, ctrl, alt, allowed;
    } cases[] = {{false, true, true, true}, {true, false, false, true}, {true, true, false, false},
                 {true, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        editor->getCurve(0)->clearSelection();
        if (c.selected)
            editor->getCurve(0)->selectKeyFrame(10, true);
        editor->ctrlDown = c.ctrl;
        editor->altDown = c.alt;
        EXPECT_EQ(editor->allowCommonTimelineControls(), c.allowed);
    }
}

TEST(PropertyCurveEditor, HeldKeysRepeatEveryTenthOfASecondWithTheFocus)
{
    Timeline timeline;
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    CurveEditorKeyedProperty a({10, 20});
    editor->registerCurveDataForObject(&a.property, 1);
    editor->getCurve(0)->selectKeyFrame(10, true);
    Input input;
    input.keyEvent(Input::Right, true);
    editor->globalInputKey(input);
    editor->ctrlDown = true;

    // Without the focus nothing counts and the held keys are dropped.
    AppClockTest::tickAt(1000.0, -1.0f);
    AppClockTest::tickAt(1000.25, -1.0f);
    editor->animateSelf();
    EXPECT_FALSE(editor->rightDown);
    EXPECT_EQ(a.property.sequence.getKeyFrame(0).frame, 10u);

    // Ctrl+Right nudges the selected key once per repeat, never onto its neighbour.
    editor->setFocused(true);
    editor->globalInputKey(input);
    editor->ctrlDown = true;
    editor->rightTimer = 0.0f;
    for (int i = 0; i < 12; ++i) {
        AppClockTest::tickAt(1000.25 + 0.1 * (i + 1), -1.0f);
        editor->animateSelf();
    }
    EXPECT_EQ(a.property.sequence.getKeyFrame(0).frame, 19u);
    EXPECT_EQ(a.property.sequence.getKeyFrame(1).frame, 20u);
    uint32_t selected = 0;
    ASSERT_TRUE(editor->getCurve(0)->selectedKnotFrameIndex(0, selected));
    EXPECT_EQ(selected, 19u);

    // Alt with "=" zooms by one step per repeat; without selected keys Ctrl does not edit.
    input.keyEvent(Input::Right, false);
    input.keyEvent(Input::Equals, true);
    editor->globalInputKey(input);
    editor->getCurve(0)->clearSelection();
    editor->altDown = true;
    editor->equalsTimer = 0.0f;
    AppClockTest::tickAt(1001.6, -1.0f);
    editor->animateSelf();
    EXPECT_FLOAT_EQ(editor->zoom, 1.1f);
    AppClockTest::reset();

    // Every curve is laid out in its track, the first on top.
    EXPECT_FLOAT_EQ(editor->getCurve(0)->renderBounds.getY1(), editor->getRenderBounds().getY1());
}

// Drawn at zoom 1: a tick per frame of the range across the inset render rectangle and
// the playback line on its frame. At zoom 0.5 the render rectangle covers the middle of
// the view: the sides are shaded out of bounds and as time before 0 and after the
// sequence, and the time scaler's span sits on its frames.
TEST(PropertyCurveEditor, DrawsTicksSidesAndTheScalerSpan)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::setTextureSize("curveeditorplaybackline.tga", 2, 8, false);
    Timeline timeline;
    timeline.setCurrentFrame(150);
    SmartReference<PropertyCurveEditor> editor = curveEditorOver(timeline);
    TimeScaler scaler;
    scaler.spanStart = scaler.anchorStart = 30;
    scaler.spanEnd = scaler.anchorEnd = 60;
    editor->timeScalerSource = [&scaler] { return &scaler; };
    const auto rectsOf = [&](const char* name) {
        std::vector<GUIRect> rects;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture && d.texture->name.find(name) != std::string::npos)
                rects.insert(rects.end(), d.rects.begin(), d.rects.end());
        return rects;
    };
    const auto draw = [&] {
        rec->draws.clear();
        GUIDraw::beginScene(false);
        editor->drawSelf();
        GUIDraw::endScene();
    };

    draw();
    const std::vector<GUIRect> ticks = rectsOf("curveeditorframesmarker.tga");
    ASSERT_EQ(ticks.size(), 300u);
    EXPECT_FLOAT_EQ(ticks.front().getX0(), 6.0f);
    EXPECT_FLOAT_EQ(ticks.back().getX0(), 604.0f);
    const std::vector<GUIRect> line = rectsOf("curveeditorplaybackline.tga");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FLOAT_EQ(line[0].getCenterX(), 306.0f);
    EXPECT_TRUE(rectsOf("curveeditoroutofboundsoverlay.tga").empty());
    EXPECT_TRUE(rectsOf("curveeditoremptybackground.tga").empty());

    editor->zoom = 0.5f;
    draw();
    const std::vector<GUIRect> outside = rectsOf("curveeditoroutofboundsoverlay.tga");
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_FLOAT_EQ(outside[0].getX0(), 5.0f);
    EXPECT_FLOAT_EQ(outside[0].getX1(), 155.0f);
    EXPECT_FLOAT_EQ(outside[1].getX0(), 455.0f);
    EXPECT_FLOAT_EQ(outside[1].getX1(), 605.0f);
    const std::vector<GUIRect> empty = rectsOf("curveeditoremptybackground.tga");
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_FLOAT_EQ(empty[0].getX1(), 155.0f);
    EXPECT_FLOAT_EQ(empty[1].getX0(), 455.0f);
    const std::vector<GUIRect> span = rectsOf("curveeditortimestretchbackground.tga");
    ASSERT_EQ(span.size(), 3u);
    EXPECT_FLOAT_EQ(span[0].getX0(), 185.0f);
    EXPECT_FLOAT_EQ(span[0].getX1(), 215.0f);
    EXPECT_TRUE(rectsOf("curveeditortimescalelinebackgroundmask.tga").empty());
    scaler.spanEnd = 90;
    draw();
    EXPECT_EQ(rectsOf("curveeditortimescalelinebackgroundmask.tga").size(), 1u);
    GUIDraw::setBackend(nullptr);
}

}  // namespace
}  // namespace qorv
