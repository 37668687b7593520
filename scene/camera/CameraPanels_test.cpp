// The camera panel bound to one or several cameras: mixed states, edits that reach
// every selected camera, the lens dials and sample steps, reset entries that touch
// only the panel's camera, presets and the curve window.
#include "scene/camera/CameraPanels.h"
#include "scene/camera/CameraSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ColorPicker.h"
#include "gui/PickerWindow.h"
#include "gui/ContextMenu.h"
#include "gui/curves/CurveWindow.h"
#include "gui/Dial.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"
#include "io/ExternalSceneObject.h"
#include "render/ToolState.h"
#include "render/post/PostEffect.h"
#include "scene/EditorTestSupport.h"
#include "scene/PanelTestSupport.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/ToolBar.h"
#include "spline/SplineEditor.h"
#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A test calls select() and then place(); place() takes the front of cameras, so an empty fixture
// must not reach it. The scene and cameras are held by references, while selection holds raw
// pointers that are valid just as long as cameras keeps its entries.
struct CameraPanel : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // The panel goes first, since its controls were built from the raw pointers in selection.
        // The cameras follow, and the scene they were constructed with is released last.
        panel = nullptr;
        cameras.clear();
        scene = nullptr;
    }
    // n new cameras, all selected; the panel is built on the first.
    const std::vector<SceneObject*>& select(int n)
    {
        // A second call appends n more cameras to those already there. A test that wants a fresh
        // pair has to clear cameras first, or cam(0) stays the camera of the earlier round.
        for (int i = 0; i < n; ++i) {
            SmartReference<CameraSceneObject> c(new CameraSceneObject(scene.get()));
            scene->addObject(c);
            cameras.push_back(c);
        }
        // Rebuilding from cameras keeps both lists in the same order, so selection[0] is cam(0),
        // the camera the panel is built on.
        selection.clear();
        for (auto& c : cameras)
            selection.push_back(c.get());
        return selection;
    }
    AutoWindow* place()
    {
        // Replacing the panel drops the fixture's reference to the previous one. Control pointers
        // taken from the old panel should be looked up again after this call.
        panel = new AutoWindow();
        cameras.front()->placeGUIMultiSelect(panel.get(), selection);
        return panel.get();
    }
    CameraSceneObject& cam(int i) { return *cameras[size_t(i)]; }
    template <class T>
    T* find(const char* caption)
    {
        return findControl<T>(panel.get(), caption);
    }
    // The first control of this kind placed after `anchor`.
    template <class T>
    T* after(Control* anchor)
    {
        // "After" means later in the order collectControls lists them, so the match may lie beyond
        // the anchor's own row or drawer. If the anchor is not in the list, the result is null.
        std::vector<Control*> all;
        collectControls(panel.get(), all);
        bool seen = false;
        for (Control* c : all) {
            auto* typed = seen ? dynamic_cast<T*>(c) : nullptr;
            if (typed)
                return typed;
            // The flag is updated after the type check, so the anchor itself is not returned even
            // when it is a T.
            seen = seen || c == anchor;
        }
        return nullptr;
    }
    // Runs the context-menu entry with this label.
    static bool runMenuItem(ContextMenu* menu, const char* label)
    {
        // Takes ownership of the menu and deletes it on either return, after the callback has run.
        // Callers must not touch the menu afterwards and need a new one for the next entry. A null
        // menu skips the loop and gives false.
        std::unique_ptr<ContextMenu> owned(menu);
        for (unsigned i = 0; menu && i < menu->getItemCount(); ++i)
            if (menu->getItem(int(i))->caption == label) {
                menu->getItem(int(i))->callback(nullptr);
                return true;
            }
        return false;
    }

    // Members are destroyed in reverse order of declaration, so the scene, declared first, also
    // goes last without TearDown.
    SmartReference<Scene> scene;
    std::vector<SmartReference<CameraSceneObject>> cameras;
    std::vector<SceneObject*> selection;
    SmartReference<AutoWindow> panel;
};

TEST_F(CameraPanel, OneCameraGivesThePanelPlaceGUIBuilds)
{
    select(1);
    place();
    SmartReference<AutoWindow> single(new AutoWindow());
    cam(0).placeGUI(single.get());
    std::vector<Control*> a, b;
    collectControls(panel.get(), a);
    collectControls(single.get(), b);
    // Equal control counts compare the two build paths, placeGUIMultiSelect with one camera and
    // placeGUI. The captions below are looked up in the first panel alone.
    EXPECT_EQ(a.size(), b.size());
    for (const char* drawer : {"Control", "Limits", "Lens", "Focus", "Flare", "Motion Blur", "Distortion",
                               "Post Effect", "Color", "Sharpen", "Bloom", "Vignette", "Grain"})
        EXPECT_NE(find<Drawer>(drawer), nullptr) << drawer;
}

TEST_F(CameraPanel, MixedValuesShowMixedAndAnEditReachesEveryCamera)
{
    select(2);
    cam(0).moveSpeed = 1.0f;
    cam(1).moveSpeed = 2.0f;
    cam(0).orbit = true;
    cam(1).orbit = false;
    // Camera 0 keeps its default projection, so the two differ. The Field of View and Scale rows
    // each fit one projection, and neither can be shown for the pair.
    cam(1).view.projection = 1;
    place();

    auto* speed = after<TextBox>(find<Text>("Move Speed:"));
    ASSERT_TRUE(speed);
    EXPECT_FALSE(speed->getConverter().valuesAgree());
    // Writing through the converter stands for an edit in the text box: the 1 and 2 both become 3,
    // and with equal values the box stops showing a mixed state.
    speed->getConverter().fromFloat(3.0f);
    EXPECT_EQ(cam(0).moveSpeed, 3.0f);
    EXPECT_EQ(cam(1).moveSpeed, 3.0f);
    EXPECT_TRUE(speed->getConverter().valuesAgree());

    auto* orbit = find<CheckBox>("Orbit Style");
    ASSERT_TRUE(orbit);
    EXPECT_FALSE(orbit->getConverter().valuesAgree());

    // Mixed projections: no lens row, but the rows after it are there.
    EXPECT_EQ(find<Slider>("Field of View (\xC2\xB0)"), nullptr);
    EXPECT_EQ(find<Slider>("Scale"), nullptr);
    EXPECT_NE(find<Slider>("Near Plane"), nullptr);
    EXPECT_FALSE(find<ListBox>("Mode")->getConverter().valuesAgree());

    // Orbit limits edit both cameras; the pitch range only the panel's camera.
    find<Slider>("Orbit Near")->getConverter().fromFloat(5.0f);
    EXPECT_EQ(cam(0).limits.minRadius, 5.0f);
    EXPECT_EQ(cam(1).limits.minRadius, 5.0f);
    EXPECT_EQ(cam(1).limits.maxRadius, 5.0f);  // the maximum follows the minimum
    find<Slider>("Min Pitch")->getConverter().fromFloat(10.0f);
    EXPECT_EQ(cam(0).limits.minAngle[0], 10.0f);
    // Camera 1 still has -45, the value it had before the edit, which shows that the pitch row is
    // bound to the panel's camera rather than to the selection.
    EXPECT_EQ(cam(1).limits.minAngle[0], -45.0f);

    // The post effect's sliders too; they and the distortion rows record quietly.
    EXPECT_EQ(Editor::historyFocusKind(find<Slider>("Exposure")), 2);
    // The kinds seen here are 2 for slider and text box rows of post-processing values, 1 for the
    // Near Plane slider and 0 for the grain list box. The slider and its text box must agree,
    // because either one can make the edit.
    EXPECT_EQ(Editor::historyFocusKind(after<TextBox>(find<Slider>("Exposure"))), 2);
    EXPECT_EQ(Editor::historyFocusKind(find<Slider>("Barrel / Pincushion")), 2);
    EXPECT_EQ(Editor::historyFocusKind(find<Slider>("Near Plane")), 1);
    EXPECT_EQ(Editor::historyFocusKind(after<ListBox>(find<Drawer>("Grain"))), 0);
    find<Slider>("Exposure")->getConverter().fromFloat(2.0f);
    EXPECT_EQ(cam(0).getPostEffect().brightness.w, 2.0f);
    EXPECT_EQ(cam(1).getPostEffect().brightness.w, 2.0f);
}

TEST_F(CameraPanel, LimitRowsAndButtonsActOnTheirCameras)
{
    select(2);
    // Different distances show whose value is copied: "Set Near" must give the cameras 7 and 9.
    // Copying the panel camera's 7 to both would fail on the second.
    cam(0).setOrbitRadius(7.0f);
    cam(1).setOrbitRadius(9.0f);
    place();

    // "Set Near" with the near limit off copies the distance and leaves the cameras put.
    find<Button>("Set Near")->click();
    EXPECT_EQ(cam(0).limits.minRadius, 7.0f);
    EXPECT_EQ(cam(1).limits.minRadius, 9.0f);
    EXPECT_EQ(cam(0).getOrbitRadius(), 7.0f);

    // "Locked" sets the mode and both per-axis locks of every camera.
    find<ListBox>("Pan Limits")->getMenu()->selectItem(1, true);
    // The mode and the two lock flags are separate fields, so choosing a mode has to write the
    // three of them together on both cameras.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cam(i).panLimitMode, CameraSceneObject::PanLocked);
        EXPECT_TRUE(cam(i).limits.panLock[0] && cam(i).limits.panLock[1]);
    }

    // One flag for every camera.
    auto* use = find<CheckBox>("Use Limits in Viewport");
    use->setChecked(false);
    EXPECT_FALSE(CameraSceneObject::sPreviewLimits);
    // The flag is static and outlives the fixture. Without putting it back, later tests in the
    // same process would run with preview limits off.
    CameraSceneObject::sPreviewLimits = true;
}

TEST_F(CameraPanel, PanLimitsAskTheToolBarForOneRebuild)
{
    select(2);
    place();
    SmartReference<ToolBar> bar(new ToolBar());
    // The request is static too and may already be set by earlier work. Clearing it here, after
    // the panel is built, ties the true value checked below to the list box choice.
    VPTool::RequestPaletteRebuild = false;
    find<ListBox>("Pan Limits")->getMenu()->selectItem(2, true);
    EXPECT_EQ(cam(0).panLimitMode, CameraSceneObject::PanYOnly);
    EXPECT_EQ(cam(1).panLimitMode, CameraSceneObject::PanYOnly);
    EXPECT_TRUE(VPTool::RequestPaletteRebuild);

    // The tool bar's next update rebuilds once and clears the request; later ones wait
    // for the next.
    bar->update();
    EXPECT_FALSE(VPTool::RequestPaletteRebuild);
    EXPECT_EQ(bar->getRebuildCount(), 1);
    bar->update();
    EXPECT_EQ(bar->getRebuildCount(), 1);
}

TEST_F(CameraPanel, DepthOfFieldGroupFollowsEveryCamerasMode)
{
    select(2);
    // One camera with depth of field on and one with it off is enough to disable the dial and the
    // sticky box. The aperture list stays usable in this state.
    cam(0).dofMode = CameraSceneObject::DofPostEffect;
    cam(1).dofMode = CameraSceneObject::DofOff;
    place();
    Dial* dial = cam(0).fStopDial.get();
    ASSERT_TRUE(dial);
    EXPECT_FALSE(dial->getEnabled());
    EXPECT_FALSE(find<CheckBox>("Sticky Focus")->getEnabled());
    EXPECT_TRUE(find<ListBox>("Aperture")->getEnabled());
    // Item 1 gives both cameras the post effect mode. The dial pointer taken earlier is checked
    // again afterwards, so the choice has to enable the existing control in place.
    find<ListBox>("Depth of Field")->getMenu()->selectItem(1, true);
    EXPECT_EQ(cam(1).dofMode, CameraSceneObject::DofPostEffect);
    EXPECT_TRUE(dial->getEnabled());

    // Sticky focus on both: the focus controls show every camera's sticky distance.
    cam(0).dofFocusDistance = 3.0f;
    cam(1).dofFocusDistance = 4.0f;
    find<CheckBox>("Sticky Focus")->setChecked(true);
    // Setting the box does not stand for the whole click here, so its callback is run by hand.
    // Afterwards camera 1's sticky distance is its own focus distance, 4, and not the 3 of the
    // panel's camera.
    find<CheckBox>("Sticky Focus")->callback(nullptr);
    EXPECT_EQ(cam(1).dofAutoFocusDistance, 4.0f);
    ValueTracker* slider = cam(0).focusDistanceSlider.get();
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->getConverter().valuesAgree());
    slider->getConverter().fromFloat(6.0f);
    EXPECT_EQ(cam(0).dofAutoFocusDistance, 6.0f);
    EXPECT_EQ(cam(1).dofAutoFocusDistance, 6.0f);
}

TEST_F(CameraPanel, SwatchesEditTheColourAndKeepTheScalar)
{
    select(2);
    // The vector packs two settings: x, y and z hold the colour and w the scalar. Unequal scalars,
    // 0.5 and 0.25, reveal a swatch that writes w or copies one camera's vector to the other.
    cam(0).getPostEffect().bloomColor = {1, 1, 1, 0.5f};
    cam(1).getPostEffect().bloomColor = {0, 0, 0, 0.25f};
    place();
    auto* swatch = after<ColorPicker>(find<Slider>("Brightness"));
    ASSERT_TRUE(swatch);
    EXPECT_FALSE(swatch->valuesAgree());
    const float red[3] = {1, 0, 0};
    swatch->setColor(red, true);
    for (int i = 0; i < 2; ++i) {
        const vec4& v = cam(i).getPostEffect().bloomColor;
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 0.0f);
    }
    EXPECT_EQ(cam(0).getPostEffect().bloomColor.w, 0.5f);
    EXPECT_EQ(cam(1).getPostEffect().bloomColor.w, 0.25f);
    const std::vector<vec4> each = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    // One colour per camera, in selection order: green goes to camera 0, seen in y, and blue to
    // camera 1, seen in z. setColor above gives the same red to both.
    swatch->setColors(each, true);
    EXPECT_EQ(cam(0).getPostEffect().bloomColor.y, 1.0f);
    EXPECT_EQ(cam(1).getPostEffect().bloomColor.z, 1.0f);

    // Each swatch tells the colour picker which value it edits, in panel order.
    std::vector<Control*> all;
    collectControls(panel.get(), all);
    std::vector<std::string> targets;
    for (Control* c : all)
        if (auto* well = dynamic_cast<ColorPicker*>(c)) {
            // Showing the picker for a swatch makes that swatch the target, whose description is
            // then read back. A missing description is stored as an empty string, so it fails the
            // list comparison instead of being skipped.
            PickerWindow::pickerShow(well);
            const char* target = PickerWindow::getTargetDescription();
            targets.push_back(target ? target : "");
        }
    PickerWindow::pickerHide();
    EXPECT_EQ(PickerWindow::getTargetDescription(), nullptr);
    EXPECT_EQ(targets, (std::vector<std::string>{"Exposure", "Contrast", "Contrast Center", "Post Saturation",
                                                 "Post Bloom", "Vignette Color"}));
}

TEST_F(CameraPanel, SwitchingToOrthographicRebuildsWithTheScaleRow)
{
    select(2);
    place();
    EXPECT_NE(find<Slider>("Field of View (\xC2\xB0)"), nullptr);
    ListBox* mode = find<ListBox>("Mode");
    ASSERT_TRUE(mode);
    // The choice changes which rows the panel holds, so the sliders are searched for again below
    // rather than kept from before the switch.
    mode->getMenu()->selectItem(1, true);
    EXPECT_TRUE(cam(0).view.isOrthographic());
    EXPECT_TRUE(cam(1).view.isOrthographic());
    EXPECT_NE(find<Slider>("Scale"), nullptr);
    EXPECT_EQ(find<Slider>("Field of View (\xC2\xB0)"), nullptr);
}

TEST_F(CameraPanel, AnImportedFocalLengthAnimationLocksTheLensRow)
{
    ASSERT_TRUE(Tooltip::load(0));
    const auto text = [](const Control* c) {
        // A missing control or a control without a tooltip reads as empty text. The entry lookup
        // below does the same for an unknown key.
        const SmartReference<TooltipString> tip = c ? c->getTooltip() : nullptr;
        return std::string(tip ? tip->getText() : "");
    };
    const auto entry = [](const char* key) {
        const SmartReference<TooltipString> tip = Tooltip::getEntry(key);
        return std::string(tip ? tip->getText() : "");
    };
    // The plain and animated texts must differ, otherwise the comparisons in the loop would pass
    // with the wrong tooltip on the row.
    ASSERT_NE(entry("scene_camera_lens_fov"), entry("scene_camera_lens_fov_animated"));
    ASSERT_NE(entry("scene_camera_lens_fov_mm"), entry("scene_camera_lens_fov_mm_animated"));

    struct Case {
        const char* what;
        const char* imported;  // the custom property of the camera's imported record; null: not linked
        bool locked;
    };
    const Case cases[] = {
        {"not imported", nullptr, false},
        {"another imported property", "Roll", false},
        {"imported focal length", "Focal Length", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // select() appends, so the cameras of the previous case are dropped first. Otherwise
        // cam(0) would still be the camera linked in an earlier round.
        cameras.clear();
        select(2);
        // The panel's camera came from a model whose animation keys its focal length.
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
        if (c.imported) {
            // The record is filled and the camera made a child of the model before the link is
            // requested. The "Roll" case goes through the same steps, so being linked is not by
            // itself what locks the row.
            ImportedAnimationSet& set = model->importedAnimationSet();
            set.animations.resize(1);
            set.animations[0].allocObjects(1);
            set.animations[0].objects[0].addCustomProperty(c.imported);
            scene->addObject(model);
            model->addChild(cameras[0].get(), false);
            ASSERT_TRUE(cam(0).animator->linkToExternalAnimationData(0));
        }
        place();
        auto* slider = find<Slider>("Field of View (\xC2\xB0)");
        ASSERT_TRUE(slider);
        TextBox* degrees = after<TextBox>(slider);
        TextBox* millimetres = after<TextBox>(find<Text>("mm:"));
        ASSERT_TRUE(degrees && millimetres);
        // The lock state picks the tooltip key: an imported focal length turns
        // scene_camera_lens_fov into scene_camera_lens_fov_animated, and the millimetre key gets
        // the same ending.
        const std::string suffix = c.locked ? "_animated" : "";
        for (Control* control : {static_cast<Control*>(slider), static_cast<Control*>(degrees)}) {
            EXPECT_EQ(control->getEnabled(), !c.locked);
            EXPECT_EQ(text(control), entry(("scene_camera_lens_fov" + suffix).c_str()));
        }
        EXPECT_EQ(millimetres->getEnabled(), !c.locked);
        EXPECT_EQ(text(millimetres), entry(("scene_camera_lens_fov_mm" + suffix).c_str()));
        EXPECT_TRUE(find<Slider>("Near Plane")->getEnabled());
        // In the case without an import the model was not added to the scene and has no parent to
        // leave. The others are detached so that a case does not leave its model behind for the
        // next one.
        if (model->parent)
            model->parent->removeChild(model.get());
    }
    Tooltip::destroy();
}

TEST_F(CameraPanel, LensDialsHoldTheirTicks)
{
    const std::vector<Dial::Tick> fstops = cameraFStopTicks();
    // From f/362 to f/0.044 is 26 whole stops, because the ratio of 8192 is the square root of 2
    // raised to 26. Thirds give 26 * 3 + 1 = 79 ticks, 27 of them whole stops with a label.
    ASSERT_EQ(fstops.size(), 79u);
    EXPECT_EQ(fstops.front().label, "362");
    EXPECT_EQ(fstops.back().label, "0.04");
    int labelled = 0;
    std::vector<std::string> labels;
    for (size_t i = 0; i < fstops.size(); ++i) {
        if (!fstops[i].label.empty()) {
            ++labelled;
            labels.push_back(fstops[i].label);
        }
        // The f-numbers fall strictly from tick to tick, which also rules out duplicates.
        if (i > 0) {
            EXPECT_LT(fstops[i].value, fstops[i - 1].value);
        }
    }
    EXPECT_EQ(labelled, 27);
    for (const char* l : {"256", "181", "11", "8", "5.6", "4.0", "2.8", "1.4", "1.0", "0.71", "0.50"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;

    const std::vector<Dial::Tick> shutter = cameraShutterTicks();
    // 1/8000 s to 16 s is 17 nominal stops, so thirds give 17 * 3 + 1 = 52 ticks.
    ASSERT_EQ(shutter.size(), 52u);
    EXPECT_EQ(shutter.front().label, "8000");
    EXPECT_EQ(shutter.back().label, "16s");
    // Tick 21 lies 7 stops after 1/8000. Exact doubling would give 128/8000, or 1/62.5, but the
    // tick holds the nominal 1/60 that its label shows.
    EXPECT_FLOAT_EQ(shutter[21].value, 1.0f / 60.0f);
    EXPECT_EQ(shutter[21].label, "60");

    // A right-button press on the f-stop dial restores f/2.8 on the panel's camera only.
    select(2);
    cam(0).dofMode = cam(1).dofMode = CameraSceneObject::DofPostEffect;
    place();
    Dial* dial = cam(0).fStopDial.get();
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->getTicks().size(), 79u);
    dial->getConverter().fromFloat(8.0f);
    EXPECT_EQ(cam(1).dofAperture, 8.0f);
    dial->rightClickAction();
    // 2.8284271 is 2 to the power 1.5, the exact stop behind the nominal f/2.8. The dial edit
    // before it reached both cameras, so the 8 left on camera 1 shows how far the reset goes.
    EXPECT_FLOAT_EQ(cam(0).dofAperture, 2.8284271f);
    EXPECT_EQ(cam(1).dofAperture, 8.0f);
}

TEST_F(CameraPanel, SampleStepsSnapThePanelsCameraToPowersOfTwo)
{
    struct Case {
        uint32_t start;
        bool up;
        uint32_t panel, other;
    };
    // The other camera keeps the plain step, but never fewer than one sample.
    const Case cases[] = {
        {16, true, 32, 17}, {16, false, 8, 15}, {1, false, 1, 1}, {65536, true, 65536, 65537}, {5, true, 8, 6},
    };
    select(2);
    cam(0).motionBlur = cam(1).motionBlur = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << (c.up ? " up" : " down"));
        // The counts are made equal before the panel is placed, so the two results differ just by
        // the snapping.
        cam(0).motionBlurSamples = cam(1).motionBlurSamples = c.start;
        place();
        auto* spinner = after<Spinner>(find<Text>("Samples"));
        ASSERT_TRUE(spinner);
        spinner->setBounds(GUIRect(0, 0, 20, 20));
        // The spinner is given a 20 by 20 box, and y grows upwards: 15 falls in the upper half,
        // which steps up, and 5 in the lower half, which steps down. The point is local to the
        // parent until makeWorldSpace converts it.
        float x = 10, y = c.up ? 15.0f : 5.0f;
        if (Control* parent = spinner->getParent())
            parent->makeWorldSpace(x, y);
        spinner->mouseDown(Input::LMB, x, y, Input());
        spinner->mouseUp(Input::LMB, x, y, Input());
        EXPECT_EQ(cam(0).motionBlurSamples, c.panel);
        EXPECT_EQ(cam(1).motionBlurSamples, c.other);
    }
    // Edges a click does not reach: 0 has no power of two and becomes 1 in either direction, and
    // the largest 32-bit value comes back as 65536 instead of overflowing.
    EXPECT_EQ(snapSampleCount(0, true), 1u);
    EXPECT_EQ(snapSampleCount(0, false), 1u);
    EXPECT_EQ(snapSampleCount(UINT32_MAX, true), 65536u);

    // Typing 0: every selected camera ends with at least one sample.
    place();
    auto* text = after<TextBox>(find<Text>("Samples"));
    ASSERT_TRUE(text);
    text->setFocused(true);
    // Selecting the old text first makes the typed digits replace it. The value reaches the
    // cameras at textToValue, not while typing.
    text->selectAll();
    text->focusedInputText("0");
    EXPECT_TRUE(text->textToValue());
    EXPECT_EQ(cam(0).motionBlurSamples, 1u);
    EXPECT_EQ(cam(1).motionBlurSamples, 1u);
    text->selectAll();
    text->focusedInputText("100000");
    text->textToValue();
    // 100000 is above the highest count, so the panel's camera ends at the limit, 65536, which is
    // 2 to the power 16.
    EXPECT_EQ(cam(0).motionBlurSamples, 65536u);
}

TEST_F(CameraPanel, ResetEntriesRestoreThePanelsCameraOnly)
{
    select(2);
    for (int i = 0; i < 2; ++i) {
        // Both cameras get non-default values in several groups at once. A reset that spreads to
        // another group or to the other camera then changes a value checked below.
        PostEffect& p = cam(i).getPostEffect();
        p.brightness = {0.2f, 0.3f, 0.4f, 5.0f};
        p.toneMap = 3;
        p.sharpen = 2.0f;
        p.filmGrainMode = 1;
        p.filmGrainDirtSize = 0.9f;
        // Handles at (0, 1) and (1, 0) invert the red channel, so the curve is clearly not the
        // identity until the colour group is reset.
        p.colorCurve.red.handles = {{0, 1, 0}, {1, 0, 0}};
    }
    const uint32_t seed = cam(0).getPostEffect().filmGrainSeed;
    place();
    // These are references to the live post effects, not copies, so the checks below see the state
    // after each menu entry.
    const PostEffect& p0 = cam(0).getPostEffect();
    const PostEffect& p1 = cam(1).getPostEffect();

    // The slider's own entry: the scalar only; the swatch's: the colour only.
    ASSERT_TRUE(runMenuItem(find<Slider>("Exposure")->contextMenuBuilder(), "Reset Exposure"));
    EXPECT_EQ(p0.brightness.w, 1.0f);
    EXPECT_EQ(p0.brightness.x, 0.2f);
    EXPECT_EQ(p1.brightness.w, 5.0f);
    auto* swatch = after<ColorPicker>(find<Slider>("Exposure"));
    ASSERT_TRUE(swatch);
    // The swatch adds its entries to a menu it is handed, while the slider builds one itself.
    // runMenuItem deletes the menu in both cases.
    auto* menu = new ContextMenu();
    swatch->extendContextMenu(menu);
    ASSERT_TRUE(runMenuItem(menu, "Reset Exposure"));
    EXPECT_EQ(p0.brightness.x, 1.0f);
    EXPECT_EQ(p0.brightness.w, 1.0f);

    // The group entry of "Color" leaves sharpen and grain alone; "Grain" keeps the seed.
    ASSERT_TRUE(runMenuItem(find<Slider>("Highlights")->contextMenuBuilder(), "Reset Color Values"));
    EXPECT_EQ(p0.toneMap, 0);
    EXPECT_TRUE(p0.colorCurve.isIdentity());
    EXPECT_EQ(p0.sharpen, 2.0f);
    EXPECT_EQ(p1.toneMap, 3);
    EXPECT_FALSE(p1.colorCurve.isIdentity());
    auto* mode = after<ListBox>(find<Drawer>("Grain"));
    ASSERT_TRUE(mode);
    ASSERT_TRUE(runMenuItem(mode->contextMenuFunction(), "Reset Grain Values"));
    EXPECT_EQ(p0.filmGrainMode, 0);
    EXPECT_EQ(p0.filmGrainDirtSize, 0.25f);
    // The seed was read before the reset. It must survive while the grain mode and dirt size
    // return to their defaults.
    EXPECT_EQ(p0.filmGrainSeed, seed);
    EXPECT_EQ(p1.filmGrainMode, 1);

    // The text box appends its entries to its own menu.
    menu = new ContextMenu();
    after<TextBox>(find<Drawer>("Sharpen"))->contextMenuFunction(menu);
    ASSERT_TRUE(runMenuItem(menu, "Reset Sharpen Values"));
    EXPECT_EQ(p0.sharpen, 0.0f);
    EXPECT_EQ(p1.sharpen, 2.0f);
}

TEST_F(CameraPanel, DefaultPresetResetsEveryCameraIncludingDistortion)
{
    select(2);
    for (int i = 0; i < 2; ++i) {
        PostEffect& p = cam(i).getPostEffect();
        p.barrel = 0.5f;
        p.chromaticAberration = {0.1f, 0.2f, 0.3f, 0.4f};
        p.toneMap = 2;
    }
    place();
    auto* presets = find<ListBox>("Presets");
    ASSERT_TRUE(presets);
    // Two entries come before the preset files, so item 2 stands for the first file, index 0 in
    // sPresetPostFiles.
    ASSERT_EQ(presets->getItemCount(), 2 + CameraSceneObject::sPresetPostFiles.size());
    EXPECT_GE(CameraSceneObject::sPresetPostFiles.size(), 3u);
    presets->getMenu()->selectItem(0, true);
    for (int i = 0; i < 2; ++i) {
        const PostEffect& p = cam(i).getPostEffect();
        EXPECT_EQ(p.barrel, 0.0f);
        EXPECT_EQ(p.chromaticAberration.w, 0.0f);
        EXPECT_EQ(p.toneMap, 0);
    }
    // The list works as a command menu: after a preset is applied no entry stays selected.
    EXPECT_LT(presets->getSelectedItem(), 0);

    // A preset file reaches every camera; an index past the files changes nothing.
    presets->getMenu()->selectItem(2, true);
    const std::string first = [&] {
        std::string t;
        cam(0).getPostEffect().toString(t);
        // The comparison stops before filmGrainSeed, so the seed and whatever the text holds after
        // it may differ between the cameras.
        return t.substr(0, t.find("filmGrainSeed"));
    }();
    std::string second;
    cam(1).getPostEffect().toString(second);
    EXPECT_EQ(first, second.substr(0, second.find("filmGrainSeed")));
    // The open list box still has its old entries, so item 2 now points at file 0 of an empty
    // list. The toneMap of 1 must survive the selection.
    CameraSceneObject::sPresetPostFiles.clear();
    cam(0).getPostEffect().toneMap = 1;
    presets->getMenu()->selectItem(2, true);
    EXPECT_EQ(cam(0).getPostEffect().toneMap, 1);
}

TEST_F(CameraPanel, DrawersKeepTheirOpenStateAcrossRebuilds)
{
    select(1);
    place();
    Drawer* limits = find<Drawer>("Limits");
    ASSERT_TRUE(limits);
    const bool was = limits->getOpen();
    limits->setOpen(!was);
    // setOpen changes the drawer, and its callback, run by hand here, records the new state for
    // the next panel to read.
    limits->callback(limits);
    place();
    EXPECT_EQ(find<Drawer>("Limits")->getOpen(), !was);
    // The open state is static and shared by camera panels, so the starting value is put back for
    // later tests.
    CameraSceneObject::sLimitsOpenClose = was;
}

// The curve window, through the editor's registry.
struct CameraCurves : EditorFixture {};

TEST_F(CameraCurves, CurveEditsRebuildTheFirstCamerasTableForAll)
{
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene);
    // The editor made it from the factory registered for "curve".
    SmartReference<CurveWindow> curves(editor->getWindow<CurveWindow>("curve"));
    ASSERT_TRUE(curves);
    std::vector<SmartReference<CameraSceneObject>> cams;
    std::vector<SceneObject*> selection;
    for (int i = 0; i < 2; ++i) {
        cams.emplace_back(new CameraSceneObject(scene));
        scene->addObject(cams.back());
        selection.push_back(cams.back().get());
    }
    SmartReference<AutoWindow> panel(new AutoWindow());
    cams[0]->placeGUIMultiSelect(panel.get(), selection);
    auto* button = findControl<Button>(panel.get(), "Curves...");
    ASSERT_TRUE(button);
    button->click();
    // Each channel holds one spline per selected camera, in selection order. The entries are
    // pointers to the cameras' own curves, as the Master check shows, so the window edits them in
    // place.
    ASSERT_EQ(curves->getSplines(CurveWindow::Red).size(), 2u);
    EXPECT_EQ(curves->getSplines(CurveWindow::Master)[1], &cams[1]->getPostEffect().colorCurve.master);
    ASSERT_TRUE(curves->onCurvesChanged);

    // The window edits every camera's spline, then reports once.
    for (Spline* s : curves->getSplines(CurveWindow::Green))
        s->handles = {{0, 1, 0}, {1, 0, 0}};
    // The handles were changed directly, without mouse input, so the report has to be sent by
    // hand. After it both cameras must return equal lookup tables.
    curves->curveEdited();
    EXPECT_EQ(cams[1]->getPostEffect().colorCurve.getLUT(), cams[0]->getPostEffect().colorCurve.getLUT());

    // The callback keeps its cameras: dropped everywhere else, they stay safe to edit.
    panel = nullptr;
    // Camera 0 is still held by the scene. Camera 1 is taken out of it, so once cams is cleared it
    // depends on the reference inside the callback, and the next curveEdited would otherwise use a
    // dead object.
    cams[1]->parent->removeChild(cams[1].get());
    cams.clear();
    curves->curveEdited();

    // A destroyed window lets go of the cameras its callback holds.
    EXPECT_STREQ(curves->getText(), "Curve Editor");
    curves->onDestroy();
    EXPECT_FALSE(curves->onCurvesChanged);
}

// The one path a user takes: a handle dragged in the window's RGB editor ends in the
// camera's post effect, in the preset file "Save..." writes and in the camera's scene
// record, and the file brings it back into another camera.
std::string sPostPath;
// The request is ignored and the same path is returned for saving and loading, so the file written
// by "Save..." is the one read back later. sPostPath must be set before a panel is opened.
bool answerPostPanel(const FileSystem::PanelRequest&, std::vector<std::string>& chosen)
{
    chosen.push_back(sPostPath);
    return true;
}

// The handles (x, y) of the curve text after `key` in a post-effect text.
std::vector<std::pair<float, float>> handlesAfter(const std::string& text, const std::string& key)
{
    std::vector<std::pair<float, float>> handles;
    // The text " @Spline " after the key keeps "*colorCurve" from matching "*colorCurveRed". A key
    // that is not found gives an empty list.
    const size_t at = text.find(key + " @Spline ");
    if (at == std::string::npos)
        return handles;
    std::istringstream words(text.substr(at + key.size(), text.find("@EndSpline", at) - at - key.size()));
    // Each "h" is followed by three numbers, and the third is read to move past it, then dropped.
    // "h 0 0 0 h 1 1 0" gives (0, 0) and (1, 1).
    for (std::string word; words >> word;)
        if (word == "h") {
            float x = 0, y = 0, d = 0;
            words >> x >> y >> d;
            handles.emplace_back(x, y);
        }
    return handles;
}

TEST_F(CameraCurves, AHandleDraggedInTheWindowReachesTheSavedPostEffect)
{
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene);
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
    scene->addObject(camera);
    std::vector<SceneObject*> selection = {camera.get()};
    SmartReference<AutoWindow> panel(new AutoWindow());
    camera->placeGUIMultiSelect(panel.get(), selection);
    auto* button = findControl<Button>(panel.get(), "Curves...");
    ASSERT_TRUE(button);
    button->click();
    SmartReference<CurveWindow> curves(editor->getWindow<CurveWindow>("curve"));
    ASSERT_TRUE(curves);
    // The window needs a real size before the mouse events: the points below are fractions of the
    // RGB editor's bounds, and its width is checked first.
    curves->setBounds(GUIRect(0, 0, 268, 314));
    SplineEditor* rgb = curves->getEditor(CurveWindow::Master);
    ASSERT_TRUE(rgb && !rgb->getHidden());
    ASSERT_GT(rgb->getBounds().getWidth(), 100.0f);
    // Turns a point of the curve's unit square into world coordinates for the mouse calls, with u
    // to the right and v upwards.
    const auto at = [&](float u, float v) {
        float x = u * rgb->getBounds().getWidth(), y = v * rgb->getBounds().getHeight();
        rgb->makeWorldSpace(x, y);
        return std::pair<float, float>(x, y);
    };

    // A press on the identity line adds a handle there; the drag lifts it to 0.8.
    Input input;
    auto [x0, y0] = at(0.5f, 0.5f);
    rgb->mouseDown(Input::LMB, x0, y0, input);
    // Six steps of 0.05 move the handle from 0.5 to 0.5 + 0.3 = 0.8, with x held at 0.5. The
    // release is sent at the starting point, so the final 0.8 also shows that letting go does not
    // move the handle.
    for (int step = 1; step <= 6; ++step) {
        auto [x, y] = at(0.5f, 0.5f + 0.05f * float(step));
        rgb->mouseDrag(Input::LMB, x, y, 0.0f, 0.05f, input);
    }
    rgb->mouseUp(Input::LMB, x0, y0, input);
    const Spline& master = camera->getPostEffect().colorCurve.master;
    ASSERT_EQ(master.handles.size(), 3u);
    EXPECT_NEAR(master.handles[1].x, 0.5f, 1e-3f);
    EXPECT_NEAR(master.handles[1].y, 0.8f, 1e-3f);
    EXPECT_NE(master.handles[1].secondDerivative, 0.0f) << "the window derived the curve's slopes";

    // "Save..." of the post effect writes the new curve, the others stay the identity.
    char folder[] = "/tmp/camera_curves_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    sPostPath = std::string(folder) + "/look.lqpost";
    // The test editor runs headless (panels cancel); this test answers them itself.
    const bool headless = FileSystem::isHeadless();
    FileSystem::setHeadless(false);
    FileSystem::setPanelFunction(&answerPostPanel);
    auto* save = findControl<Button>(panel.get(), "Save...");
    ASSERT_TRUE(save);
    save->click();
    // Binary mode keeps the "\r\n" line ends as written. The search for the end of the curve line
    // further down depends on them.
    std::ifstream in(sPostPath, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    const std::string saved = file.str();
    const auto handles = handlesAfter(saved, "*colorCurve");
    ASSERT_EQ(handles.size(), 3u) << saved;
    EXPECT_NEAR(handles[1].first, 0.5f, 1e-3f);
    EXPECT_NEAR(handles[1].second, 0.8f, 1e-3f);
    for (const char* key : {"*colorCurveRed", "*colorCurveGreen", "*colorCurveBlue"})
        EXPECT_NE(saved.find(std::string(key) + " @Spline h 0 0 0 h 1 1 0 @EndSpline"), std::string::npos) << key;

    // The scene record ("pfx" in the camera's block) holds the same text.
    MemoryWriteStream out(1 << 12, 1 << 16);
    Serializer serializer(&out, Serializer::HintSceneFile);
    camera->write(serializer);
    // The string is built with an explicit length, so a zero byte in the record does not cut it
    // short.
    const std::string record((const char*)out.data, (size_t)out.length());
    const size_t line = saved.find("*colorCurve @Spline");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(record.find(saved.substr(line, saved.find("\r\n", line) - line)), std::string::npos);

    // Loading the file into another camera gives it the dragged curve.
    SmartReference<CameraSceneObject> other(new CameraSceneObject(scene));
    CameraSceneObject::onLoadPost(nullptr, other.get());
    // The panel function and the headless flag are restored after the load, since loading asks for
    // a path through the same function as saving.
    FileSystem::setPanelFunction(nullptr);
    FileSystem::setHeadless(headless);
    const Spline& loaded = other->getPostEffect().colorCurve.master;
    ASSERT_EQ(loaded.handles.size(), 3u);
    EXPECT_NEAR(loaded.handles[1].y, 0.8f, 1e-3f);
    FileSystem::deleteFolder(folder);
    // The window's callback holds references to the cameras. Destroying the window releases them
    // before the test ends.
    curves->onDestroy();
}

}  // namespace
