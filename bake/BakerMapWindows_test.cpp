/*
 * Drives the bake project's windows and panels through their controls and checks the project's own
 * fields afterwards. Each test makes a project on the fixture's editor, has it fill a window or
 * panel, finds controls by label, image or position, and then clicks or sets them. The helpers
 * search drawers as well, because the panels nest windows inside them. Control pointers are valid
 * until their window is filled again, so tests look them up anew after a rebuild.
 */
#include "bake/BakerMapWindows.h"

#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassSurface.h"
#include "bake/engine/BakerPassThickness.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"
#include "gui/ColorPicker.h"
#include "bake/engine/BakerPassLight.h"
#include "gui/Buttons.h"
#include "gui/Tooltip.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "scene/EditorTestSupport.h"
#include "scene/TransformSceneObject.h"

#include "gui/Slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The check boxes of a window and of the drawers' windows inside it, by label.
void bakerMapCheckBoxes(const AutoWindow& window, std::vector<CheckBox*>& out) {
    // Goes depth first, so the boxes come out in the order in which they appear. Each drawer holds
    // a window of its own, which is searched by the same function.
    for (size_t i = 0; i < window.getElementCount(); ++i) {
        Control* element = window.getElement(i).get();
        if (auto* box = dynamic_cast<CheckBox*>(element))
            out.push_back(box);
        else if (auto* drawer = dynamic_cast<Drawer*>(element))
            if (auto* contents = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                bakerMapCheckBoxes(*contents, out);
    }
}

// Returns the first box with exactly this label, or null. Tests use the null result to show that a
// map has no row.
CheckBox* bakerMapCheckBox(const AutoWindow& window, const std::string& label) {
    std::vector<CheckBox*> boxes;
    bakerMapCheckBoxes(window, boxes);
    for (CheckBox* box : boxes)
        if (label == box->getText())
            return box;
    return nullptr;
}

struct BakerMapWindowsTest : testing::EditorFixture {
    // Registration has to happen before the fixture starts the editor, or getWindow() would have
    // no factory for these ids.
    void beforeEditor() override { registerBakerWindows(); }
};

// The file name of a button's image without folder or "_2x"; empty without one.
std::string bakerButtonImage(const Button* button) {
    std::string name = button && button->getIcon() ? button->getIcon()->name : std::string();
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept. A name such as "icons/lock_2x.tga" ends up as "lock.tga".
    name = name.substr(name.find_last_of('/') + 1);
    if (const size_t doubled = name.find("_2x"); doubled != std::string::npos)
        name.erase(doubled, 3);
    return name;
}

// The configure window lists every map by category; ticking one there lists it in the
// maps area at once. The windows let go of a project that goes.
TEST_F(BakerMapWindowsTest, ConfigureWindowListsMapsForTheMapsArea) {
    // The window comes from the editor by its id, so this also proves that the factory was
    // registered.
    auto* configure = editor->getWindow<BakerConfigureWindow>(BakerConfigureWindow::kWindowId);
    ASSERT_NE(configure, nullptr);
    EXPECT_STREQ(configure->getText(), "Configure Maps");
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // The default configuration leaves "Height" unlisted, which gives the test a map to switch on.
    project->loadDefaultConfig();
    SmartReference<AutoWindow> area(new AutoWindow());
    project->placeBakerMapsGUI(area.get());
    project->fillConfigureWindow();

    std::vector<CheckBox*> all;
    bakerMapCheckBoxes(*configure, all);
    // One box for each pass: a pass whose category is missing from the window's category list
    // would make the count too low.
    EXPECT_EQ(all.size(), project->mapPasses().size());
    EXPECT_EQ(bakerMapCheckBox(*area, "Height"), nullptr);
    CheckBox* height = bakerMapCheckBox(*configure, "Height");
    ASSERT_NE(height, nullptr);
    EXPECT_FALSE(height->isChecked());
    // Setting the box runs its callback, which lists the map and fills the maps area again. The
    // box itself lives on, as the configure window is not rebuilt.
    height->setChecked(true);
    EXPECT_TRUE(BakerSceneObject::listed(*project->findMap("Height")));
    EXPECT_NE(bakerMapCheckBox(*area, "Height"), nullptr) << "the maps area follows";

    // The row's buttons after the tick, as images in order, each with its tooltip text.
    ASSERT_TRUE(Tooltip::load(0));
    // Builds the rows again once the tooltip texts have been loaded.
    project->placeBakerMapsGUI(area.get());
    std::vector<std::string> row;
    // True from the "Height" check box up to the next check box, so the buttons gathered in
    // between are the ones of that row.
    bool inRow = false;
    for (size_t i = 0; i < area->getElementCount(); ++i) {
        Control* element = area->getElement(i).get();
        if (auto* tick = dynamic_cast<CheckBox*>(element))
            inRow = std::string(tick->getText()) == "Height";
        else if (auto* button = dynamic_cast<Button*>(element); button && inRow) {
            const SmartReference<TooltipString> tip = button->getTooltip();
            // A missing tooltip text or an unwanted caption is added to the image name, so either
            // one makes the comparison below fail with a readable message.
            row.push_back(bakerButtonImage(button) + (tip && *tip->getText() ? "" : " without text") +
                          (*button->getText() ? " with a caption" : ""));
        }
    }
    EXPECT_EQ(row, (std::vector<std::string>{"textureboxoptions.tga", "textureboxedit.tga", "textureboxpreview.tga",
                                             "bakerpreviewoutput.tga"}));

    // The project was not added to the scene, so this drops the test's reference and the project
    // goes. The configure window must then be empty, since its callbacks pointed into the project.
    project = nullptr;
    EXPECT_EQ(configure->getElementCount(), 0u);
}

// The settings window edits the map's suffix and soften override; "Reset" brings the
// suffix the map was made with back.
TEST_F(BakerMapWindowsTest, MapSettingsEditSuffixAndSoften) {
    auto* settings = editor->getWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    ASSERT_NE(settings, nullptr);
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    BakerPass& normals = *project->findMap("Normals");
    // A suffix that differs from the default, so that "Reset" has something to undo.
    normals.map.suffix = "nrm";
    // No anchor: the window is filled and shown without being moved next to a button.
    project->showMapSettings(normals, nullptr);
    EXPECT_STREQ(settings->getText(), "Normals Settings");
    Button* reset = nullptr;
    for (size_t i = 0; i < settings->getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(settings->getElement(i).get()))
            if (std::string(button->getText()) == "Reset")
                reset = button;
    // Stops the test here if the button is missing, as the next line would use a null pointer.
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(normals.map.suffix, normals.map.defaultSuffix);
    CheckBox* override = bakerMapCheckBox(*settings, "Override Soften");
    ASSERT_NE(override, nullptr);
    override->setChecked(true);
    // The override is stored as a number, so a ticked box must leave exactly 1.
    EXPECT_EQ(normals.overrideSoften, 1);
}

// The hemisphere maps' settings: each map shows its rows, in order, and a slider, its
// number box and a check box reach that map's own fields.
TEST_F(BakerMapWindowsTest, HemisphereMapSettingsShowTheirRowsAndEditTheirMap) {
    auto* settings = editor->getWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    ASSERT_NE(settings, nullptr);
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // These lists hold the labels of sliders and check boxes in row order. Number boxes are not
    // part of them.
    const std::vector<std::string> occlusion = {"Ray Count", "Search Distance", "Cavity Weight", "Floor Occlusion",
                                                "Floor", "Ignore Groups", "Two-Sided"};
    const std::vector<std::string> bent = {"Ray Count", "Search Distance", "Ignore Groups", "Dither",
                                           "Flip X", "Flip Y", "Flip Z"};
    const struct {
        const char* map;
        std::vector<std::string> rows;
        const char* box;  // a check box whose field the case reads
    } cases[] = {{"Ambient Occlusion", occlusion, "Two-Sided"},
                 {"Ambient Occlusion (2)", occlusion, "Floor Occlusion"},
                 {"Thickness", {"Ray Count", "Search Distance", "Scale", "Ignore Groups", "Gamma", "Dither"}, "Gamma"},
                 {"Bent Normals", bent, "Flip Y"},
                 {"Bent Normals (Object)", bent, "Flip Z"}};
    // The same window is filled again for each map, so the pointers found in one round belong to
    // that round alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        // A map that exists but is not a hemisphere pass also gives null, so the assertion covers
        // both cases.
        auto* pass = dynamic_cast<BakerPassHemisphere*>(project->findMap(c.map));
        ASSERT_NE(pass, nullptr);
        project->showMapSettings(*pass, nullptr);
        // The rows after the suffix and soften rows every map has.
        std::vector<std::string> rows;
        Slider* rays = nullptr;
        TextBox* distance = nullptr;
        // Turns true at the "Soften" slider, the last labelled control that all maps share. That
        // slider is skipped itself, so rows begins with the map's own first control.
        bool afterSoften = false;
        for (size_t i = 0; i < settings->getElementCount(); ++i) {
            Control* element = settings->getElement(i).get();
            if (!element)
                continue;  // a row break or space
            const std::string text = element->getText();
            if (auto* slider = dynamic_cast<Slider*>(element)) {
                if (text == "Soften") {
                    afterSoften = true;
                    continue;
                }
                if (text == "Ray Count")
                    rays = slider;
            }
            if (!afterSoften)
                continue;
            // In every case "Search Distance" is the second labelled row. Once rows has two
            // entries, the next number box is therefore the one beside it; the soften and ray
            // count boxes come by earlier, with zero and one entries.
            if (dynamic_cast<Slider*>(element) || dynamic_cast<CheckBox*>(element))
                rows.push_back(text);
            else if (auto* box = dynamic_cast<TextBox*>(element); box && rows.size() == 2 && !distance)
                distance = box;  // the box beside "Search Distance"
        }
        EXPECT_EQ(rows, c.rows);
        ASSERT_NE(rays, nullptr);
        // The ray count is a whole number, and 1023.6 has to round to 1024; cutting off the
        // fraction would give 1023.
        rays->setValue(1023.6f);
        EXPECT_EQ(pass->rayCount, 1024);
        ASSERT_NE(distance, nullptr);
        // Enters the distance the way a user would: focus the box, select the old text so that it
        // is replaced, type, then commit. Without the selection the new digits could join the old
        // ones.
        distance->setFocused(true);
        distance->selectAll();
        distance->focusedInputText("2.5");
        EXPECT_TRUE(distance->textToValue());
        EXPECT_FLOAT_EQ(pass->searchDistance, 2.5f);
        CheckBox* box = bakerMapCheckBox(*settings, c.box);
        ASSERT_NE(box, nullptr);
        box->setChecked(true);
        const std::string which = c.box;
        // Picks the field that belongs to the ticked box. The casts hold because "Gamma" is paired
        // with the thickness map in the table, and the two flips with the bent normal maps.
        const bool field = which == "Two-Sided"         ? pass->twoSided
                           : which == "Floor Occlusion" ? pass->floorOcclusion
                           : which == "Gamma"           ? static_cast<BakerPassThickness*>(pass)->thicknessGamma
                           : which == "Flip Y"          ? static_cast<BakerPassBentNormal*>(pass)->flipY
                                                        : static_cast<BakerPassBentNormal*>(pass)->flipZ;
        EXPECT_TRUE(field);
    }
}

// The normal and surface maps' settings: each map shows its rows after the common ones,
// and one edit reaches that map's own field.
TEST_F(BakerMapWindowsTest, NormalAndSurfaceMapSettingsShowTheirRowsAndEditTheirMap) {
    auto* settings = editor->getWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    ASSERT_NE(settings, nullptr);
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // The labelled controls after "Soften", by kind and label.
    struct Rows {
        // The two vectors run in step: controls[i] is the control labelled labels[i].
        std::vector<std::string> labels;
        std::vector<Control*> controls;
        // Gives null for an unknown label. The edits below use the result directly, so they run
        // only after the labels have been compared.
        Control* find(const std::string& label) const {
            for (size_t i = 0; i < labels.size(); ++i)
                if (labels[i] == label)
                    return controls[i];
            return nullptr;
        }
    };
    // Reads the window as it is at the moment of the call, so it has to be called again after each
    // showMapSettings().
    auto rowsOf = [&] {
        Rows rows;
        bool afterSoften = false;
        for (size_t i = 0; i < settings->getElementCount(); ++i) {
            Control* element = settings->getElement(i).get();
            if (!element)
                continue;
            const std::string text = element->getText();
            if (!afterSoften) {
                // The "Soften" slider sets the flag but is not recorded, because the loop moves on
                // straight after this.
                afterSoften = dynamic_cast<Slider*>(element) && text == "Soften";
                continue;
            }
            // List boxes count as rows here, since the position map has one as its single setting.
            // Number boxes are passed over.
            if (dynamic_cast<Slider*>(element) || dynamic_cast<CheckBox*>(element) || dynamic_cast<ListBox*>(element)) {
                rows.labels.push_back(text);
                rows.controls.push_back(element);
            }
        }
        return rows;
    };
    const std::vector<std::string> normal = {"Flip X", "Flip Y", "Flip Z", "Dither"};
    const std::vector<std::string> curve = {"Strength", "Dither"};
    const struct {
        const char* map;
        std::vector<std::string> rows;
        std::function<void(const Rows&, BakerPass&)> edit;
    } cases[] = {
        {"Normals", normal,
         [](const Rows& r, BakerPass& p) {
             // The edit reaches the pass through the control's callback; the test does not touch
             // the field itself.
             static_cast<CheckBox*>(r.find("Flip Y"))->setChecked(true);
             EXPECT_EQ(static_cast<BakerPassNormal&>(p).flipY, 1);
         }},
        {"Normals (Object)", normal,
         [](const Rows& r, BakerPass& p) {
             // Switches off instead of on, so this case covers the other direction of a check box.
             static_cast<CheckBox*>(r.find("Dither"))->setChecked(false);
             EXPECT_EQ(p.dither, 0);
         }},
        {"Height", {"Inner Distance", "Outer Distance", "Dither"},
         [](const Rows& r, BakerPass& p) {
             static_cast<Slider*>(r.find("Outer Distance"))->setValue(3.0f);
             EXPECT_FLOAT_EQ(static_cast<BakerPassHeight&>(p).outerDistance, 3.0f);
         }},
        {"Position", {"Normalization"},
         [](const Rows& r, BakerPass& p) {
             // Picks the entry by its text, so the test also depends on the name shown in the
             // list.
             static_cast<ListBox*>(r.find("Normalization"))->selectItemByName("Disabled", true);
             EXPECT_EQ(static_cast<BakerPassPosition&>(p).normalization, (uint32_t)BakerPassPosition::Disabled);
         }},
        {"Vertex Color", {"Gamma Curve", "Use Alpha"},
         [](const Rows& r, BakerPass& p) {
             static_cast<CheckBox*>(r.find("Use Alpha"))->setChecked(false);
             EXPECT_EQ(p.keepAlpha, 0);
         }},
        {"Curvature", curve,
         [](const Rows& r, BakerPass& p) {
             // 10 lies beyond the slider's upper end, so the pass receives 4.
             static_cast<Slider*>(r.find("Strength"))->setValue(10.0f);
             EXPECT_FLOAT_EQ(static_cast<BakerPassCurvature&>(p).strength, 4.0f) << "the slider's range";
         }},
        {"Convexity", curve, nullptr},
        {"Cavity", curve, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        BakerPass* pass = project->findMap(c.map);
        ASSERT_NE(pass, nullptr);
        project->showMapSettings(*pass, nullptr);
        const Rows rows = rowsOf();
        EXPECT_EQ(rows.labels, c.rows);
        // Two maps have no edit and are checked for their rows alone. If the labels differ, the
        // edit is skipped, because find() might return null for the control it needs.
        if (c.edit && rows.labels == c.rows)
            c.edit(rows, *pass);
    }
}

// The wireframe map's thickness, colour and vertex radius, and the UV island map's SVG
// switch, reach their map.
TEST_F(BakerMapWindowsTest, WireframeAndUVIslandSettingsEditTheirMap) {
    auto* settings = editor->getWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    ASSERT_NE(settings, nullptr);
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    auto* wireframe = dynamic_cast<BakerPassWireframe*>(project->findMap("Wireframe"));
    ASSERT_NE(wireframe, nullptr);
    project->showMapSettings(*wireframe, nullptr);
    // All three start as null, so a control that is missing from the window is caught by the
    // assertions after the loop.
    Slider *thickness = nullptr, *radius = nullptr;
    ColorPicker* color = nullptr;
    for (size_t i = 0; i < settings->getElementCount(); ++i) {
        Control* element = settings->getElement(i).get();
        if (!element)
            continue;
        const std::string text = element->getText();
        // The slider declared in this condition is still in scope in the else branch, and it is
        // null there for elements that are not sliders.
        if (auto* slider = dynamic_cast<Slider*>(element); slider && text == "Wireframe Thickness")
            thickness = slider;
        else if (slider && text == "Vertex Radius")
            radius = slider;
        if (auto* picker = dynamic_cast<ColorPicker*>(element))
            color = picker;
    }
    ASSERT_NE(thickness, nullptr);
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(color, nullptr);
    // The slider ends at 16, so a request for 40 is cut to that before it reaches the pass.
    thickness->setValue(40.0f);
    EXPECT_EQ(wireframe->lineThickness, 16.0f) << "the slider's range";
    radius->setValue(3.0f);
    EXPECT_EQ(wireframe->vertexRadius, 3.0f);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    color->setColor(red, true);
    // Index 1 is the green channel, which pure red sets to 0.
    EXPECT_EQ(wireframe->lineColor[1], 0.0f);

    auto* islands = dynamic_cast<BakerPassUVIsland*>(project->findMap("UV Island"));
    ASSERT_NE(islands, nullptr);
    // Fills the same window for another map, so the wireframe controls found above must not be
    // used from here on.
    project->showMapSettings(*islands, nullptr);
    CheckBox* svg = bakerMapCheckBox(*settings, "Write SVG File");
    ASSERT_NE(svg, nullptr);
    svg->setChecked(true);
    EXPECT_TRUE(islands->writeSVG);
}

// The lighting maps' settings: "Use Materials" for the diffuse and specular maps, the
// "Light" list for the indirect map; the samples spinner doubles and halves the
// samples, the bounces spinner keeps a typed 12 within 0 to 8.
TEST_F(BakerMapWindowsTest, LightingMapSettingsStepSamplesAndClampBounces) {
    auto* settings = editor->getWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    ASSERT_NE(settings, nullptr);
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // The two flags tell which optional control each map has to show; the other one must be
    // absent.
    const struct {
        const char* map;
        bool useMaterials, lightList;
    } cases[] = {{"Complete Lighting", false, false},
                 {"Diffuse Lighting", true, false},
                 {"Specular Lighting", true, false},
                 {"Indirect Lighting", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        // All four maps share one pass type, so one cast serves the whole table.
        auto* pass = dynamic_cast<BakerPassLight*>(project->findMap(c.map));
        ASSERT_NE(pass, nullptr);
        project->showMapSettings(*pass, nullptr);
        EXPECT_EQ(bakerMapCheckBox(*settings, "Use Materials") != nullptr, c.useMaterials);
        std::vector<Spinner*> spinners;
        // Tells whether this map's window has the "Light" list; it starts as false for each map.
        bool lightList = false;
        for (size_t i = 0; i < settings->getElementCount(); ++i) {
            Control* element = settings->getElement(i).get();
            if (auto* spinner = dynamic_cast<Spinner*>(element))
                spinners.push_back(spinner);
            if (auto* list = dynamic_cast<ListBox*>(element))
                lightList |= std::string(list->getText()) == "Light";
        }
        EXPECT_EQ(lightList, c.lightList);
        // The order matters below: index 0 is the bounces spinner and index 1 the samples spinner.
        ASSERT_EQ(spinners.size(), 2u) << "bounces, samples";
        // Written straight to the field, past the spinner's limit. The next change through the
        // spinner has to bring it back to the upper end, 8.
        pass->bounces = 12;
        spinners[0]->setValue(13.0f);
        EXPECT_EQ(pass->bounces, 8);
        // The spinner's own value is a step and not the number of samples, so the test moves
        // relative to what it shows. One step up doubles 256 to 512, and going back to the first
        // value halves it again.
        const float seen = spinners[1]->getValue();
        spinners[1]->setValue(seen + 1.0f);
        EXPECT_EQ(pass->lightSamples, 512u);
        spinners[1]->setValue(seen);
        EXPECT_EQ(pass->lightSamples, 256u);
    }
}

// The "Tiles" drawer of "Multiple Texture Sets": a row a set after the global row; a
// locked set takes the global size and its size controls are off until unlocked; the
// global spinner carries the locked sets along. Picking the linked texture project
// again, or a tile mode, has the drawer built again at its next frame.
TEST_F(BakerMapWindowsTest, TilesDrawerRowsFollowTheSetsAndRebuildWhenAsked) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    editor->getScene()->addObject(SmartReference<SceneObject>(project.get()));
    // Mode 1 is the one with a row for each texture set; its global size is the entry at index 1.
    project->tileMode = 1;
    project->globalResolutions[1].width = project->globalResolutions[1].height = 512;
    for (const char* name : {"Bark", "Moss"}) {
        BakerSceneObject::TextureSet set;
        set.name = name;
        project->textureSets.push_back(set);
    }
    // A set starts out locked, so "Bark" follows the global size while "Moss" keeps its own width
    // of 64.
    project->textureSets[1].locked = false;
    project->textureSets[1].width = 64;
    SmartReference<AutoWindow> drawer(new AutoWindow());
    // Building the drawer already brings the locked sets to the global size, so "Bark" has 512
    // before any control is used.
    project->placeBakerTileGUI(drawer.get());
    EXPECT_EQ(project->textureSets[0].width, 512u) << "locked: the global size";
    EXPECT_EQ(project->textureSets[1].width, 64u);
    std::vector<Button*> locks;
    std::vector<Spinner*> spinners;
    for (size_t i = 0; i < drawer->getElementCount(); ++i) {
        Control* element = drawer->getElement(i).get();
        // Both lock images have this text in their names, so the search finds a lock button in
        // either state.
        if (auto* button = dynamic_cast<Button*>(element))
            if (button->getIcon() && button->getIcon()->name.find("bakerglobalresolution") != std::string::npos)
                locks.push_back(button);
        if (auto* spinner = dynamic_cast<Spinner*>(element))
            spinners.push_back(spinner);
    }
    ASSERT_EQ(locks.size(), 2u);
    // The global row has a spinner but no lock, which is why there is one more spinner than there
    // are locks.
    ASSERT_EQ(spinners.size(), 3u) << "global, Bark, Moss";
    // The size controls of a locked set are off; index 1 is "Bark" and index 2 is "Moss".
    EXPECT_FALSE(spinners[1]->getEnabled());
    EXPECT_TRUE(spinners[2]->getEnabled());
    // Takes the global size from 512 to 1024. "Bark" is locked and goes along, while "Moss" stays
    // at 64.
    spinners[0]->setValue(1.0f);
    EXPECT_EQ(project->globalResolutions[1].width, 1024u);
    EXPECT_EQ(project->textureSets[0].width, 1024u);
    EXPECT_EQ(project->textureSets[1].width, 64u) << "unlocked";
    // The lock shows its state as an image of the art.
    EXPECT_EQ(bakerButtonImage(locks[0]), "bakerglobalresolutionlocked.tga");
    EXPECT_EQ(bakerButtonImage(locks[1]), "bakerglobalresolutionunlocked.tga");
    // Locking "Moss" has three effects at once: the image changes, the width jumps from 64 to the
    // global 1024, and its spinner is switched off.
    locks[1]->click();
    EXPECT_EQ(bakerButtonImage(locks[1]), "bakerglobalresolutionlocked.tga");
    EXPECT_TRUE(project->textureSets[1].locked);
    EXPECT_EQ(project->textureSets[1].width, 1024u);
    EXPECT_FALSE(spinners[2]->getEnabled());

    EXPECT_FALSE(project->tilePanelStale());
    // The first pick makes a new link and leaves the panel as it is. Picking the same project a
    // second time is what asks for a rebuild.
    project->pickLayerProject(2, 77);
    EXPECT_FALSE(project->tilePanelStale()) << "a new link";
    project->pickLayerProject(2, 77);
    EXPECT_TRUE(project->tilePanelStale()) << "the same link again";
    // Removes a set behind the drawer's back, so that a real rebuild can be told from one that
    // merely clears the stale flag.
    project->textureSets.pop_back();
    // The rebuild waits for the next frame, and animate() plays that frame here.
    drawer->animate();
    EXPECT_FALSE(project->tilePanelStale());
    // Both sets were locked before, so a drawer that had not been rebuilt would still count 2.
    size_t rows = 0;
    for (size_t i = 0; i < drawer->getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(drawer->getElement(i).get()))
            rows += bakerButtonImage(button) == "bakerglobalresolutionlocked.tga";
    EXPECT_EQ(rows, 1u) << "built again from the sets as they are";

    // Searched for after the rebuild, because the controls found earlier belonged to the old
    // contents.
    ListBox* mode = nullptr;
    for (size_t i = 0; i < drawer->getElementCount(); ++i)
        if (auto* list = dynamic_cast<ListBox*>(drawer->getElement(i).get()))
            if (std::string(list->getText()) == "Tile Mode")
                mode = list;
    ASSERT_NE(mode, nullptr);
    // Choosing a mode changes the field at once but leaves the drawer until the next frame, so the
    // list is not destroyed during its own callback.
    mode->selectItem(2, true);
    EXPECT_EQ(project->tileMode, 2u);
    EXPECT_TRUE(project->tilePanelStale());
    drawer->animate();
    EXPECT_FALSE(project->tilePanelStale()) << "built once, then left alone";
    // A further frame with nothing changed must not mark the panel as stale again.
    drawer->animate();
    EXPECT_FALSE(project->tilePanelStale());
}

// A quick-loader row: its path box, "...", then the reload and remove buttons, which
// show the art's images and name their tooltips; the remove button takes the entry out.
TEST_F(BakerMapWindowsTest, QuickLoaderRowsShowReloadAndRemoveImages) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // The project joins the scene here, so the scene holds a reference to it as well as the test.
    editor->getScene()->addObject(SmartReference<SceneObject>(project.get()));
    project->autoReloadModels = false;
    BakerSceneObject::ModelFile file;
    file.storedPath = file.path = "rock.obj";
    project->modelFiles.push_back(file);
    ASSERT_TRUE(Tooltip::load(0));
    SmartReference<AutoWindow> loader(new AutoWindow());
    project->placeExternalMeshGUI(loader.get());
    std::vector<std::string> images;
    Button* remove = nullptr;
    // The "..." button has a caption but no image, so the icon test leaves it out and the two
    // image buttons remain.
    for (size_t i = 0; i < loader->getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(loader->getElement(i).get()); button && button->getIcon()) {
            const std::string name = bakerButtonImage(button);
            const SmartReference<TooltipString> tip = button->getTooltip();
            // The tooltip result is part of the string, so one comparison covers the image, the
            // order and the text.
            images.push_back(name + (tip && *tip->getText() ? " with text" : " without text"));
            EXPECT_EQ(std::string(button->getText()), "") << name << ": an image, no caption";
            if (name == "deletecustomanimation.tga")
                remove = button;
        }
    EXPECT_EQ(images, (std::vector<std::string>{"bakersmartreload.tga with text", "deletecustomanimation.tga with text"}));
    ASSERT_NE(remove, nullptr);
    // The click takes the entry out of the project's list. The row's button pointers are not used
    // after this.
    remove->click();
    EXPECT_TRUE(project->modelFiles.empty());
}

// The buttons of a drawer's window, by label, shown or not.
std::string bakerPanelButtons(const AutoWindow& window) {
    // Writes the panel's buttons as one string, in the order they appear, with drawers opened up
    // in place. A button that is both hidden and disabled gets both marks, "(hidden)" first.
    std::string out;
    for (size_t i = 0; i < window.getElementCount(); ++i) {
        Control* element = window.getElement(i).get();
        if (auto* drawer = dynamic_cast<Drawer*>(element)) {
            if (auto* contents = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                out += bakerPanelButtons(*contents);
        } else if (auto* button = dynamic_cast<Button*>(element)) {
            // Each entry ends with a semicolon, so the tests can compare a whole panel against one
            // literal, and an extra or missing button shows up as well.
            out += std::string(button->getText()) + (button->getHidden() ? " (hidden)" : "") +
                   (button->getEnabled() ? "" : " (disabled)") + ";";
        }
    }
    return out;
}

// The destination's panel: painting and estimating the offset, painting the skew, and the
// custom cage, whose use rests the offset commands.
TEST_F(BakerMapWindowsTest, DestinationPanelOffersMasksAndTheCustomCage) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    SmartReference<GroupSceneObject> group = project->addBakeGroup("Rock");
    // A new bake group has its destination as the second child, and the cast depends on that
    // order.
    auto* destination = static_cast<BakerDestinationSceneObject*>(group->children[1].get());
    SmartReference<AutoWindow> panel(new AutoWindow());
    destination->placeGUI(panel.get());
    // The label "Paint Skew... " ends in a space, which the expected text has to repeat.
    EXPECT_EQ(bakerPanelButtons(*panel),
              "Paint Offset...;Estimate Offset...;Paint Skew... ;Use Custom Cage;Remove Custom Cage (hidden);");
    // Called on the object and not through the panel's button, so the first panel does not learn
    // of it.
    destination->useCustomCage();
    SmartReference<AutoWindow> again(new AutoWindow());
    // A second panel is built to see the state a fresh one starts with: the offset commands are
    // off and the two cage buttons have swapped.
    destination->placeGUI(again.get());
    EXPECT_EQ(bakerPanelButtons(*again), "Paint Offset... (disabled);Estimate Offset... (disabled);Paint Skew... ;"
                                         "Use Custom Cage (hidden);Remove Custom Cage;");
}

// The first slider of a panel (drawers included) with the label, or null.
Slider* bakerPanelSlider(const AutoWindow& window, const char* label) {
    // Searches in order of appearance, entering each drawer as it is met, and stops at the first
    // match. Number boxes beside a slider are not sliders and cannot be returned.
    for (size_t i = 0; i < window.getElementCount(); ++i) {
        Control* element = window.getElement(i).get();
        if (auto* drawer = dynamic_cast<Drawer*>(element)) {
            if (auto* contents = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                if (Slider* found = bakerPanelSlider(*contents, label))
                    return found;
        } else if (auto* slider = dynamic_cast<Slider*>(element); slider && std::string(slider->getText()) == label) {
            return slider;
        }
    }
    return nullptr;
}

// Several destinations: a value control edits all of them; painting and estimating need
// one; a selection that disagrees on the custom cage offers neither cage button and keeps
// the offsets editable; a UV Matching project's destination shows only the grouping flag.
TEST_F(BakerMapWindowsTest, DestinationPanelEditsTheWholeSelection) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    // Plain pointers into the groups; they stay valid because the project keeps the groups after
    // the returned references have gone.
    auto* first = static_cast<BakerDestinationSceneObject*>(project->addBakeGroup("Rock")->children[1].get());
    auto* second = static_cast<BakerDestinationSceneObject*>(project->addBakeGroup("Pipe")->children[1].get());
    // Only the second destination gets a cage, which makes the selection disagree.
    second->useCustomCage();
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The first destination is both the object called and a member of the list. It must count
    // once, so the panel works on two destinations.
    first->placeGUIMultiSelect(panel.get(), {first, second});
    // Two spaces follow "Paint Skew..." here: one ends the label and the other begins the
    // "(disabled)" mark.
    EXPECT_EQ(bakerPanelButtons(*panel), "Paint Offset... (disabled);Estimate Offset... (disabled);"
                                         "Paint Skew...  (disabled);Use Custom Cage (hidden);Remove Custom Cage (hidden);");
    Slider* opacity = bakerPanelSlider(*panel, "Cage Opacity");
    ASSERT_NE(opacity, nullptr);
    // The panel was opened from the first destination, so the value found on the second proves
    // that the slider writes to the whole selection.
    opacity->setValue(0.25f);
    EXPECT_FLOAT_EQ(first->cageOpacity, 0.25f);
    EXPECT_FLOAT_EQ(second->cageOpacity, 0.25f);
    Slider* minimum = bakerPanelSlider(*panel, "Min Offset");
    ASSERT_NE(minimum, nullptr);
    EXPECT_TRUE(minimum->getEnabled()) << "not every destination has a custom cage";

    // The panel reads the mode while it is being built, so a new panel is needed to see the
    // change. Any mode other than 0 ends it after the grouping flag.
    project->geometryMode = 2;
    SmartReference<AutoWindow> matching(new AutoWindow());
    first->placeGUI(matching.get());
    // A line return counts as an element of its own, hence 2 for a single check box.
    EXPECT_EQ(matching->getElementCount(), 2u) << "the check box and its return";
    EXPECT_EQ(bakerPanelSlider(*matching, "Cage Opacity"), nullptr);
}

}  // namespace
}  // namespace qorv
