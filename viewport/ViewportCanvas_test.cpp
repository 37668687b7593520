// The 2D canvas without the device: its two lists and what their items do, the
// view-mode steps, the routing of mouse input to the active tool, drops and the
// workspace state.
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportSamplerInput.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "material/DragPayloadMaterial.h"
#include "paint/InputSmoother.h"
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "render/VPGuides.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/LayerPainterSurface.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/SplineToolShared.h"
#include "viewport/VPCast.h"
#include "viewport/ViewportNode.h"
#include "viewport/ViewportTestSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A tool that takes presses as told and counts the canvas calls it hears.
class CanvasTool : public test::RecordingTool {
public:
    // The return value decides the rest of the stroke: with accept false the canvas sends neither
    // the drags nor the release that follow. The parameters are kept in last even for a press that
    // is then refused.
    bool canvasMouseDown(const CanvasInputParams& p) override
    {
        ++downs;
        last = p;
        return accept;
    }
    // Each drag is kept twice. dragPoints holds the whole sequence, so several drags out of one
    // tick can be told apart, while last is overwritten and shows the newest event alone.
    void canvasMouseDrag(const CanvasInputParams& p) override
    {
        ++drags;
        dragPoints.push_back({p.x, p.y, p.pen.pressure});
        last = p;
    }
    // Releases and plain moves are counted without touching last, so a test can finish a stroke,
    // move the pointer and still read the parameters of the stroke's final drag.
    void canvasMouseUp(const CanvasInputParams&) override { ++ups; }
    void canvasMouseMove(const CanvasInputParams&) override { ++moves; }
    // Answered from a plain flag, so one tool object can be switched between tracing and not
    // tracing from stroke to stroke.
    bool tracesEveryMotion() const override { return traces; }
    bool focusedInputKey(const Input&) override { return takesKeys; }

    // Appends one entry per call, so comparing the list with a single viewport checks both which
    // canvas was handed over and that it was drawn just once.
    void drawCanvasOverlay(const CanvasDrawParams& p) override { drawn.push_back(p.viewport); }

    bool accept = true, takesKeys = false, traces = false;
    int downs = 0, drags = 0, ups = 0, moves = 0;
    CanvasInputParams last;
    std::vector<std::array<float, 3>> dragPoints;  // x, y, pen pressure of each drag
    std::vector<Viewport*> drawn;
};

// A spline tool that shows its plane in the viewports it is told to.
class SplineTool : public CanvasTool, public SplineToolShared {
public:
    // With usable still null no real viewport qualifies; a test has to name one before the tool
    // asks for the spline-plane button.
    bool canUseVPForSplinePlane(Viewport* viewport) const override { return viewport == usable; }
    Viewport* usable = nullptr;
};

// A guide that remembers where it was drawn. Its scale starts at 0, a value no check expects, so
// reading 1 afterwards proves the canvas's draw parameters arrived.
class CanvasGuide : public VPGuide {
public:
    void drawCanvasOverlay(const CanvasDrawParams& p) override
    {
        drawn.push_back(p.viewport);
        scale = p.scale;
    }
    std::vector<Viewport*> drawn;
    float scale = 0.0f;
};

// Sets up a 256-point square canvas at the window's origin, so that window and canvas coordinates
// agree and one point is 1/256 of the UV range at zoom 1. Tests that must tell the two coordinate
// systems apart set other bounds themselves. A viewport that asks to take the canvas's place ends
// up in replacement instead of in a split tree.
class ViewportCanvasTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        test::ViewportFixture::SetUp();
        canvas = new ViewportCanvas();
        canvas->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
        // Stands in for the split tree: the requested viewport is held here and the canvas itself
        // stays, so one test can choose many items in turn. The lambda captures the fixture, which
        // has to outlive the canvas; TearDown releases the canvas first.
        canvas->setViewportHandler = [this](Viewport* v) { replacement = v; };
    }
    void TearDown() override
    {
        // The selection is static and points at this fixture's own project member, which dies with
        // the test, so it must be cleared before the next test looks at it.
        LayerProject::selected = nullptr;
        MaterialAssignment::clearScenePreview();
        // Both references are dropped before the base fixture's tear-down, the reverse of the
        // order in SetUp.
        replacement = nullptr;
        canvas = nullptr;
        test::ViewportFixture::TearDown();
    }

    // Turns a menu into a list that can be compared whole, order included. An item with an empty
    // caption is written as "-", which is how separators show up in the expected lists.
    static std::vector<std::string> captions(const Menu* menu)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const std::string& caption = menu->getItem(int(i))->caption;
            out.push_back(caption.empty() ? "-" : caption);
        }
        return out;
    }
    // Finds the first item whose caption matches exactly, or null. It does not look into submenus,
    // so a camera by name has to be searched for in the submenu of item 0. Callers that use the
    // result straight away rely on the caption being listed.
    static Menu::MenuItem* find(const Menu* menu, const std::string& caption)
    {
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItem(int(i))->caption == caption)
                return menu->getItem(int(i));
        return nullptr;
    }
    // Fetched from the list at every use rather than kept, so the tests read the items as they
    // stand after the latest rebuild.
    Menu* cameraMenu() const { return canvas->getCameraList()->getMenu().get(); }
    Menu* modeMenu() const { return canvas->getViewModeList()->getMenu().get(); }
    // Null in two cases: nothing was asked to replace the canvas, or the replacement is not a 3D
    // viewport. One assertion on it therefore covers both.
    ViewportScene* replaced() const { return dynamic_cast<ViewportScene*>(replacement.get()); }
    // Bit n of the mask stands for channel n, so (1 << 1) | (1 << 4), which is 18, gives channels
    // 1 and 4. Only the static selection changes and no event is sent, so the canvas's list and
    // caption stay as they were until something refreshes them.
    void selectProject(uint32_t channels)
    {
        project.channels = ChannelBitmask(channels);
        LayerProject::selected = &project;
    }
    std::string caption() const { return canvas->getViewModeList()->getText(); }

    SmartReference<ViewportCanvas> canvas;
    // Keeps the viewport the handler received alive for the checks. Tests set it to null before
    // choosing another item, so that a result left from an earlier choice cannot pass for the new
    // one.
    SmartReference<Viewport> replacement;
    LayerProject project;
};

TEST_F(ViewportCanvasTest, CameraListHoldsCamerasLightsOnlyWhenThereAreAnyAndTheViews)
{
    Scene* scene = editor->getScene();
    std::vector<SceneObject*> lights;
    scene->findObjectsByType(lights, LightSceneObject::kType);
    // The first expected list has no "Lights" entry, which holds only while the scene has no
    // light; a fatal assert stops here if the default scene ever gains one.
    ASSERT_TRUE(lights.empty());
    canvas->onBuildCameraList();
    // Nine entries, with "Canvas" at index 1. Once a light exists "Lights" takes index 1 and the
    // count becomes 10, so fixed positions after the cameras depend on the scene's contents.
    EXPECT_EQ(captions(cameraMenu()), (std::vector<std::string>{"Cameras", "Canvas", "Perspective", "Top", "Bottom",
                                                                 "Left", "Right", "Front", "Back"}));
    // The submenu holds the scene's cameras first, then a separator, then the item that makes a
    // new one.
    EXPECT_EQ(captions(cameraMenu()->getItem(0)->submenu.get()),
              (std::vector<std::string>{scene->camera->name, "-", "New Camera"}));
    EXPECT_EQ(std::string(canvas->getCameraList()->getText()), "Canvas");

    SmartReference<LightSceneObject> light(new LightSceneObject(scene));
    light->name = "Key";
    scene->addObject(SmartReference<SceneObject>(light.get()));
    canvas->onBuildCameraList();
    ASSERT_EQ(cameraMenu()->getItem(1)->caption, "Lights");
    EXPECT_EQ(captions(cameraMenu()->getItem(1)->submenu.get()), std::vector<std::string>{"Key"});
    // Rebuilding replaces the items rather than adding to them.
    EXPECT_EQ(cameraMenu()->getItemCount(), 10u);

    // Looking through the light leaves the canvas for a 3D viewport.
    cameraMenu()->getItem(1)->submenu->getItem(0)->callback(nullptr);
    ASSERT_NE(replaced(), nullptr);
    // A light is not a camera object, so the new viewport looks through a virtual camera instead
    // of one of the scene's cameras.
    EXPECT_EQ(replaced()->getVirtualCamera() != nullptr, true);
}

TEST_F(ViewportCanvasTest, NewCameraIsNumberedByTheCamerasBeforeAndBecomesTheNewViewportsCamera)
{
    Scene* scene = editor->getScene();
    SmartReference<CameraSceneObject> second(new CameraSceneObject(scene));
    second->name = "Second";
    scene->addObject(SmartReference<SceneObject>(second.get()));
    canvas->onBuildCameraList();
    Menu* cameras = cameraMenu()->getItem(0)->submenu.get();
    Menu::MenuItem* item = find(cameras, "New Camera");
    ASSERT_NE(item, nullptr);
    item->callback(nullptr);

    ASSERT_NE(replaced(), nullptr);
    CameraSceneObject* made = replaced()->getCurrentCamera();
    ASSERT_NE(made, nullptr);
    // The number is the count of cameras before the new one is made: the scene's own and "Second"
    // are two, hence "Camera 2", although it is the third camera.
    EXPECT_EQ(made->name, "Camera 2");
    EXPECT_NE(made, scene->camera);
    EXPECT_NE(made, second.get());
    std::vector<SceneObject*> all;
    scene->findObjectsByType(all, CameraSceneObject::kType);
    // The new camera joins the scene as well as the viewport: two before, three now.
    EXPECT_EQ(all.size(), 3u);

    // A scene camera's item makes it the new viewport's camera.
    replacement = nullptr;
    // The scene gained a camera since the list was last built, so the list is built again before
    // an item is looked up in it.
    canvas->onBuildCameraList();
    find(cameraMenu()->getItem(0)->submenu.get(), "Second")->callback(nullptr);
    ASSERT_NE(replaced(), nullptr);
    EXPECT_EQ(replaced()->getCurrentCamera(), second.get());
}

TEST_F(ViewportCanvasTest, ViewItemsLookFromTheirDirectionAndCanvasStays)
{
    // Pairs each caption with its direction index. The two are written out because the menu's
    // order (Top, Bottom, Left, Right, Front, Back) differs from the index order (1 Front, 2 Back,
    // 3 Right, 4 Left, 5 Top, 6 Bottom).
    struct Case {
        const char* item;
        uint32_t direction;
    };
    const Case cases[] = {{"Perspective", 0}, {"Front", 1}, {"Back", 2}, {"Right", 3},
                          {"Left", 4},        {"Top", 5},   {"Bottom", 6}};
    canvas->onBuildCameraList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Emptied for each case; otherwise a choice that did nothing would be judged by the
        // viewport of the case before.
        replacement = nullptr;
        find(cameraMenu(), c.item)->callback(nullptr);
        ASSERT_NE(replaced(), nullptr);
        ASSERT_NE(replaced()->getVirtualCamera(), nullptr);
        EXPECT_EQ(replaced()->getVirtualCamera()->name, ViewportScene::cardinalName(c.direction));
    }
    replacement = nullptr;
    // Choosing the view that is already shown must not call the handler: a replacement here would
    // throw away the canvas together with its pan and zoom.
    find(cameraMenu(), "Canvas")->callback(nullptr);
    EXPECT_EQ(replacement, nullptr);

    // Without a handler nothing can take the canvas's place: nothing happens.
    canvas->setViewportHandler = nullptr;
    find(cameraMenu(), "Back")->callback(nullptr);
    EXPECT_EQ(replacement, nullptr);
}

TEST_F(ViewportCanvasTest, ModeListOffersTheChannelsWithTheMaskAndTheCompositeChoice)
{
    // Without a project: no channels (the default scene holds no texture project).
    canvas->onBuildModeList();
    EXPECT_EQ(modeMenu()->getItemCount(), 0u);
    EXPECT_EQ(caption(), "No Project Selected");

    // Channels 1 and 4, no Mask bit: "Mask" is listed all the same.
    selectProject((1u << 1) | (1u << 4));
    // Selecting a project does not rebuild the menu, so the list is built again before it is read.
    canvas->onBuildModeList();
    const std::vector<std::string> items = captions(modeMenu());
    // Fatal, because the comparison further down steps back three items from the end and would run
    // off the front of a shorter list.
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items.front(), "Current Map");
    EXPECT_NE(std::find(items.begin(), items.end(), "Mask"), items.end());
    EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
              (std::vector<std::string>{"-", "Selected Layer", "Composite"}));
    // Before any channel has been picked the first item, "Current Map", carries the check mark.
    EXPECT_TRUE(modeMenu()->getItem(0)->checked);

    // Choosing a channel selects it and names it in the caption; the layer choice
    // turns the composite off.
    find(modeMenu(), "Mask")->callback(nullptr);
    // "Mask" is channel 0. It can be chosen even though bit 0 is not set in this project's
    // channels.
    EXPECT_EQ(canvas->getSurface()->getSelectedChannel(), 0);
    EXPECT_EQ(caption(), "Mask");
    find(modeMenu(), "Selected Layer")->callback(nullptr);
    EXPECT_FALSE(canvas->getSurface()->getShowComposite());
    // Builds the list anew and reads the marks from it. Channel and composite are two separate
    // choices in one menu, so "Mask" and "Selected Layer" are checked at the same time.
    canvas->onBuildModeList();
    EXPECT_TRUE(find(modeMenu(), "Mask")->checked);
    EXPECT_FALSE(find(modeMenu(), "Current Map")->checked);
    EXPECT_TRUE(find(modeMenu(), "Selected Layer")->checked);
    EXPECT_FALSE(find(modeMenu(), "Composite")->checked);
}

TEST_F(ViewportCanvasTest, ModeStepsWalkCurrentMapThenTheChannelsAndWrap)
{
    LayerPainterSurface* surface = canvas->getSurface();
    // Without a project the steps do nothing.
    surface->setSelectedChannel(-1);
    // Channel -1 stands for the current map, so an unchanged -1 shows that the step was not taken.
    canvas->setNextViewportMode();
    EXPECT_EQ(surface->getSelectedChannel(), -1);

    selectProject((1u << 1) | (1u << 4));
    // The expected order is worked out with the bitmask's own ordered walk, after adding channel 0
    // as the list does. Comparing with ascending channel numbers would tie the test to an order
    // that the mask itself decides.
    ChannelBitmask listed = project.channels;
    listed.set(0);
    std::vector<int32_t> order;
    // kChannelCount is the walk's end mark, the same value the surface uses for no channel.
    for (int32_t c = listed.firstOrdered(); c != kChannelCount; c = listed.nextOrdered(c))
        order.push_back(c);
    ASSERT_EQ(order.size(), 3u);

    std::vector<int32_t> forward;
    // Three channels plus the current map make a ring of four, so four steps visit every stop and
    // end at -1 again, where the backward walk can start.
    for (int i = 0; i < 4; ++i) {
        canvas->setNextViewportMode();
        forward.push_back(surface->getSelectedChannel());
    }
    EXPECT_EQ(forward, (std::vector<int32_t>{order[0], order[1], order[2], -1}));
    std::vector<int32_t> backward;
    for (int i = 0; i < 4; ++i) {
        canvas->setPreviousViewportMode();
        backward.push_back(surface->getSelectedChannel());
    }
    // The first step back from the current map wraps to the last channel, and the fourth returns
    // to -1.
    EXPECT_EQ(backward, (std::vector<int32_t>{order[2], order[1], order[0], -1}));
    EXPECT_EQ(caption(), "Current Map");

    // "None" is left alone; the default mode goes back to the current map.
    surface->setSelectedChannel(kChannelCount);
    canvas->setNextViewportMode();
    canvas->setPreviousViewportMode();
    EXPECT_EQ(surface->getSelectedChannel(), kChannelCount);
    canvas->setDefaultViewportMode();
    EXPECT_EQ(surface->getSelectedChannel(), -1);
}

// A slow tick's motions all reach a tool that traces the pointer's path, each at its
// own place and pen, through the canvas; other tools get the tick's last place only.
TEST_F(ViewportCanvasTest, ATracingToolGetsEveryMotionOfTheTickOnTheCanvas)
{
    // The tool accepts presses by default. That matters here, because a refused press would bring
    // it no drags to compare.
    SmartReference<CanvasTool> tool(new CanvasTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    LayerPainterSurface* surface = canvas->getSurface();
    Input input;
    input.mouse.left.down = true;
    // The last place, (52, 55), is also where the drag event below ends, so the tracing and the
    // plain tool finish the stroke at the same point.
    const int32_t path[][2] = {{44, 50}, {47, 53}, {52, 55}};
    for (const auto& at : path) {
        input.mouse.x = at[0];
        input.mouse.y = at[1];
        // Pressure is taken from x, which gives each motion its own value: 44 / 64 is 0.6875.
        // Sixty-fourths are exact in binary, so whole lists can be compared without a tolerance.
        input.stylus = Input::StylusState{1, float(at[0]) / 64.0f, 0.0f, 0.0f, 0.0f};
        input.recordMotion();
    }
    for (const bool traces : {true, false}) {
        // The same recorded motions are played to both kinds of tool: three drags are expected
        // with tracing on and one, at the last place, with it off.
        SCOPED_TRACE(traces);
        tool->traces = traces;
        tool->dragPoints.clear();
        surface->mouseDown(Input::LMB, 40.0f, 50.0f, Input());
        surface->mouseDrag(Input::LMB, 52.0f, 55.0f, 12.0f, 5.0f, input);
        surface->mouseUp(Input::LMB, 52.0f, 55.0f, Input());
        std::vector<float> xs, pressures;
        for (const auto& p : tool->dragPoints) {
            xs.push_back(p[0]);
            pressures.push_back(p[2]);
        }
        // Recorded motions are in window coordinates and the tool gets canvas ones, so the
        // canvas's left edge is taken off. It is 0 with the fixture's bounds, which leaves 44, 47
        // and 52.
        const GUIRect& b = canvas->getBounds();
        const std::vector<float> wantX = traces ? std::vector<float>{44.0f - b.getX0(), 47.0f - b.getX0(), 52.0f - b.getX0()}
                                               : std::vector<float>{52.0f - b.getX0()};
        EXPECT_EQ(xs, wantX);
        if (traces)
            EXPECT_EQ(pressures, (std::vector<float>{44.0f / 64.0f, 47.0f / 64.0f, 52.0f / 64.0f}));
    }
    // The active tool is shared editor state, so it is reset here rather than left for whatever
    // runs next.
    ToolState::editor().setActiveTool(nullptr);
}

// Over the canvas the eyedropper's frame hands on the wheel (the canvas zooms), not the
// middle button (the canvas has no camera focus).
TEST_F(ViewportCanvasTest, TheEyedroppersFrameHandsOnTheWheel)
{
    LayerPainterSurface* surface = canvas->getSurface();
    const float before = surface->getView().zoom;
    // False means that the eyedropper's frame did not pass the button on; the unchanged zoom
    // confirms that the canvas saw nothing.
    EXPECT_FALSE(samplerFrameButton(*canvas, 50.0f, 50.0f, 2));
    EXPECT_EQ(surface->getView().zoom, before);
    EXPECT_TRUE(samplerFrameButton(*canvas, 50.0f, 50.0f, 4));
    EXPECT_GT(surface->getView().zoom, before) << "up zooms in";
    EXPECT_TRUE(samplerFrameButton(*canvas, 50.0f, 50.0f, 5));
    // The second step down is needed: after one step up, a single step down would merely undo it,
    // and the zoom has to end below where it began.
    EXPECT_TRUE(samplerFrameButton(*canvas, 50.0f, 50.0f, 5));
    EXPECT_LT(surface->getView().zoom, before);
}

TEST_F(ViewportCanvasTest, OnlyAnAcceptedPressBringsTheToolItsDragsAndRelease)
{
    SmartReference<CanvasTool> tool(new CanvasTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    LayerPainterSurface* surface = canvas->getSurface();
    Input input;
    // The refused press comes first on purpose. The checks after the loop read tool->last, which
    // must come from the accepted stroke's drag; after a refused press it would hold the press
    // instead.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        tool->accept = accept;
        tool->downs = tool->drags = tool->ups = 0;
        surface->mouseDown(Input::LMB, 40.0f, 50.0f, input);
        // The drag comes from the eraser end of a pen, tilted.
        input.stylus = Input::StylusState{2, 0.7f, 15.0f, -0.5f, 0.25f};
        // The pen is set for the drag alone, and both press and release carry the default one. The
        // type 2 and pressure 0.7 found later can therefore have come only from this event.
        surface->mouseDrag(Input::LMB, 44.0f, 52.0f, 4.0f, 2.0f, input);
        input.stylus = Input::StylusState{};
        surface->mouseUp(Input::LMB, 44.0f, 52.0f, input);
        // The press itself reaches the tool both times, since the tool has to see it in order to
        // refuse it.
        EXPECT_EQ(tool->downs, 1);
        EXPECT_EQ(tool->drags, accept ? 1 : 0);
        EXPECT_EQ(tool->ups, accept ? 1 : 0);
        // After the release the canvas no longer holds the pointer for the tool, whichever answer
        // the press got.
        EXPECT_FALSE(canvas->isToolCaptured());
        // A click makes the canvas the current viewport even when the tool turns the press down.
        EXPECT_EQ(editor->getCurrentViewport(), canvas.get());
    }
    surface->mouseMove(10.0f, 10.0f, 1.0f, 1.0f, input);
    // The drags of the two strokes are not counted as moves; motion with no button held is what
    // arrives here.
    EXPECT_EQ(tool->moves, 1);

    // The drag's parameters: position in the canvas, its movement and the UV under it
    // (the default canvas is the 256-point square showing UV 0 to 1).
    EXPECT_FLOAT_EQ(tool->last.x, 44.0f);
    // Position (44, 52) on a 256-point canvas gives UV 44 / 256 = 0.171875 and 52 / 256 =
    // 0.203125, and the movement of 4 points gives 4 / 256 = 0.015625.
    EXPECT_FLOAT_EQ(tool->last.y, 52.0f);
    EXPECT_FLOAT_EQ(tool->last.dx, 4.0f);
    EXPECT_NEAR(tool->last.canvasU, 44.0f / 256.0f, 1e-5);
    EXPECT_NEAR(tool->last.canvasV, 52.0f / 256.0f, 1e-5);
    EXPECT_NEAR(tool->last.canvasDX, 4.0f / 256.0f, 1e-5);
    EXPECT_EQ(tool->last.viewport, canvas.get());
    EXPECT_EQ(tool->last.button, int32_t(Input::LMB));
    EXPECT_EQ(tool->last.pen.type, 2);
    EXPECT_FLOAT_EQ(tool->last.pen.pressure, 0.7f);
    EXPECT_FLOAT_EQ(tool->last.pen.rotation, 15.0f);
    EXPECT_FLOAT_EQ(tool->last.pen.tiltX, -0.5f);
    EXPECT_FLOAT_EQ(tool->last.pen.tiltY, 0.25f);

    // Keys reach the tool only when it takes them.
    EXPECT_FALSE(canvas->focusedInputKey(input));
    tool->takesKeys = true;
    EXPECT_TRUE(canvas->focusedInputKey(input));
    ToolState::editor().setActiveTool(nullptr);
    EXPECT_FALSE(canvas->focusedInputKey(input));
}

TEST_F(ViewportCanvasTest, AHeldNavigationKeyBlocksTheContextMenuOfThatClick)
{
    SmartReference<CanvasTool> tool(new CanvasTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    LayerPainterSurface* surface = canvas->getSurface();
    // The held key comes first and the free click second, on the same canvas. The second pass thus
    // also shows that the block does not outlast the click it was set by.
    for (bool held : {true, false}) {
        SCOPED_TRACE(held);
        Input input;
        input.keys[Input::Space].down = held;
        surface->mouseDown(Input::RMB, 30.0f, 30.0f, input);
        surface->mouseUp(Input::RMB, 30.0f, 30.0f, input);
        // Asked for after the release, since the canvas judges by the click that has just ended.
        // Null means no menu; the smart reference lets go of one that was made.
        SmartReference<ContextMenu> menu(canvas->createContextMenu(30.0f, 30.0f, input));
        EXPECT_EQ(menu != nullptr, !held);
    }
}

TEST_F(ViewportCanvasTest, ScreenParamsAreRelativeToTheCanvasWithUnmappedUV)
{
    canvas->setBounds(GUIRect(100.0f, 50.0f, 356.0f, 306.0f));
    // With the canvas's corner at (100, 50), window point (164, 178) is (64, 128) inside it, and
    // over 256 points that is UV (0.25, 0.5). No event lies behind the query, so its movement is
    // zero.
    const CanvasInputParams p = canvas->getScreenInputParams(164.0f, 178.0f);
    EXPECT_FLOAT_EQ(p.x, 64.0f);
    EXPECT_FLOAT_EQ(p.y, 128.0f);
    EXPECT_FLOAT_EQ(p.dx, 0.0f);
    EXPECT_NEAR(p.canvasU, 0.25f, 1e-5);
    EXPECT_NEAR(p.canvasV, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(p.canvasDX, 0.0f);
    // The surface covers the canvas in the canvas's own coordinates.
    EXPECT_EQ(canvas->getSurface()->getBounds(), GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
    // Without a pick image the sample is empty.
    const Viewport::MouseOverSample s = canvas->samplePixel(p, false);
    // An empty sample has no hit object and -1 as its first coordinate, which is how a caller can
    // tell it from a hit at the corner.
    EXPECT_EQ(s.hitObject, nullptr);
    EXPECT_EQ(s.point[0], -1.0f);
}

// The input smoother's points on a canvas are the canvas's own events there: in a canvas
// away from the window's corner, zoomed and panned, showing one tile or two UDIM tiles
// side by side, each point's UV is the one under it, its movements are from the previous
// point, and the batch's last point says so.
TEST_F(ViewportCanvasTest, SmoothedStrokePointsAreTheCanvasEventsUnderThem)
{
    // The loop below calls one of the painting tools' canvas hooks, so the registration has to
    // come first.
    registerPaintToolCast();
    canvas->setBounds(GUIRect(100.0f, 50.0f, 356.0f, 306.0f));
    LayerPainterSurface* surface = canvas->getSurface();
    surface->setZoom(2.0f);
    surface->setPan(10.0f, -20.0f);
    struct Case {
        const char* what;
        int tiles;
        float uvPerTenPoints;  // the canvas is 512 points wide at zoom 2
    };
    // At zoom 2 the canvas is 512 points wide, so 10 points are 10 / 512 = 0.0195 of its width.
    // With one tile that is also the UV step; with two tiles side by side the width spans UV 0 to
    // 2 and the step doubles to 0.039. An empty tile list shows the range of a single tile.
    for (const Case& c : {Case{"one tile", 0, 1.0f / 51.2f}, Case{"two tiles", 2, 2.0f / 51.2f}}) {
        SCOPED_TRACE(c.what);
        project.paintingTiles.clear();
        for (int t = 0; t < c.tiles; ++t) {
            PaintingTileDesc desc;
            desc.tile = UDIMTile{t, 0};
            project.paintingTiles.push_back(PaintingTile(desc, true, &project));
        }
        selectProject(1u);
        struct Point {
            CanvasInputParams event;
            bool last;
        };
        std::vector<Point> points;
        InputSmoother smoother;
        // The callback writes into points, which is declared before the smoother and so outlives
        // it.
        smoother.mCanvasCallback = [&points](const CanvasInputParams& p, bool last) { points.push_back({p, last}); };
        Input input;
        // A pen pressed lightly: every smoothed point, and the painting tools' view of
        // it, carries its pressure and tilt.
        input.stylus = Input::StylusState{1, 0.4f, 0.0f, 0.5f, -0.25f};
        surface->mouseDown(Input::LMB, 160.0f, 150.0f, input);
        // The smoother is fed the parameters the canvas holds after its latest event, so each
        // surface call has to come before the matching smoother call.
        smoother.canvasMouseDown(canvas->getVPToolInputParams(), InputSmoothingParams{1, 0, 0, 10, false});
        surface->mouseDrag(Input::LMB, 200.0f, 150.0f, 40.0f, 0.0f, input);
        smoother.canvasMouseDrag(canvas->getVPToolInputParams());

        // The press is at x 160 in the window, 60 in the canvas, and the drag ends at 100. Steps
        // of 10 give points at 70, 80, 90 and 100; the press point itself is not reported.
        ASSERT_EQ(points.size(), 4u) << "40 points in steps of 10";
        float previousU = 0.0f, previousV = 0.0f;
        // Seeds the comparison with the UV of the press, window (160, 150) being canvas (60, 100),
        // so that the first point's movement can be checked like the others.
        surface->localToUV(60.0f, 100.0f, previousU, previousV);
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            const CanvasInputParams& p = points[i].event;
            EXPECT_EQ(p.viewport, canvas.get());
            EXPECT_EQ(p.button, int32_t(Input::LMB));
            EXPECT_FLOAT_EQ(p.x, 70.0f + 10.0f * float(i));
            EXPECT_FLOAT_EQ(p.y, 100.0f);
            // Each point moves by its own 10 points, not by the 40 of the drag event it was cut
            // from. A tool that adds up movements would otherwise count the drag four times.
            EXPECT_FLOAT_EQ(p.dx, 10.0f);
            EXPECT_FLOAT_EQ(p.dy, 0.0f);
            float u = 0.0f, v = 0.0f;
            surface->localToUV(p.x, p.y, u, v);
            EXPECT_NEAR(p.canvasU, u, 1e-5f);
            EXPECT_NEAR(p.canvasV, v, 1e-5f);
            EXPECT_NEAR(p.canvasDX, c.uvPerTenPoints, 1e-5f);
            // Checked in two ways: against the fixed step for this tile count, and against the
            // difference between neighbouring UVs, which would reveal a scale that disagrees with
            // the surface's mapping.
            EXPECT_NEAR(p.canvasDX, u - previousU, 1e-5f);
            EXPECT_NEAR(p.canvasDY, 0.0f, 1e-5f);
            EXPECT_EQ(points[i].last, i + 1 == points.size());
            EXPECT_EQ(p.pen.type, 1);
            EXPECT_FLOAT_EQ(p.pen.pressure, 0.4f);
            VPToolPaintBase::EventInfo e;
            vec2 at;
            // Only the pen part of the result is checked here: type, pressure and tilt must
            // survive both the smoothing and the conversion to the painting tools' event.
            ASSERT_TRUE(VPToolPaintBase::CanvasDescribeHook(p, e, at));
            EXPECT_EQ(e.stylus.type, 1);
            EXPECT_FLOAT_EQ(e.stylus.pressure, 0.4f);
            EXPECT_FLOAT_EQ(e.stylus.tiltX, 0.5f);
            EXPECT_FLOAT_EQ(e.stylus.tiltY, -0.25f);
            previousU = u;
            previousV = v;
        }

        // A release where the last drag ended adds nothing; the stroke is over.
        surface->mouseUp(Input::LMB, 200.0f, 150.0f, input);
        smoother.canvasMouseUp(canvas->getVPToolInputParams());
        EXPECT_EQ(points.size(), 4u);
        EXPECT_FALSE(smoother.isDown());
    }
}

// The painting tools' canvas look-ups: the UV under a point is the canvas's own
// (localToUV, in the UV range the canvas shows) and the point under a UV gives it back.
TEST_F(ViewportCanvasTest, PaintingToolsFindTheUVUnderAPointAndThePointUnderAUV)
{
    registerPaintToolCast();
    // The hooks are tested before use because calling an empty one would end the run instead of
    // failing the test.
    ASSERT_TRUE(VPToolPaintBase::CanvasUVAtHook && VPToolPaintBase::CanvasPointAtHook);
    canvas->setBounds(GUIRect(100.0f, 50.0f, 356.0f, 306.0f));
    LayerPainterSurface* surface = canvas->getSurface();
    surface->setZoom(2.0f);
    surface->setPan(10.0f, -20.0f);
    for (int tiles : {0, 2}) {
        SCOPED_TRACE(tiles);
        project.paintingTiles.clear();
        for (int t = 0; t < tiles; ++t) {
            PaintingTileDesc desc;
            desc.tile = UDIMTile{t, 0};
            project.paintingTiles.push_back(PaintingTile(desc, true, &project));
        }
        selectProject(1u);
        CanvasInputParams params = canvas->getVPToolInputParams();
        // The hooks find the canvas through this pointer; with null, further down, they report
        // failure.
        params.viewport = canvas.get();
        // A point inside, the lower-left corner and a point left of the canvas: the mapping must
        // go on past the edges rather than clamp to them.
        for (const vec2& p : {vec2(70.0f, 100.0f), vec2(0.0f, 0.0f), vec2(-35.5f, 240.25f)}) {
            SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
            vec2 uv(0.0f, 0.0f);
            ASSERT_TRUE(VPToolPaintBase::CanvasUVAtHook(params, p.x, p.y, uv));
            float u = 0.0f, v = 0.0f;
            surface->localToUV(p.x, p.y, u, v);
            EXPECT_NEAR(uv.x, u, 1e-5f);
            EXPECT_NEAR(uv.y, v, 1e-5f);
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(VPToolPaintBase::CanvasPointAtHook(params, uv, x, y));
            // The tolerance is in points here and in UV above. With one tile, 512 points cover one
            // UV unit, so an error of 1e-5 in UV is already about 0.005 points.
            EXPECT_NEAR(x, p.x, 1e-2f);
            EXPECT_NEAR(y, p.y, 1e-2f);
        }
        float x = 0.0f, y = 0.0f;
        // A UV that is not a number is refused, so it does not come back as a point.
        EXPECT_FALSE(VPToolPaintBase::CanvasPointAtHook(params, vec2(std::nanf(""), 0.5f), x, y));
        params.viewport = nullptr;
        vec2 uv;
        EXPECT_FALSE(VPToolPaintBase::CanvasUVAtHook(params, 1.0f, 1.0f, uv));
        // The overlays' view covers the canvas: a UV lands in its clip space where the
        // surface shows it.
        CanvasDrawParams drawn;
        drawn.viewport = canvas.get();
        float scaleBias[4] = {};
        // The result is a scale in entries 0 and 1 and an offset in 2 and 3. For one tile at this
        // zoom and pan, U 0 lies at x = -118 and U 1 at 394, so the U scale is 4 and the offset
        // -1.921875: U 1 lands at 2.078, which is 2 * 394 / 256 - 1.
        ASSERT_TRUE(VPToolPaintBase::CanvasUVToClipHook(drawn, scaleBias));
        for (const vec2& at : {vec2(0.0f, 0.0f), vec2(1.0f, 1.0f), vec2(0.3f, 1.7f)}) {
            surface->UVToLocal(at.x, at.y, x, y);
            EXPECT_NEAR(at.x * scaleBias[0] + scaleBias[2], 2.0f * x / 256.0f - 1.0f, 1e-5f);
            EXPECT_NEAR(at.y * scaleBias[1] + scaleBias[3], 2.0f * y / 256.0f - 1.0f, 1e-5f);
        }
        drawn.viewport = nullptr;
        EXPECT_FALSE(VPToolPaintBase::CanvasUVToClipHook(drawn, scaleBias));
    }
}

// The surface's statistics box follows the paint engine's statistics switch and prints
// the engine's figures (it keeps none: zeros).
TEST_F(ViewportCanvasTest, TheStatisticsBoxFollowsThePaintEnginesSwitch)
{
    const auto& statistics = canvas->getSurface()->paintStatistics;
    ASSERT_TRUE(statistics);
    // A reference to the engine's own switch, so the assignments below act on the engine itself;
    // that is why the old value is kept and put back at the end.
    bool& on = LayerPainter::engine().showPerfMetrics();
    const bool kept = on;
    LayerPainterSurface::PaintStatistics figures;
    // Filled with 7 beforehand, so that the zeros found later prove the callback wrote the figures
    // and did not just leave them alone.
    figures.splotsPerSecond = figures.compositeSeconds = 7.0f;
    on = false;
    // The return value tells the surface whether to show the box.
    EXPECT_FALSE(statistics(figures));
    on = true;
    EXPECT_TRUE(statistics(figures));
    EXPECT_EQ(figures.splotsPerSecond, 0.0f);
    EXPECT_EQ(figures.compositeSeconds, 0.0f);
    on = kept;
}

TEST_F(ViewportCanvasTest, HoverTakesLibraryMaterialsWithAProjectAndDropsOutsideAreRefused)
{
    struct Case {
        // Of the library kinds tried, 2 and 5 are accepted, and for these the project decides: the
        // same kinds are refused without one. Kinds 3, 4 and 8 are refused even with a project.
        int32_t kind;  // -1: a material payload, -2: no payload
        bool project;
        bool accepted;
    };
    const Case cases[] = {{2, true, true},   {5, true, true},   {2, false, false}, {5, false, false},
                          {3, true, false},  {4, true, false},  {8, true, false},  {-1, true, false},
                          {-2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LayerProject::selected = c.project ? &project : nullptr;
        // Stays null for kind -2, so the hover also has to cope with a drag that carries no
        // payload.
        SmartReference<DragPayload> payload;
        if (c.kind >= 0) {
            SmartReference<DragPayloadLibrary> library(new DragPayloadLibrary());
            library->nodeKind = c.kind;
            payload = library.get();
        } else if (c.kind == -1) {
            payload = new DragPayloadMaterial();
        }
        EXPECT_EQ(canvas->dragHover(10.0f, 10.0f, payload), c.accepted);
    }

    // A pending preview is cleared by every drop; outside the canvas, or with a payload
    // the canvas does not take, the drop is refused.
    SmartReference<DragPayload> material(new DragPayloadMaterial());
    struct Drop {
        float x, y;
        SmartReference<DragPayload> payload;
    };
    // The first three miss the canvas: left of it, at y 256, which is the first value past a
    // height of 256 counted from 0, and beyond both edges. The last two lie inside, so their
    // payload type is what gets them refused.
    const Drop drops[] = {{-1.0f, 10.0f, material}, {10.0f, 256.0f, material}, {300.0f, 300.0f, material},
                          {10.0f, 10.0f, SmartReference<DragPayload>(new DragPayload())},
                          {10.0f, 10.0f, SmartReference<DragPayload>(new DragPayloadLayers())}};
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.x);
        // A preview is put up afresh before each drop; without it the null found afterwards would
        // prove nothing from the second drop on.
        MaterialAssignment::checkDrawScenePreview(material, canvas.get());
        EXPECT_FALSE(canvas->dragDropped(d.x, d.y, d.payload));
        EXPECT_EQ(MaterialAssignment::getScenePreviewViewport(), nullptr);
    }
}

TEST_F(ViewportCanvasTest, WorkspaceStateRoundTrips)
{
    LayerPainterSurface* surface = canvas->getSurface();
    surface->setSelectedChannel(4);
    surface->setShowComposite(false);
    surface->setPan(12.5f, -3.0f);
    surface->setZoom(2.5f);
    surface->setShowTileText(false);
    surface->setShowTileBorder(false);
    surface->setSplinePlaneView(true);
    // A reference into the surface, so the assignments below change the live view that serialize
    // reads.
    CanvasView& view = surface->getView();
    view.wireframe = true;
    view.wireframeR = 0.1f, view.wireframeG = 0.2f, view.wireframeB = 0.3f, view.wireframeStrength = 0.4f;

    Workspace::ViewportNodeDesc desc;
    canvas->serialize(&desc);
    EXPECT_TRUE(desc.isCanvas);

    // Restored into a second canvas, so a value that was never stored cannot pass by still being
    // set from before.
    SmartReference<ViewportCanvas> restored(new ViewportCanvas());
    restored->deserialize(&desc);
    LayerPainterSurface* r = restored->getSurface();
    EXPECT_EQ(r->getSelectedChannel(), 4);
    EXPECT_FALSE(r->getShowComposite());
    EXPECT_TRUE(r->getSplinePlaneView());
    // The flag has two holders, the surface and the toggle button; restoring one without the other
    // would show a button that disagrees with the view.
    EXPECT_TRUE(restored->getSplineModeToggle()->isToggledOn());
    // Also a reference: the checks after the second deserialize read through it and see the
    // restored canvas's view as it is then.
    const CanvasView& v = r->getView();
    EXPECT_EQ(v.panX, 12.5f);
    EXPECT_EQ(v.panY, -3.0f);
    // Compared exactly, because the description holds the floats themselves and there is no text
    // in between to round them.
    EXPECT_EQ(v.zoom, 2.5f);
    EXPECT_FALSE(v.tileText);
    EXPECT_FALSE(v.tileBorder);
    EXPECT_TRUE(v.wireframe);
    EXPECT_EQ(v.wireframeR, 0.1f);
    EXPECT_EQ(v.wireframeG, 0.2f);
    EXPECT_EQ(v.wireframeB, 0.3f);
    EXPECT_EQ(v.wireframeStrength, 0.4f);
    EXPECT_EQ(std::string(restored->getCameraList()->getText()), "Canvas");

    // A hand-edited file: values that are no numbers or out of range do not get in.
    Workspace::ViewportNodeDesc bad;
    // Each bad value has its own outcome: an unknown channel becomes none, a zoom or pan that is
    // no finite number leaves the earlier 2.5 and 12.5 in place, and a strength of 7 is cut to 1.
    bad.channelID = 0xBEEF;
    bad.canvasZoom = std::nanf("");
    bad.canvasPanX = std::numeric_limits<float>::infinity();
    bad.wireframeA = 7.0f;
    restored->deserialize(&bad);
    EXPECT_EQ(r->getSelectedChannel(), kChannelCount);
    EXPECT_EQ(v.zoom, 2.5f);
    EXPECT_EQ(v.panX, 12.5f);
    EXPECT_EQ(v.wireframeStrength, 1.0f);
}

TEST_F(ViewportCanvasTest, ConstructionOrdersTheChildrenAndAProjectRequestUpdatesTheCaption)
{
    // Fatal, since child 2 is fetched by index below.
    ASSERT_GE(canvas->getChildCount(), 3u);
    // The surface comes first among the children and is also the input surface; the camera
    // settings button is at index 2, disabled, as a canvas has no scene camera to set up.
    EXPECT_EQ(canvas->getChild(0).get(), canvas->getSurface());
    EXPECT_EQ(canvas->getInputSurface(), canvas->getSurface());
    EXPECT_FALSE(canvas->getCameraSettingsButton()->getEnabled());
    EXPECT_EQ(canvas->getChild(2).get(), static_cast<Control*>(canvas->getCameraSettingsButton()));

    selectProject(1u << 1);
    // The caption does not watch the selection. It is stale until the request event arrives, which
    // is what makes the canvas look at the project again.
    EXPECT_EQ(caption(), "No Project Selected");
    EventLayerProjectRequest request(nullptr);
    canvas->handleEvent(&request);
    EXPECT_EQ(caption(), "Current Map");
}

TEST_F(ViewportCanvasTest, OverlayDrawsTheToolThenTheGuidesAndKeepsTheDropPreviewInStep)
{
    SmartReference<CanvasTool> tool(new CanvasTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    SmartReference<CanvasGuide> guide(new CanvasGuide());
    // The guide list is shared, so this guide is taken out again at the end by identity, leaving
    // any others in place.
    VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));
    canvas->drawToolOverlay();
    EXPECT_EQ(tool->drawn, std::vector<Viewport*>{canvas.get()});
    EXPECT_EQ(guide->drawn, std::vector<Viewport*>{canvas.get()});
    // The guide's field started at 0, so this 1 was handed over by the canvas.
    EXPECT_EQ(guide->scale, 1.0f);

    // A material dragged over the canvas is previewed; layers dragged outside it are not.
    struct Case {
        SmartReference<DragPayload> payload;
        float x, y;
        bool previewed;
    };
    // x = 400 lies beyond the 256-point canvas, while (20, 20) is inside. The second case reuses
    // the first one's material to put up a preview beforehand.
    const Case cases[] = {{SmartReference<DragPayload>(new DragPayloadMaterial()), 20.0f, 20.0f, true},
                          {SmartReference<DragPayload>(new DragPayloadLayers()), 400.0f, 20.0f, false}};
    for (const Case& c : cases) {
        MaterialAssignment::clearScenePreview();
        // For the case that must end without a preview one is put up first, so the draw has to
        // take it away; starting with none would pass even if the canvas did nothing.
        if (!c.previewed)
            MaterialAssignment::checkDrawScenePreview(cases[0].payload, canvas.get());
        DragDrop::clear();
        DragDrop::setPayload(c.payload);
        DragDrop::dragMoved(nullptr, c.x, c.y);
        // The preview is settled while the overlay is drawn, not when the drag moves, so the state
        // is read after this call.
        canvas->drawToolOverlay();
        EXPECT_EQ(MaterialAssignment::getScenePreviewViewport() == canvas.get(), c.previewed);
    }
    DragDrop::clear();
    std::erase(VPGuide::sceneGuides(), SmartReference<VPGuide>(guide.get()));
}

TEST_F(ViewportCanvasTest, SplineToggleIsWantedOnlyByASplineToolThatCanUseTheCanvas)
{
    EXPECT_EQ(canvas->getDesiredLeftSideButton(), nullptr);
    SmartReference<SplineTool> tool(new SplineTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    // Being a spline tool is not enough; it must also say that it can use this very canvas.
    EXPECT_EQ(canvas->getDesiredLeftSideButton(), nullptr);
    tool->usable = canvas.get();
    EXPECT_EQ(canvas->getDesiredLeftSideButton(), static_cast<Control*>(canvas->getSplineModeToggle()));
    // getDesiredLeftSideButton only names the button that is wanted. refreshControls is the step
    // that puts it into the slot and shows or hides the slot.
    canvas->refreshControls();
    EXPECT_FALSE(canvas->getLeftSideSlot()->getHidden());

    // Clicking the toggle sets the surface's spline-plane flag.
    Input input;
    // Compared with the earlier state instead of with true, so the check holds whichever way the
    // flag starts.
    const bool before = canvas->getSurface()->getSplinePlaneView();
    canvas->getSplineModeToggle()->mouseDown(Input::LMB, 0.0f, 0.0f, input);
    canvas->getSplineModeToggle()->mouseUp(Input::LMB, 0.0f, 0.0f, input);
    EXPECT_NE(canvas->getSurface()->getSplinePlaneView(), before);

    // Another tool: the slot is emptied and hidden.
    ToolState::editor().setActiveTool(nullptr);
    canvas->refreshControls();
    EXPECT_TRUE(canvas->getLeftSideSlot()->getHidden());
    EXPECT_EQ(canvas->getLeftSideSlot()->getChildCount(), 0u);
}

TEST_F(ViewportCanvasTest, SettingsWindowShowsTheWireframeAndTileRows)
{
    SmartReference<AutoWindow> window(new AutoWindow());
    canvas->openSettingsWindow(window.get());
    ASSERT_GE(window->getElementCount(), 1u);
    auto* drawer = dynamic_cast<Drawer*>(window->getElement(0).get());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(std::string(drawer->getText()), "Visibility");
    auto* visibility = dynamic_cast<AutoWindow*>(drawer->getContainedWindow());
    ASSERT_NE(visibility, nullptr);
    // The window's controls are written into one string, which checks types, captions, order and
    // row breaks in a single comparison.
    std::string rows;
    Slider* slider = nullptr;
    TextBox* text = nullptr;
    std::vector<CheckBox*> checks;
    for (size_t i = 0; i < visibility->getElementCount(); ++i) {
        Control* c = visibility->getElement(i).get();
        // A null element marks the end of a row.
        if (!c) {
            rows += "|";
        } else if (auto* s = dynamic_cast<Slider*>(c)) {
            rows += std::string("Slider:") + c->getText() + " ";
            slider = s;
        } else if (auto* t = dynamic_cast<TextBox*>(c)) {
            rows += "Text ";
            text = t;
        } else if (dynamic_cast<ColorPicker*>(c)) {
            rows += std::string("Color:") + c->getText() + " ";
        } else if (auto* b = dynamic_cast<CheckBox*>(c)) {
            rows += std::string("Check:") + c->getText() + " ";
            checks.push_back(b);
        } else {
            // Whatever matches none of the casts is written as a spacer, so an unexpected kind of
            // control also shows up here and breaks the comparison.
            rows += "Space ";
        }
    }
    EXPECT_EQ(rows, "Check:Wireframe Slider:Wireframe Text Color:Wireframe Color |"
                    "Check:Tile Text Space Check:Tile Border |");
    // Fatal, because the pointers are used below. The boxes were collected in window order: 0 is
    // Wireframe, 1 Tile Text and 2 Tile Border.
    ASSERT_TRUE(slider && text && checks.size() == 3u);
    EXPECT_EQ(slider->getLogScale(), 1.75f);

    // The controls edit the surface's view; a typed strength stays within 0 to 1.
    const CanvasView& view = canvas->getSurface()->getView();
    slider->setValue(0.25f);
    EXPECT_FLOAT_EQ(view.wireframeStrength, 0.25f);
    text->setFocused(true);
    // Selects the shown number so that the typed "3" replaces it instead of being inserted into
    // it; textToValue then commits the text, and 3 is cut to 1.
    text->selectAll();
    text->focusedInputText("3");
    text->textToValue();
    EXPECT_FLOAT_EQ(view.wireframeStrength, 1.0f);
    const bool tileText = view.tileText;
    // Index 1 is Tile Text by the order checked above, so a new check box placed before it would
    // shift this index.
    checks[1]->setChecked(!tileText);
    EXPECT_NE(view.tileText, tileText);
}

TEST_F(ViewportCanvasTest, WithoutAProjectTheModeListOffersTheTextureProjectObjects)
{
    Scene* scene = editor->getScene();
    // A scene object that carries a texture project. No project is selected, so the list offers
    // such objects by name in place of channels.
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
    painter->name = "Paint Project";
    scene->addObject(SmartReference<SceneObject>(painter.get()));
    canvas->onBuildModeList();
    EXPECT_EQ(captions(modeMenu()), std::vector<std::string>{"Paint Project"});
    modeMenu()->getItem(0)->callback(nullptr);
    // Choosing the entry selects the object in the editor by its id, replacing whatever was
    // selected.
    EXPECT_EQ(editor->getSelection(), std::vector<uint64_t>{painter->id});
}

TEST_F(ViewportCanvasTest, EnterLeaveAndWheelMakeItTheMouseOverAndCurrentViewportWithOrWithoutATool)
{
    LayerPainterSurface* surface = canvas->getSurface();
    for (bool withTool : {false, true}) {
        SCOPED_TRACE(withTool);
        // A new tool for each pass, or a null reference. The recorded lists start empty, so one
        // entry each for entering and leaving is exact.
        SmartReference<CanvasTool> tool(withTool ? new CanvasTool() : nullptr);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        // Both are cleared in each pass; otherwise the viewport set in the pass without a tool
        // would satisfy the checks of the pass with one.
        editor->setMouseoverViewport(nullptr);
        editor->setCurrentViewport(nullptr);
        surface->setMouseOver(true);
        EXPECT_EQ(editor->getMouseoverViewport(), canvas.get());
        surface->setMouseOver(false);
        // Once the pointer has left, no cursor pushed by the canvas may remain, or it would stay
        // in force over other controls.
        EXPECT_FALSE(canvas->isCursorPushed());
        if (tool) {
            EXPECT_EQ(tool->entered, std::vector<Viewport*>{canvas.get()});
            EXPECT_EQ(tool->left, std::vector<Viewport*>{canvas.get()});
        }
        // A wheel turn zooms the canvas and makes it the current viewport.
        const float zoom = surface->getView().zoom;
        Input input;
        EXPECT_TRUE(surface->scrollWheel(1.0f, input));
        EXPECT_GT(surface->getView().zoom, zoom);
        EXPECT_EQ(editor->getStoredCurrentViewport(), canvas.get());
    }
}

TEST_F(ViewportCanvasTest, TheSplitTreeClonesARealCanvasWithItsState)
{
    // The split tree makes canvases through this hook. It returns a bare pointer, and the caller's
    // smart reference takes the new canvas over.
    ViewportNode::CanvasFactory = [] { return static_cast<Viewport*>(new ViewportCanvas()); };
    canvas->getSurface()->setZoom(3.0f);
    canvas->getSurface()->setSelectedChannel(2);
    SmartReference<Viewport> copy = ViewportNode::cloneViewport(*canvas);
    auto* clone = dynamic_cast<ViewportCanvas*>(copy.get());
    // The cast is the point of the test: the copy must be an actual canvas and not just some
    // viewport with the same description.
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getSurface()->getView().zoom, 3.0f);
    EXPECT_EQ(clone->getSurface()->getSelectedChannel(), 2);
}

TEST_F(ViewportCanvasTest, SurfaceMapsUVAndRefusesViewValuesThatAreNoNumbers)
{
    LayerPainterSurface* surface = canvas->getSurface();
    // 256 x 256 points, zoom 2, pan (10, -20): the canvas is 512 points wide, centred.
    surface->setZoom(2.0f);
    surface->setPan(10.0f, -20.0f);
    // A 512-point square centred on 256 points starts at (256 - 512) / 2 = -128; the pan is then
    // added in points, unscaled by the zoom, which gives -118 and -148.
    const CanvasRect r = surface->getCanvasRect();
    EXPECT_FLOAT_EQ(r.x0, -128.0f + 10.0f);
    EXPECT_FLOAT_EQ(r.y0, -128.0f - 20.0f);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 512.0f);
    struct Case {
        float u, v;
    };
    // For example UV (0.25, 0.75) lies at x = -118 + 128 = 10 and y = -148 + 384 = 236. The last
    // case is outside UV 0 to 1 and must map back just as well.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{0.25f, 0.75f}, Case{1.5f, -0.5f}}) {
        float x = 0, y = 0, u = 0, v = 0;
        surface->UVToLocal(c.u, c.v, x, y);
        surface->localToUV(x, y, u, v);
        EXPECT_NEAR(u, c.u, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        // The canvas's own look-up gives the surface's point in the first two parts of a vec4 and
        // zeros in the rest.
        EXPECT_EQ(canvas->uvToLocal(c.u, c.v), vec4(x, y, 0, 0));
    }

    // Zoom is kept within 0.01 to 1000; values that are no numbers change nothing.
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    surface->setZoom(nan);
    // One bad part is enough for the pan to stay as it was, which the 10 below shows.
    surface->setPan(inf, 0.0f);
    EXPECT_EQ(surface->getView().zoom, 2.0f);
    EXPECT_EQ(surface->getView().panX, 10.0f);
    // Zero and 1e9 are ordinary numbers, so they are pulled to the nearest limit, unlike the NaN
    // above, which is ignored.
    surface->setZoom(0.0f);
    EXPECT_EQ(surface->getView().zoom, 0.01f);
    surface->setZoom(1e9f);
    EXPECT_EQ(surface->getView().zoom, 1000.0f);

    // A tile not yet laid out is added at index 0; channels outside -1 to 23 are none.
    EXPECT_EQ(surface->getTileIndex(1002), 0);
    // -2 and 24 are the first values past either end of the valid range, and the third is far
    // outside it.
    for (int32_t channel : {-2, 24, 0xBEEF}) {
        surface->setSelectedChannel(channel);
        EXPECT_EQ(surface->getSelectedChannel(), kChannelCount);
    }

    // A middle-button drag pans and reports the change; a left drag does not.
    int changes = 0;
    surface->onViewChanged = [&] { ++changes; };
    Input input;
    for (MouseButton button : {Input::LMB, Input::MMB}) {
        const float before = surface->getView().panX;
        surface->mouseDown(button, 50.0f, 50.0f, input);
        surface->mouseDrag(button, 55.0f, 50.0f, 5.0f, 0.0f, input);
        surface->mouseUp(button, 55.0f, 50.0f, input);
        // The pan follows the pointer point for point: 5 points of drag add 5 even though the zoom
        // is 1000 at this moment.
        EXPECT_EQ(surface->getView().panX - before, button == Input::MMB ? 5.0f : 0.0f);
    }
    // One report for two strokes: the middle drag gives it, while its press and release and the
    // whole left stroke give none.
    EXPECT_EQ(changes, 1);
    surface->frameAll();
    EXPECT_EQ(surface->getView().zoom, 1.0f);
    EXPECT_EQ(surface->getView().panX, 0.0f);
}

TEST_F(ViewportCanvasTest, InASplitTreeTheCanvasAndA3DViewportTakeTurns)
{
    // Needed before the "Canvas" item is chosen, as the tree has no other way shown here to make a
    // canvas of its own.
    ViewportNode::CanvasFactory = [] { return static_cast<Viewport*>(new ViewportCanvas()); };
    makeContainer(400.0f, 300.0f);
    auto* scene3d = dynamic_cast<ViewportScene*>(viewport("viewport0"));
    ASSERT_NE(scene3d, nullptr);
    scene3d->onBuildCameraList();
    find(scene3d->getCameraList()->getMenu().get(), "Canvas")->callback(nullptr);
    // The choice takes effect when the editor's events are processed, so the viewport is looked up
    // by name again afterwards. The earlier pointer belongs to the one that was replaced and must
    // not be used any more.
    editor->processEvents();
    auto* placed = dynamic_cast<ViewportCanvas*>(viewport("viewport0"));
    ASSERT_NE(placed, nullptr);
    // The canvas takes over the place in the tree and its size too: the full 400 points of the
    // container.
    EXPECT_EQ(placed->getBounds().getWidth(), 400.0f);

    placed->onBuildCameraList();
    find(placed->getCameraList()->getMenu().get(), "Back")->callback(nullptr);
    // The way back works the same: the 3D viewport appears under the same name after the events,
    // looking from the direction that was picked.
    editor->processEvents();
    auto* back = dynamic_cast<ViewportScene*>(viewport("viewport0"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->getVirtualCamera(), nullptr);
    EXPECT_EQ(back->getVirtualCamera()->name, "Back");
}

}  // namespace
}  // namespace qorv
