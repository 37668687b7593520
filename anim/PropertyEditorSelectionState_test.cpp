// The Keyframes window across an undo step: the step re-reads the scene, and the window
// shows the same curves with the same keys selected on the objects made again.

#include "anim/PropertyEditorSelectionState.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qorv {
namespace {

// Object 7's property set, as a scene read makes it: "Opacity" keyed at the frames given.
struct KeptObject {
    explicit KeptObject(const std::vector<uint32_t>& frames)
    {
        set.registerAnimatedProperty("Opacity", value, nullptr, "Opacity");
        for (const uint32_t f : frames)
            set.properties()[0]->sequence.setValueAtFrameIndex(double(f), f, KeyFrameInterpolationStyle::Linear);
    }
    float value = 0.0f;
    AnimatedPropertySet set;
};

std::unique_ptr<KeptObject> gKeptObject;  // null: the object is gone

class PropertyEditorSelectionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AnimatedPropertyEditor::SelectedPropertiesHook = [] {
            std::vector<AnimatedPropertyEditor::SelectedPropertyEntry> entries;
            if (gKeptObject)
                entries.push_back({gKeptObject->set.properties()[0], {7}, false});
            return entries;
        };
        AnimatedPropertyEditor::ObjectHoldsPropertyHook = [](uint64_t id, const AnimatedProperty* property) {
            return id == 7 && gKeptObject && gKeptObject->set.containsProperty(property);
        };
        GraphCurveData::LinkedPropertiesHook = [](uint64_t id, bool material, const std::string&) {
            return !material && id == 7 && gKeptObject ? &gKeptObject->set : nullptr;
        };
    }
    void TearDown() override
    {
        AnimatedPropertyEditor::SelectedPropertiesHook = nullptr;
        AnimatedPropertyEditor::ObjectHoldsPropertyHook = nullptr;
        GraphCurveData::LinkedPropertiesHook = nullptr;
        gKeptObject.reset();
    }
};

// The window shows object 7's Opacity with its key at frame 20 selected and a fitted
// range of its own; the step re-reads the object with the keys given.
TEST_F(PropertyEditorSelectionStateTest, TheShownCurvesAndTheirSelectedKeysComeBack)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> keysAfter;
        uint32_t selectedAfter;
    };
    const Case cases[] = {
        {"the same keys: the key at the frame", {10, 20, 30}, 20},
        {"the frame gone: the key of the same index", {10, 25, 30}, 25},
    };
    for (const Case& c : cases) {
        gKeptObject = std::make_unique<KeptObject>(std::vector<uint32_t>{10, 20, 30});
        SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
        window->refreshSelectedPropertyView();
        PropertyCurveEditor* curves = window->getPropertyCurveEditor();
        ASSERT_EQ(curves->numCurves(), 1u);
        curves->getCurve(0)->selectKeyFrame(20, true);
        curves->getCurve(0)->fitMax = 80.0f;
        curves->getCurve(0)->fitMin = -5.0f;
        window->saveEditorState();

        gKeptObject = std::make_unique<KeptObject>(c.keysAfter);  // the undo step's read
        window->restoreEditorState();
        ASSERT_EQ(curves->numCurves(), 1u) << c.what;
        const GraphCurveData& curve = *curves->getCurve(0);
        EXPECT_EQ(curve.property, gKeptObject->set.properties()[0]) << c.what;
        ASSERT_EQ(curve.numSelectedKnots(), 1u) << c.what;
        uint32_t frame = 0;
        EXPECT_TRUE(curve.selectedKnotFrameIndex(0, frame));
        EXPECT_EQ(frame, c.selectedAfter) << c.what;
        EXPECT_EQ(curve.fitMax, 80.0f) << c.what;
        EXPECT_EQ(curve.fitMin, -5.0f) << c.what;
        EXPECT_TRUE(propertyEditorSelectionState().curveStates().empty()) << c.what;
    }
}

// An undo that removes the curve's object keeps the saved states, with one warning.
TEST_F(PropertyEditorSelectionStateTest, AGoneObjectKeepsTheSavedStates)
{
    gKeptObject = std::make_unique<KeptObject>(std::vector<uint32_t>{10, 20});
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    window->refreshSelectedPropertyView();
    window->saveEditorState();
    gKeptObject.reset();
    AnimLogWatch log;
    window->restoreEditorState();
    EXPECT_NE(log.text().find("PropertyEditorSelectionState::restoreStateData obsolete objectID"), std::string::npos)
        << log.text();
    EXPECT_EQ(propertyEditorSelectionState().curveStates().size(), 1u);
    // Found again at the next restore, the states go.
    gKeptObject = std::make_unique<KeptObject>(std::vector<uint32_t>{10, 20});
    window->restoreEditorState();
    EXPECT_TRUE(propertyEditorSelectionState().curveStates().empty());
}

}  // namespace
}  // namespace qorv
