/*
 * Drives the spline tools with no viewport: SplineToolUnderTest sits on top of a real tool class
 * and answers its hit tests, sampling and delegate lookup from fields that a test sets. A test
 * typically fills in what is hovered, calls VPMouseDown with a null viewport, then reads back the
 * action, the selection, the shapes of the spline or the history hint. Hover fields and the sample
 * have to be set before the press, because the press reads them through the overrides. Settings
 * records are shared between tools of one type and Preferences::Global is shared by all of them,
 * so a value written in one test can reach a later one unless it is put back. Table tests build a
 * fresh tool for each row, which keeps selection and action from carrying over.
 */
#include "spline/tools/VPSplineTools.h"

#include "app/Preferences.h"
#include "scene/History.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "texproject/Projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A tool of the given kind over a plain spline the test holds, with Shift as the test says.
template <class Base>
class SplineToolUnderTest : public Base {
public:
    // A const method that hands out a non-const pointer, which is why the delegate below has to be
    // mutable.
    SplineDelegate* getDelegate(Viewport*) const override { return noDelegate ? nullptr : &delegate; }
    // The this-> is required: Base is a template parameter, so an unqualified mShiftDown would not
    // be looked up in the base class.
    void holdShift(bool held) { this->mShiftDown = held; }
    typename Base::BoundingBox getShapeBoundingBox(int32_t, bool, bool) const override { return box; }
    typename Base::PixelSample sampleViewport(Viewport*, const vec4&) override { return sample; }
    // What the test set as hovered stays hovered through the press's hit tests.
    SplineSubPoint getPointAt(const vec4&, Viewport*, vec4&, vec4&, bool*) override { return this->hoveredPoint; }
    // Callers may pass a null region when they need just the shape index, so the region is written
    // only when there is somewhere to put it. Shape and region come from separate fields, and a
    // test has to set both consistently.
    int32_t getShapeAt(const vec4&, Viewport*, bool*, typename Base::ShapeRegion* region) override
    {
        if (region)
            *region = this->hoveredRegion;
        return this->hoveredShape;
    }

    mutable TestSplineDelegate delegate;
    // Makes getDelegate return null, which is how a tool sees that there is no vector layer to
    // work on.
    bool noDelegate = false;
    // Returned for whatever shape is asked about, so box tests need no real shape in the spline.
    typename Base::BoundingBox box;
    // Returned for whatever pixel is asked about. A test moves the pointer in the scene by
    // changing sample.position, not by passing another pixel to the press.
    typename Base::PixelSample sample;
};

using BaseToolUnderTest = SplineToolUnderTest<VPToolSpline>;

// Isolates the tests from two pieces of global state, the preferences and the pending history
// hint. Tool settings records are not covered, so a test that changes one has to reset it itself.
class VPToolSplineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reading the hint also empties it, so a hint left by an earlier test cannot satisfy or
        // break an expectation here.
        History::getAndClearHint();
        prefs = Preferences::Global;
    }
    void TearDown() override
    {
        // Lets a test switch snapping on in Preferences::Global without restoring it, even when
        // one of its assertions ends it early.
        Preferences::Global = prefs;
        History::getAndClearHint();
    }
    Preferences prefs;
};

// Activation overrides the chosen mode when the spline has no shapes: Rotate is set, yet both mode
// and action come out as Create. Once a shape exists the chosen mode survives, as the Scale half
// shows.
TEST_F(VPToolSplineTest, ActivationOnAnEmptySplineCreates)
{
    BaseToolUnderTest tool;
    tool.setMode(SplineToolAction::Rotate);
    tool.setActive(true);
    EXPECT_EQ(tool.mode(), SplineToolAction::Create);
    EXPECT_EQ(tool.action(), SplineToolAction::Create);
    EXPECT_EQ(tool.getActivationCount(), 2) << "a spline being edited counts the activation twice";
    tool.setActive(false);

    // One shape of three points is enough for the spline to stop counting as empty.
    addDelegateTestShape(*tool.delegate.spline, "A", 3);
    tool.setMode(SplineToolAction::Scale);
    tool.setActive(true);
    EXPECT_EQ(tool.action(), SplineToolAction::Scale);
    tool.setActive(false);

    // The point tool keeps the base's Create for the first gesture but shows Edit.
    SplineToolUnderTest<VPToolSplinePoint> point;
    point.setActive(true);
    EXPECT_EQ(point.mode(), SplineToolAction::Edit);
    EXPECT_EQ(point.action(), SplineToolAction::Create);
    point.setActive(false);
}

// Counts the refreshes a tool's activation asks of its spline.
class ToolDataCountingSpline : public SplineBase {
public:
    // Replaces the base's work with a counter, so the number seen is purely how often the tool
    // asked.
    void updateToolData() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(VPToolSplineTest, PickingAToolRefreshesItsSplinesToolDataOnce)
{
    BaseToolUnderTest tool;
    // Kept as a raw pointer of the derived type because the delegate's reference is typed as
    // SplineBase and has no counter. The reference holds the object, so nothing is deleted here.
    auto* spline = new ToolDataCountingSpline;
    tool.delegate.spline = SmartReference<SplineBase>(spline);
    tool.setActive(true);
    EXPECT_EQ(spline->refreshes, 1) << "once, though the tool base counts the activation twice";
    tool.setActive(false);
    EXPECT_EQ(spline->refreshes, 1) << "putting the tool down refreshes nothing";
    tool.setActive(true);
    EXPECT_EQ(spline->refreshes, 2);
    tool.setActive(false);
}

TEST_F(VPToolSplineTest, SettingsRecordsAreSharedPerTypeAndTheStampRecordByAll)
{
    VPToolSplinePoint a;
    VPToolSplinePoint b;
    VPToolSplineLine line;
    // Written through one instance and read through the other: 9 set on a is seen on b, while the
    // line tool has a record of its own at another address.
    a.settings().polygonSides = 9;
    EXPECT_EQ(b.settings().polygonSides, 9);
    EXPECT_NE(&line.settings(), &a.settings());
    ASSERT_NE(a.stampSettings, nullptr);
    EXPECT_EQ(a.stampSettings, line.stampSettings);
    EXPECT_EQ(a.stampSettings->unpackMethod, 2);
    EXPECT_EQ(a.stampSettings->projectMode, 1);
    // The record outlives a and b and TearDown does not touch it, so leaving 9 there would show up
    // in later tools of this type.
    a.settings().polygonSides = 6;
}

// Each row starts with points 1 and 2 of a four point shape selected, then makes one press and
// compares the action, the selected points and the shape selection. A press on an already selected
// point keeps the group, so that a drag can move all of it, while a press on an unselected one
// without Shift replaces the group.
TEST_F(VPToolSplineTest, PressesFollowTheActionAndWhatIsHovered)
{
    struct Case {
        const char* what;
        SplineToolAction mode;
        int32_t hoveredPoint;  // on shape 0
        bool hoveredShape;
        bool shift;
        int32_t button;
        bool taken;
        SplineToolAction actionAfter;
        // Compared in order, and the order is by point index, not by time of selection: with 1 and
        // 2 selected first and 0 added by Shift, the list reads 0, 1, 2.
        std::vector<int32_t> pointsAfter;  // selected points of shape 0
        bool shapeSelected;
    };
    const Case cases[] = {
        {"empty space starts a box", SplineToolAction::Edit, -1, false, false, 1, true, SplineToolAction::BoxSelect,
         {}, true},
        {"a shape body selects the shape", SplineToolAction::Edit, -1, true, false, 1, true, SplineToolAction::Edit,
         {}, true},
        {"a selected point keeps the others", SplineToolAction::Edit, 1, true, false, 1, true,
         SplineToolAction::Edit, {1, 2}, true},
        {"shift adds an unselected point", SplineToolAction::Edit, 0, true, true, 1, true, SplineToolAction::Edit,
         {0, 1, 2}, true},
        {"an unselected point alone", SplineToolAction::Edit, 0, true, false, 1, true, SplineToolAction::Edit, {0},
         true},
        {"Delete keeps its action", SplineToolAction::Delete, 0, true, false, 1, true, SplineToolAction::Delete, {0},
         true},
        {"Handles keeps its action", SplineToolAction::Handles, 0, true, false, 1, true, SplineToolAction::Handles,
         {0}, true},
        {"Rotate turns to Edit", SplineToolAction::Rotate, 0, true, false, 1, true, SplineToolAction::Edit, {0}, true},
        {"the right button is not taken", SplineToolAction::Edit, 0, true, false, 3, false, SplineToolAction::Edit,
         {1, 2}, true},
    };
    for (const Case& c : cases) {
        BaseToolUnderTest tool;
        const int32_t shape = addDelegateTestShape(*tool.delegate.spline, "A", 4);
        tool.setActive(true);
        tool.setMode(c.mode);
        // The mode is what the tool goes back to after a gesture and the action is what the
        // current gesture does. Both are set so that the press starts in the state the row names.
        tool.setAction(c.mode);
        tool.delegate.selectPoint(shape, 1, false, false);
        // The third argument adds to the selection. With false here point 1 would be dropped, and
        // the rows expecting {1, 2} would fail.
        tool.delegate.selectPoint(shape, 2, true, false);
        // This row starts with nothing selected, so the selected shape afterwards can only come
        // from the press. The comma keeps both clears under the unbraced if; as two statements the
        // second would run for every row. The comparison goes through std::string to compare text,
        // not pointers.
        if (c.what == std::string("a shape body selects the shape"))
            tool.delegate.clearShapeSelection(), tool.delegate.clearPointSelection();
        // The initializer order is point, then shape. With no point hovered both are -1, so the
        // press falls through to the shape under the pointer or to empty space.
        tool.hoveredPoint = SplineSubPoint{c.hoveredPoint, c.hoveredPoint >= 0 ? shape : -1};
        tool.hoveredShape = c.hoveredShape ? shape : -1;
        tool.holdShift(c.shift);

        EXPECT_EQ(tool.VPMouseDown(nullptr, vec4(5, 6, 0, 0), c.button, false), c.taken) << c.what;
        EXPECT_EQ(tool.action(), c.actionAfter) << c.what;
        std::vector<int32_t> points;
        for (const SplineIndex& p : tool.delegate.getSelectedPoints())
            points.push_back(p.point);
        EXPECT_EQ(points, c.pointsAfter) << c.what;
        EXPECT_EQ(tool.delegate.shapeIsSelected(shape), c.shapeSelected) << c.what;
        tool.setActive(false);
    }
}

// Without a vector layer the tools take nothing and change nothing.
TEST_F(VPToolSplineTest, WithoutADelegateNothingIsTaken)
{
    SplineToolUnderTest<VPToolSplinePoint> point;
    point.noDelegate = true;
    // A hovered shape gives the press something it would otherwise take, so the refusal is down to
    // the missing delegate.
    point.hoveredShape = 0;
    EXPECT_FALSE(point.VPMouseDown(nullptr, vec4(1, 1, 0, 0), 1, false));
    // The two deletes have no expectation of their own: they pass by returning without touching
    // the null delegate.
    point.deleteSelection(nullptr);
    point.onGlobalDelete();
}

// Create: clicks start a shape, continue it and close it on its first point.
TEST_F(VPToolSplineTest, CreateClicksStartContinueAndCloseAShape)
{
    BaseToolUnderTest tool;
    SplineBase& spline = *tool.delegate.spline;
    tool.setActive(true);
    ASSERT_EQ(tool.action(), SplineToolAction::Create);
    // One full click, press and release. The hovered shape follows from the hovered point, so a
    // click on nothing is also beside every shape. The release matters as well: it returns the
    // action to Create, which the next click depends on.
    auto click = [&](vec4 at, SplineSubPoint hovered) {
        tool.hoveredPoint = hovered;
        tool.hoveredShape = hovered.shape;
        tool.sample.position = at;
        const bool taken = tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false);
        tool.VPMouseUp(nullptr);
        return taken;
    };
    const SplineSubPoint nothing{};

    // Asks what a click would do without doing it, based on what is hovered and on the shape being
    // created. Nothing is hovered and no shape exists yet, so the answer is to start one.
    EXPECT_EQ(tool.whatDoesAClickDo(nullptr), VPToolSpline::ClickStartShape);
    EXPECT_TRUE(click(vec4(0.1f, 0.1f, 0, 1), nothing));
    ASSERT_EQ(spline.getShapeCount(), 1);
    EXPECT_EQ(spline.getShape(0).name, "Shape 1");
    EXPECT_EQ(spline.getShape(0).points[0].position, vec4(0.1f, 0.1f, 0, 1));
    EXPECT_EQ(tool.createdShape, 0);
    EXPECT_EQ(History::getAndClearHint(), "Add Spline Point");
    EXPECT_EQ(tool.action(), SplineToolAction::Create) << "the release returns to the mode";

    EXPECT_EQ(tool.whatDoesAClickDo(nullptr), VPToolSpline::ClickAddPoint);
    EXPECT_TRUE(click(vec4(0.5f, 0.1f, 0, 1), nothing));
    EXPECT_TRUE(click(vec4(0.5f, 0.6f, 0, 1), nothing));
    // Three clicks make three points, because the click that starts the shape also places its
    // first point.
    ASSERT_EQ(spline.getShape(0).size(), 3);
    EXPECT_TRUE(tool.delegate.pointIsSelected(0, 2)) << "the new point is selected";

    // The shape's own points other than the closing one take the press and add nothing.
    tool.hoveredPoint = SplineSubPoint{1, 0};
    EXPECT_EQ(tool.whatDoesAClickDo(nullptr), VPToolSpline::ClickOwnPoint);
    EXPECT_TRUE(click(vec4(0.5f, 0.1f, 0, 1), SplineSubPoint{1, 0}));
    EXPECT_EQ(spline.getShape(0).size(), 3);

    // The earlier clicks left their own hint, and clearing it ensures that the one read below
    // comes from the closing press.
    History::getAndClearHint();
    tool.hoveredPoint = SplineSubPoint{0, 0};
    EXPECT_EQ(tool.whatDoesAClickDo(nullptr), VPToolSpline::ClickCloseShape);
    tool.hoveredShape = 0;
    tool.sample.position = vec4(0.1f, 0.1f, 0, 1);
    // Pressed without the click helper, because the Handles action and closedShapeThisPress are
    // checked while the button is still down, before the release resets the action.
    EXPECT_TRUE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false));
    EXPECT_TRUE(spline.getShape(0).looped);
    // Closing sets the looped flag and adds no second point on top of the first, so the count
    // stays at 3.
    EXPECT_EQ(spline.getShape(0).size(), 3);
    EXPECT_EQ(tool.action(), SplineToolAction::Handles);
    EXPECT_TRUE(tool.closedShapeThisPress);
    EXPECT_EQ(History::getAndClearHint(), "Finish Spline Shape");
    tool.VPMouseUp(nullptr);

    // Meta starts a new shape whatever is selected.
    tool.metaHeld = true;
    EXPECT_TRUE(click(vec4(0.8f, 0.8f, 0, 1), nothing));
    EXPECT_EQ(spline.getShapeCount(), 2);
    EXPECT_EQ(spline.getShape(1).name, "Shape 2");
    tool.setActive(false);
}

// The point edit the pointer describes: the pressed or hovered point, the handle a
// Handles drag pulls out, the sampled position and the event's camera ray.
TEST_F(VPToolSplineTest, TheInputUpdateDescribesThePointerAsAPointEdit)
{
    // One row is one call of updateInputParams. The element depends on the action: Edit names the
    // point itself, while Handles names the outgoing handle, or the incoming one when
    // pullFirstHandle is set.
    struct Case {
        const char* what;
        bool press;
        SplineToolAction action;
        bool pullFirst;
        SplinePointElement expected;
    };
    const Case cases[] = {
        {"a press on a point", true, SplineToolAction::Edit, false, SplinePointElement::Point},
        {"Handles pulls the second handle", true, SplineToolAction::Handles, false, SplinePointElement::OutHandle},
        {"the pen's first point pulls the first", true, SplineToolAction::Handles, true,
         SplinePointElement::InHandle},
        {"a move names the hovered point", false, SplineToolAction::Edit, false, SplinePointElement::Point},
    };
    for (const Case& c : cases) {
        BaseToolUnderTest tool;
        addDelegateTestShape(*tool.delegate.spline, "A", 3);
        tool.setAction(c.action);
        tool.pullFirstHandle = c.pullFirst;
        tool.hoveredPoint = SplineSubPoint{2, 0};
        // For a move the pressed point is empty, so the 2 expected in currentParams must come from
        // the hovered point.
        tool.pressedPoint = c.press ? SplineSubPoint{2, 0} : SplineSubPoint{};
        // The scene position, the ray and the pixel all differ, so a mix-up between value,
        // rayDirection and pointer would show.
        tool.sample.position = vec4(3, 4, 5, 1);
        tool.eventRayDirection = vec4(0, 0, -1, 0);
        tool.updateInputParams(nullptr, vec4(10, 20, 0, 0), c.press, false);
        EXPECT_EQ(tool.currentParams.point, 2) << c.what;
        EXPECT_EQ(tool.currentParams.element, c.expected) << c.what;
        EXPECT_EQ(tool.currentParams.value, vec4(3, 4, 5, 1)) << c.what;
        EXPECT_EQ(tool.currentParams.rayDirection, vec4(0, 0, -1, 0)) << c.what;
        EXPECT_EQ(tool.currentParams.submesh, nullptr) << "nothing paintable was hit";
        EXPECT_EQ(tool.pointer, vec4(10, 20, 0, 0));
        // pressParams is filled on a press and left alone by a move, so it still holds -1 in the
        // last row.
        EXPECT_EQ(tool.pressParams.point, c.press ? 2 : -1) << c.what;
    }
}

// A surface spline takes a point only where the pointer is over a mesh.
TEST_F(VPToolSplineTest, ASurfaceSplineAddsNothingBesideTheMesh)
{
    BaseToolUnderTest tool;
    // Swapped in before activation, because activation looks at the spline: being empty, it puts
    // the tool in Create, where a press would normally add a point.
    tool.delegate.spline = SmartReference<SplineBase>(new GeodesicSpline());
    tool.setActive(true);
    tool.hoveredPoint = SplineSubPoint{};
    tool.hoveredShape = -1;
    // A null hitObject means the pointer is over no mesh. The press still returns true, so a miss
    // beside the model is not passed on to anything else.
    tool.sample.hitObject = nullptr;
    EXPECT_TRUE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false)) << "the press is taken";
    EXPECT_EQ(tool.delegate.spline->getShapeCount(), 0);
    tool.setActive(false);
}

// The same press that adds a point with the base tool in Create starts a box selection here, since
// the spline already has a shape.
TEST_F(VPToolSplineTest, ThePointToolEditsWithoutCreating)
{
    SplineToolUnderTest<VPToolSplinePoint> tool;
    const int32_t shape = addDelegateTestShape(*tool.delegate.spline, "A", 4);
    tool.setActive(true);
    tool.hoveredShape = -1;
    EXPECT_TRUE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false));
    EXPECT_EQ(tool.action(), SplineToolAction::BoxSelect);
    EXPECT_EQ(tool.delegate.spline->getShapeCount(), 1) << "no point added";
    // Ends the box selection first, so that the next press starts as a new gesture.
    tool.VPMouseUp(nullptr);

    tool.hoveredShape = shape;
    tool.holdShift(false);
    EXPECT_TRUE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false));
    EXPECT_TRUE(tool.delegate.shapeIsSelected(shape));
    EXPECT_FALSE(tool.clickChangedSelection) << "a body press does not count as a selection change here";
    EXPECT_FALSE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 3, false));

    // Only a held point snaps to the grid.
    Preferences::Global.vectorSnapEnabled = Preferences::Global.vectorSnapGrid = true;
    tool.mouseHeld = false;
    EXPECT_FALSE(tool.shouldSnapToGrid());
    tool.mouseHeld = true;
    tool.setAction(SplineToolAction::Edit);
    tool.pressedPoint = SplineSubPoint{1, shape};
    EXPECT_TRUE(tool.shouldSnapToGrid());
    // With this value the tool stops editing curve fragments and the segments bit leaves the
    // selection mode, so a curve between points can no longer be picked.
    tool.settings().clickOnCurve = 2;
    EXPECT_FALSE(tool.wantsToEditFragment());
    EXPECT_EQ(tool.getSelectionMode() & SplineFeatureSegments, 0u);
    // The point tools share this record, so the 2 would otherwise stay set for later tests.
    tool.settings().clickOnCurve = 1;
    tool.setActive(false);
}

// The pen decides on activation whether it will extend an open shape from its start. It does so
// with nothing selected or with the first point selected; a later point or a looped shape rules it
// out.
TEST_F(VPToolSplineTest, ThePenContinuesAnOpenShapeFromItsStart)
{
    struct Case {
        const char* what;
        int32_t selectedPoint;  // of shape 0, -1 for none
        bool looped;
        bool extend;
    };
    for (const Case& c : {Case{"nothing selected", -1, false, true}, Case{"the first point", 0, false, true},
                          Case{"a later point", 1, false, false}, Case{"a looped shape", 0, true, false}}) {
        SplineToolUnderTest<VPToolSplinePen> pen;
        addDelegateTestShape(*pen.delegate.spline, "A", 3);
        pen.delegate.spline->setShapeLooped(0, c.looped);
        if (c.selectedPoint >= 0)
            pen.delegate.selectPoint(0, c.selectedPoint, false, false);
        // Set in each pass because pens share the record: activation resets it to 0, and without
        // this line the later passes would find the 0 of the pass before and prove nothing.
        pen.settings().clickOnCurve = 2;
        pen.setActive(true);
        EXPECT_EQ(pen.extendOpenShape, c.extend) << c.what;
        EXPECT_EQ(pen.action(), SplineToolAction::Create) << c.what;
        EXPECT_EQ(pen.settings().clickOnCurve, 0) << c.what;
        pen.setActive(false);
    }

    // Control on a point arms its deletion; a double click ends the shape.
    SplineToolUnderTest<VPToolSplinePen> pen;
    addDelegateTestShape(*pen.delegate.spline, "A", 3);
    pen.setActive(true);
    pen.hoveredPoint = SplineSubPoint{1, 0};
    EXPECT_FALSE(pen.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 3, false)) << "a right press finds no point";
    // Selects a point first, so that the empty selection checked below is the work of the press.
    pen.delegate.selectPoint(0, 2, false, false);
    // The last argument marks a double click. It is taken, and clears both the point and the shape
    // selection.
    EXPECT_TRUE(pen.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, true));
    EXPECT_TRUE(pen.delegate.getSelectedPoints().empty());
    EXPECT_FALSE(pen.delegate.shapeIsSelected(0));
    pen.setActive(false);
}

// The region under the press picks the action: a box corner scales, the ring rotates, the body
// edits, and no region starts a box selection. The hovered shape is selected by the same press,
// widget or not.
TEST_F(VPToolSplineTest, TheSelectToolPicksItsTransformFromThePressedWidget)
{
    struct Case {
        VPToolSpline::ShapeRegion region;
        int32_t hovered;
        SplineToolAction expected;
    };
    const Case cases[] = {
        {VPToolSpline::ShapeRegion::BoxCorner1, 0, SplineToolAction::Scale},
        {VPToolSpline::ShapeRegion::RotateRing, 0, SplineToolAction::Rotate},
        {VPToolSpline::ShapeRegion::Body, 0, SplineToolAction::Edit},
        {VPToolSpline::ShapeRegion::None, -1, SplineToolAction::BoxSelect},
    };
    for (const Case& c : cases) {
        SplineToolUnderTest<VPToolSplineSelect> tool;
        addDelegateTestShape(*tool.delegate.spline, "A", 3);
        tool.setActive(true);
        tool.hoveredShape = c.hovered;
        tool.hoveredRegion = c.region;
        EXPECT_TRUE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 0), 1, false));
        EXPECT_EQ(tool.action(), c.expected) << int(c.region);
        // With hovered at -1 the shape must stay unselected, since pressing on empty space selects
        // nothing.
        EXPECT_EQ(tool.delegate.shapeIsSelected(0), c.hovered == 0);
        tool.setActive(false);
    }
    SplineToolUnderTest<VPToolSplineSelect> tool;
    tool.setActive(true);
    tool.mouseHeld = true;
    tool.hoveredRegion = VPToolSpline::ShapeRegion::Body;
    EXPECT_FALSE(tool.transformsAvailable()) << "held over a body in Edit: a move, not a transform";
    // Nothing but the region changes between the two checks, so the different answer comes from
    // the region alone.
    tool.hoveredRegion = VPToolSpline::ShapeRegion::BoxCorner3;
    EXPECT_TRUE(tool.transformsAvailable());
    tool.setActive(false);
}

TEST_F(VPToolSplineTest, SelectionAndSnapModesFollowTheActionAndPreferences)
{
    struct Case {
        SplineToolAction action;
        bool handles;
        bool snapOn, snapPoints, snapLines;
        // Bit masks, compared as plain numbers. Edit with editable handles gives a selection of 7
        // and Create without them gives 3, a difference of 4. Subdivide with all snapping on gives
        // a snap of 10, and Mold without point snapping gives 8, a difference of 2.
        uint32_t selection, snap;
    };
    const Case cases[] = {
        {SplineToolAction::Edit, true, true, true, true, 7, 2},
        {SplineToolAction::Create, false, true, true, true, 3, 2},
        {SplineToolAction::Subdivide, true, true, true, true, 11, 10},
        {SplineToolAction::Mold, true, true, false, true, 11, 8},
        {SplineToolAction::Handles, true, true, true, true, 7, 0},
        {SplineToolAction::Rotate, true, false, true, true, 3, 0},
    };
    // No activation is needed, as both masks are computed from the action, the handles flag and
    // the preferences at the moment of the call.
    for (const Case& c : cases) {
        BaseToolUnderTest tool;
        tool.setAction(c.action);
        tool.handlesEditable = c.handles;
        Preferences::Global.vectorSnapEnabled = c.snapOn;
        Preferences::Global.vectorSnapPoints = c.snapPoints;
        Preferences::Global.vectorSnapSplines = c.snapLines;
        EXPECT_EQ(tool.getSelectionMode(), c.selection) << int(c.action);
        EXPECT_EQ(tool.getSnapMode(), c.snap) << int(c.action);
    }

    BaseToolUnderTest tool;
    tool.setMode(SplineToolAction::Edit);
    // In Edit without point editing the corner rounding widget is offered but the box and centroid
    // are not. Switching the mode to Scale below brings those two in.
    tool.pointEditing = false;
    EXPECT_TRUE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::CornerRound));
    EXPECT_FALSE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::Centroid));
    EXPECT_FALSE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::BoxCorner2));
    EXPECT_FALSE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::Reserved));
    tool.setMode(SplineToolAction::Scale);
    EXPECT_TRUE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::BoxCorner2));
    EXPECT_TRUE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::Centroid));
    tool.settings().allowRotate = false;
    EXPECT_FALSE(tool.shapeWidgetIsAvailable(VPToolSpline::ShapeRegion::RotateRing));
    // The record is shared by the tools of this type, so rotation has to be allowed again for the
    // tests that follow.
    tool.settings().allowRotate = true;
}

TEST_F(VPToolSplineTest, CursorsShowTheResizeDiagonalOfTheHoveredCorner)
{
    BaseToolUnderTest tool;
    // The spline is empty, but the overridden bounding box stands for any index, so 0 is enough to
    // count as hovering a shape.
    tool.hoveredShape = 0;
    tool.box.origin = vec4(0, 0, 0, 0);
    tool.box.axisU = vec4(1, 0, 0, 0);
    tool.box.axisV = vec4(0, 1, 0, 0);
    tool.box.lengthU = 10.0f;
    tool.box.lengthV = 10.0f;
    // The corners run around the box from the far one: origin + 10 U + 10 V is (10, 10), then (0,
    // 10), the origin itself, and (10, 0).
    EXPECT_EQ(tool.box.getPoint(0), vec4(10, 10, 0, 0));
    EXPECT_EQ(tool.box.getPoint(1), vec4(0, 10, 0, 0));
    EXPECT_EQ(tool.box.getPoint(2), vec4(0, 0, 0, 0));
    EXPECT_EQ(tool.box.getPoint(3), vec4(10, 0, 0, 0));
    // Opposite corners lie on one diagonal and share a cursor, so 0 and 2 give 6 while 1 and 3
    // give 7.
    const int32_t expected[4] = {6, 7, 6, 7};
    for (int32_t corner = 0; corner < 4; ++corner) {
        // Computed by adding to BoxCorner0, which relies on the four corner values being
        // consecutive in the enum.
        tool.hoveredRegion = VPToolSpline::ShapeRegion(int32_t(VPToolSpline::ShapeRegion::BoxCorner0) + corner);
        EXPECT_EQ(tool.getMouseCursor(nullptr, 0, 0), expected[corner]) << corner;
    }
    tool.hoveredRegion = VPToolSpline::ShapeRegion::Body;
    EXPECT_EQ(tool.getMouseCursor(nullptr, 0, 0), 0);
    // The body is still hovered, so the changed cursor is due to the mode.
    tool.setMode(SplineToolAction::Measure);
    EXPECT_EQ(tool.getMouseCursor(nullptr, 0, 0), 2);
}

// With a shape selected the delete removes the whole shape, and the shapes after it move down: B,
// added second, is then found at index 0.
TEST_F(VPToolSplineTest, TheGlobalDeleteTakesShapesOrClearsPoints)
{
    BaseToolUnderTest tool;
    const int32_t a = addDelegateTestShape(*tool.delegate.spline, "A", 4);
    addDelegateTestShape(*tool.delegate.spline, "B", 4);
    tool.delegate.selectShape(a, false, false);
    tool.onGlobalDelete();
    ASSERT_EQ(tool.delegate.spline->getShapeCount(), 1);
    EXPECT_EQ(tool.delegate.spline->getShape(0).name, "B");

    // Nothing selected: the tool's own delete, which deletes nothing.
    tool.delegate.clearShapeSelection(), tool.delegate.clearPointSelection();
    tool.onGlobalDelete();
    EXPECT_EQ(tool.delegate.spline->getShapeCount(), 1);
    EXPECT_TRUE(tool.delegate.getSelectedPoints().empty());
}

TEST_F(VPToolSplineTest, StampShapes)
{
    // The default: a square with its top right corner cut off.
    const PackedShape base = VPToolSpline::defaultStampShape();
    // Four corners less the one cut off, plus the two points that replace it, make five.
    ASSERT_EQ(base.points.size(), 5u);
    EXPECT_TRUE(base.looped);
    // The angles add up to 405 degrees, the same as 45, so the uncut corner would be at about
    // (0.707, 0.707). Point 3 lies 0.3 below it at (0.707, 0.407), and point 4 lies 0.3 to its
    // left at (0.407, 0.707).
    EXPECT_NEAR(base.points[3].position.x, std::cos(2.3561926f + 4.712389f), 1e-5f);
    EXPECT_NEAR(base.points[3].position.y, std::sin(2.3561926f + 4.712389f) - 0.3f, 1e-5f);
    EXPECT_NEAR(base.points[4].position.x, base.points[3].position.x - 0.3f, 1e-5f);
    EXPECT_NEAR(base.points[4].position.y, base.points[3].position.y + 0.3f, 1e-5f);

    struct Case {
        int32_t sides;
        bool star;
        size_t points;
    };
    // Fewer than three sides are raised to three, so 0 and 2 both give a triangle. A star has two
    // points a side, so 5 gives 10.
    for (const Case& c : {Case{0, false, 3}, Case{2, false, 3}, Case{3, false, 3}, Case{3, true, 6}, Case{6, false, 6},
                          Case{5, true, 10}}) {
        VPToolSplinePoly poly;
        poly.settings().polygonSides = c.sides;
        poly.settings().polygonStar = c.star;
        // The settings alone do not change the stamp; the shape is made from them when this is
        // called.
        poly.buildShape();
        EXPECT_EQ(poly.stampShape.points.size(), c.points) << c.sides << (c.star ? " star" : "");
        EXPECT_STREQ(poly.getInitialShapeName(), c.star ? "Star" : "Polygon");
    }
    VPToolSplinePoly hexagon;
    hexagon.settings().polygonSides = 6;
    // The last row above left the star on in the shared record, and this hexagon would otherwise
    // come out with twelve points.
    hexagon.settings().polygonStar = false;
    hexagon.buildShape();
    // Starts at 150 degrees and adds 60 for each point, wrapping at 360: the fifth is 390, written
    // as 30, and the sixth 450, written as 90.
    const float degrees[6] = {150, 210, 270, 330, 30, 90};
    for (size_t i = 0; i < 6; ++i) {
        const vec4 p = hexagon.stampShape.points[i].position;
        float a = std::atan2(p.y, p.x) * 57.29578f;
        // atan2 returns angles from -180 to 180 degrees, so the point at 210 comes back as -150
        // and needs a full turn added before the comparison.
        if (a < 0)
            a += 360.0f;
        EXPECT_NEAR(a, degrees[i], 1e-3f) << i;
    }

    VPToolSplineOval oval;
    // No buildShape call is needed: the oval already has its four points once constructed.
    ASSERT_EQ(oval.stampShape.points.size(), 4u);
    EXPECT_EQ(oval.stampShape.points[1].position, vec4(-1, 0, 0, 0));
    // The point is at x = -1 while its handle has x = 0, so handles are stored as offsets from
    // their point. This one points straight down, along the tangent of the oval there.
    EXPECT_EQ(oval.stampShape.points[1].outHandle, vec4(0, -0.55228f, 0, 0));
    EXPECT_TRUE(oval.discardEmptyCreatedShape);
    EXPECT_FALSE(oval.pointEditing);
}

// The order is part of the result, since the whole list of names is compared. The tile tool
// depends on the projector mode of the layer's surface and is placed last, after the nine that are
// there in either case.
TEST_F(VPToolSplineTest, AVectorLayerPlacesItsToolsInOrder)
{
    EffectSpline layer;
    std::vector<SmartReference<VPTool>> tools;
    layer.placeTools(tools);
    std::vector<std::string> names;
    for (const SmartReference<VPTool>& t : tools)
        names.push_back(t->getName());
    const std::vector<std::string> expected = {"Spline Select", "Spline Point", "Spline Pen",
                                               "Spline Brush",  "Spline Curve", "Spline Line",
                                               "Spline Rect",   "Spline Oval",  "Spline Poly"};
    EXPECT_EQ(names, expected);

    layer.style().surface.projector.mode = Projector::TileStrip;
    // Emptied first so that the count below covers the second placement alone.
    tools.clear();
    layer.placeTools(tools);
    // An ASSERT, because back() on an empty vector would be undefined.
    ASSERT_EQ(tools.size(), 10u);
    EXPECT_EQ(tools.back()->getType(), VPToolSplineTile::kType);
}

}  // namespace
}  // namespace qorv
