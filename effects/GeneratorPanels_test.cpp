// The mapped generators' settings panels: their rows, and what an edit does to the
// effect, the undo step and the project's recomposite requests.
#include "effects/EffectCellular.h"
#include "effects/EffectClouds.h"
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/GeneratorPanel.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectNoise.h"
#include "effects/EffectTurbulence.h"
#include "effects/EffectVoronoi.h"
#include "effects/GeneratorPanelTestSupport.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/TextBox.h"
#include "texproject/ProjectorDrawer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace qorv {
namespace {

// One generator: its panel, the slider a case moves and the member it reads back.
struct MappedPanelCase {
    const char* name;
    // Makes a fresh effect holding its defaults, which the reset check later compares against.
    std::function<std::unique_ptr<Effect>()> make;
    // The last argument is a mask with one bit per channel; 0 means that no channel is shown.
    std::function<void(Effect&, AutoWindow*, uint32_t)> place;
    std::vector<const char*> labels;
    // Has to be one of `labels`, and `movedTo` has to differ from the default, or the hash would
    // not change.
    const char* moved;   // a slider label
    float movedTo;
    std::function<float(Effect&)> movedValue;
    std::function<bool(Effect&)> inverted;
    // The exact name an edit gives. The name of a reset is checked by its prefix only.
    const char* undoName;
    // True when a panel placed for no channels also disables the projector drawer; of the cases
    // here only clouds sets it to false.
    bool projectorFollowsChannels;
};

// Hides the concrete type E behind functions on Effect&, so that one loop can drive unrelated
// generators. The casts back to E are unchecked and hold only for an effect created by the same
// case's `make`. E needs a placeGUI, an `invert` flag and the float member that is passed in.
template <typename E>
MappedPanelCase mappedPanelCase(const char* name, std::vector<const char*> labels, const char* moved, float to,
                                float E::*member, const char* undoName, bool projectorFollows = true)
{
    MappedPanelCase c;
    c.name = name;
    c.make = [] { return std::unique_ptr<Effect>(new E()); };
    c.place = [](Effect& e, AutoWindow* panel, uint32_t channels) { static_cast<E&>(e).placeGUI(panel, channels); };
    c.labels = std::move(labels);
    c.moved = moved;
    c.movedTo = to;
    // Captures the pointer to member, not an object, so it can be applied to whichever effect the
    // loop creates.
    c.movedValue = [member](Effect& e) { return static_cast<E&>(e).*member; };
    c.inverted = [](Effect& e) { return static_cast<E&>(e).invert; };
    c.undoName = undoName;
    c.projectorFollowsChannels = projectorFollows;
    return c;
}

// Takes each generator through a slider edit, an invert click and a reset on one panel, then
// places two more panels on the same effect: one with no channels and one to look at the projector
// list.
TEST(GeneratorPanels, MappedGeneratorRowsEditsUndoStepsAndResets)
{
    const MappedPanelCase cases[] = {
        mappedPanelCase<EffectTurbulence>("turbulence",
                                          {"Intensity", "Scale", "Frequency", "Amplitude", "Macro Contrast",
                                           "Micro Contrast", "Macro Warp Amount", "Macro Warp Detail",
                                           "Micro Warp Amount", "Micro Warp Detail", "Random Seed"},
                                          "Frequency", 2.5f, &EffectTurbulence::frequency, "Edit Turbulence"),
        mappedPanelCase<EffectCellular>("cellular",
                                        {"Intensity", "Scale", "Jitter", "Smoothing", "Phase", "Warp Amount",
                                         "Warp Detail", "Random Seed"},
                                        "Jitter", 0.25f, &EffectCellular::jitter, "Edit Cellular"),
        mappedPanelCase<EffectNoise>("noise",
                                     {"Intensity", "Scale", "Macro Contrast", "Micro Contrast", "Macro Warp Amount",
                                      "Macro Warp Detail", "Micro Warp Amount", "Micro Warp Detail", "Random Seed"},
                                     "Macro Contrast", 3.0f, &EffectNoise::macroContrast, "Edit Noise"),
        mappedPanelCase<EffectClouds>("clouds",
                                      {"Intensity", "Scale", "Granularity", "Warp Amount", "Warp Detail",
                                       "Random Seed"},
                                      "Granularity", 0.75f, &EffectClouds::granularity, "Edit Clouds", false),
        mappedPanelCase<EffectVoronoi>("voronoi",
                                       {"Intensity", "Scale", "Jitter", "Smoothing", "Phase", "Warp Amount",
                                        "Warp Detail", "Random Seed"},
                                       "Jitter", 0.25f, &EffectVoronoi::jitter, "Edit Voronoi"),
    };
    const UDIMTile tile{};
    for (const MappedPanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Effect> effect = c.make();
        // Declared after the effect so that it is destroyed first and can still detach the effect
        // from its layer.
        GeneratorPanelProject home(*effect);
        SmartReference<AutoWindow> panel(new AutoWindow());
        // The mask 1 << 2 shows channel 2 alone, the channel whose hash is compared below.
        c.place(*effect, panel.get(), 1u << 2);
        // A snapshot of plain pointers into the panel, usable only as long as the panel keeps
        // these controls.
        GeneratorPanelView view(*panel);
        EXPECT_TRUE(view.allEnabled);
        for (const char* label : c.labels)
            EXPECT_TRUE(view.sliders.count(label)) << label;

        // Value and hash are taken before the edit; the value doubles as the default that the
        // reset must restore.
        const float before = c.movedValue(*effect);
        const uint64_t hash = effect->getHash(2, tile);
        // Setting the value also runs the slider's callback, which is how the undo name and the
        // request come about.
        view.sliders[c.moved]->setValue(c.movedTo);
        EXPECT_EQ(c.movedValue(*effect), c.movedTo);
        // takeEdit puts "(no recomposite) " in front of the name when no partial request was
        // filed, so this one comparison covers both the name and the request. It also clears both,
        // leaving the next check to see its own edit alone.
        EXPECT_EQ(home.takeEdit(), c.undoName);
        EXPECT_NE(effect->getHash(2, tile), hash) << "the edit reaches the composite through the hash";

        // Buttons without a caption share the key "(icon)" and the last one visited wins, so this
        // relies on that being the effect's own invert button.
        ASSERT_TRUE(view.buttons.count("(icon)"));
        view.buttons["(icon)"]->click();
        EXPECT_TRUE(c.inverted(*effect));
        EXPECT_EQ(home.takeEdit(), c.undoName);

        ASSERT_TRUE(view.buttons.count("Reset Defaults"));
        view.buttons["Reset Defaults"]->click();
        EXPECT_EQ(c.movedValue(*effect), before);
        // A search from position 0 that returns 0 means "starts with". A missing request would put
        // its own prefix in front and fail here as well.
        EXPECT_EQ(home.takeEdit().rfind("Reset ", 0), 0u);

        // With an empty mask the rows are still built, but disabled, so the sliders can be looked
        // up by the same labels.
        SmartReference<AutoWindow> none(new AutoWindow());
        c.place(*effect, none.get(), 0);
        GeneratorPanelView off(*none);
        for (const char* label : c.labels)
            EXPECT_FALSE(off.sliders[label]->getEnabled()) << label;
        // Starts as false, so a panel without a projector drawer counts as disabled; clouds
        // therefore needs a drawer that is both present and enabled.
        bool projectorEnabled = false;
        for (size_t i = 0; i < none->getElementCount(); ++i)
            if (auto* drawer = dynamic_cast<ProjectorDrawer*>(none->getElement(i).get()))
                projectorEnabled = drawer->getEnabled();
        EXPECT_EQ(projectorEnabled, !c.projectorFollowsChannels);

        // The method list shows the projector's method, whatever the generator offers.
        SmartReference<AutoWindow> shown(new AutoWindow());
        c.place(*effect, shown.get(), 1u << 2);
        // The drawer is looked up by type among the panel's direct elements, because the view
        // files drawers by label.
        ProjectorDrawer* drawer = nullptr;
        for (size_t i = 0; i < shown->getElementCount(); ++i)
            if (auto* d = dynamic_cast<ProjectorDrawer*>(shown->getElement(i).get()))
                drawer = d;
        ASSERT_NE(drawer, nullptr);
        ASSERT_NE(drawer->methodList, nullptr);
        uint64_t method = 0;
        // Requires that some method is selected, not a particular one.
        EXPECT_TRUE(drawer->methodList->getSelectedItemID(method));
    }
}

// The spinner row passes any number through, so this checks that each effect's own change handler
// keeps the count within 1 to 100.
TEST(GeneratorPanels, NoisePassesTypedOutsideTheRangeAreClamped)
{
    EffectTurbulence turbulence;
    EffectNoise noise;
    // Pairs each effect with the address of its count and a function that places its panel, as the
    // two types share no access to `passes` here.
    struct PassesCase {
        Effect* effect;
        uint32_t* passes;
        std::function<void(AutoWindow*)> place;
    };
    const PassesCase cases[] = {
        {&turbulence, &turbulence.passes, [&](AutoWindow* w) { turbulence.placeGUI(w, 1u << 2); }},
        {&noise, &noise.passes, [&](AutoWindow* w) { noise.placeGUI(w, 1u << 2); }},
    };
    for (const PassesCase& c : cases) {
        SCOPED_TRACE(c.effect->getLayerBaseName());
        GeneratorPanelProject home(*c.effect);
        SmartReference<AutoWindow> panel(new AutoWindow());
        c.place(panel.get());
        GeneratorPanelView view(*panel);
        ASSERT_TRUE(view.spinners.count("Noise Passes"));
        Spinner* spinner = view.spinners["Noise Passes"];
        // Below the range: 0 is stored first and then raised to 1 by the handler.
        spinner->setValue(0.0f);
        EXPECT_EQ(*c.passes, 1u) << "no passes drew nothing";
        // Above the range: 1000 comes back as 100.
        spinner->setValue(1000.0f);
        EXPECT_EQ(*c.passes, 100u);
        // A count inside the range has to pass unchanged, also right after a clamped one.
        spinner->setValue(7.0f);
        EXPECT_EQ(*c.passes, 7u);
        EXPECT_FALSE(home.takeEdit().empty());
    }
}

TEST(GeneratorPanels, NoiseSamplingListSelectsTheMode)
{
    EffectNoise noise;
    GeneratorPanelProject home(noise);
    SmartReference<AutoWindow> panel(new AutoWindow());
    noise.placeGUI(panel.get(), 1u << 2);
    ListBox* list = nullptr;
    // Walks elements and children by hand, since the view collects no list boxes. A list met twice
    // just sets the same pointer. The contents of closed drawers are not searched, so the list has
    // to sit outside them.
    std::function<void(Control&)> find = [&](Control& control) {
        if (auto* l = dynamic_cast<ListBox*>(&control))
            if (std::string(l->getText()) == "Sampling")
                list = l;
        if (auto* window = dynamic_cast<AutoWindow*>(&control))
            for (size_t i = 0; i < window->getElementCount(); ++i)
                if (const SmartReference<Control> e = window->getElement(i))
                    find(*e);
        for (const SmartReference<Control>& child : control.getChildren())
            find(*child);
    };
    find(*panel);
    ASSERT_NE(list, nullptr);
    // The `true` lets the list run its handler as a pick by the user would; item id 1 ends up as
    // sampling 1.
    list->selectItemByID(1, true);
    EXPECT_EQ(noise.sampling, 1);
    EXPECT_EQ(home.takeEdit(), "Edit Noise");
}

// The four map generators are driven through their common base, and curvature gets an extra check
// for one of its own sliders.
TEST(GeneratorPanels, MapGeneratorsShowTheProcessorRowsAndCurvatureItsOwn)
{
    EffectOcclusion occlusion;
    EffectThickness thickness;
    EffectHeight height;
    EffectCurvature curvature;
    const std::vector<const char*> processorRows = {"Intensity", "Contrast", "Contrast Center", "Sharpen"};
    // The list's type is spelled out because the four addresses have different types and none
    // could be deduced from them.
    for (EffectGenerator* generator : std::initializer_list<EffectGenerator*>{&occlusion, &thickness, &height,
                                                                             &curvature}) {
        SCOPED_TRACE(generator->getLayerBaseName());
        GeneratorPanelProject home(*generator);
        SmartReference<AutoWindow> panel(new AutoWindow());
        generator->placeGUI(panel.get(), 1u << 2);
        GeneratorPanelView view(*panel);
        EXPECT_TRUE(view.allEnabled);
        for (const char* label : processorRows)
            EXPECT_TRUE(view.sliders.count(label)) << label;
        // The view keys sliders by label, so this counts distinct labels: the four shared rows,
        // plus four of its own for curvature. It also catches a row that was added by mistake.
        EXPECT_EQ(view.sliders.size(), generator == &curvature ? 8u : 4u);

        const UDIMTile tile{};
        const uint64_t hash = generator->getHash(2, tile);
        view.sliders["Sharpen"]->setValue(-0.5f);
        EXPECT_EQ(generator->processor.sharpen, -0.5f);
        // The undo name is built from the layer's base name, so curvature reports "Edit
        // Curvature".
        EXPECT_EQ(home.takeEdit(), "Edit " + generator->getLayerBaseName());
        EXPECT_NE(generator->getHash(2, tile), hash);
        view.buttons["(icon)"]->click();
        EXPECT_TRUE(generator->processor.invert);
        // Discards the invert click's request, so that the reset below has to file its own.
        home.takeEdit();
        view.buttons["Reset Defaults"]->click();
        EXPECT_EQ(generator->processor.sharpen, 0.0f);
        EXPECT_FALSE(generator->processor.invert);
        EXPECT_EQ(home.takeEdit(), "Reset " + generator->getLayerBaseName() + " Defaults");

        SmartReference<AutoWindow> none(new AutoWindow());
        generator->placeGUI(none.get(), 0);
        // One disabled control is enough to make allEnabled false; this does not show that every
        // control is off.
        EXPECT_FALSE(GeneratorPanelView(*none).allEnabled);
    }
    // The loop's project detached curvature at the end of its pass, so it needs a new one before
    // further edits can file requests.
    GeneratorPanelProject home(curvature);
    SmartReference<AutoWindow> panel(new AutoWindow());
    curvature.placeGUI(panel.get(), 1u << 2);
    GeneratorPanelView view(*panel);
    view.sliders["Cavity Thickness"]->setValue(-1.5f);
    EXPECT_EQ(curvature.cavityThickness, -1.5f);
    EXPECT_EQ(home.takeEdit(), "Edit Curvature");
}

// Picking Custom has to rebuild the panel with an angle picker, create the gizmo and ask for a new
// tool bar; a reset has to take the picker away again.
TEST(GeneratorPanels, DirectionAxisListRebuildsThePanelWithTheGizmosPicker)
{
    EffectDirection direction;
    GeneratorPanelProject home(direction);
    SmartReference<AutoWindow> panel(new AutoWindow());
    direction.placeGUI(panel.get(), 1u << 2);
    // Searches the panel anew on each call, because picking an axis replaces the controls and a
    // kept pointer would dangle.
    const auto findAxis = [&]() -> ListBox* {
        ListBox* found = nullptr;
        std::function<void(Control&)> find = [&](Control& control) {
            if (auto* l = dynamic_cast<ListBox*>(&control); l && std::string(l->getText()) == "Direction Axis")
                found = l;
            if (auto* window = dynamic_cast<AutoWindow*>(&control))
                for (size_t i = 0; i < window->getElementCount(); ++i)
                    if (const SmartReference<Control> e = window->getElement(i))
                        find(*e);
            for (const SmartReference<Control>& child : control.getChildren())
                find(*child);
        };
        find(*panel);
        return found;
    };
    EXPECT_FALSE(GeneratorPanelView(*panel).drawers.count("Custom Direction")) << "no angles outside Custom";
    ASSERT_NE(findAxis(), nullptr);
    // A shared static flag, cleared first so that finding it true below is owed to this pick.
    VPTool::RequestPaletteRebuild = false;
    findAxis()->selectItemByID(EffectDirection::Custom, true);
    EXPECT_EQ(direction.directionType, int32_t(EffectDirection::Custom));
    EXPECT_EQ(home.takeEdit(), "Edit Direction");
    EXPECT_TRUE(VPTool::RequestPaletteRebuild) << "the gizmo joins the tool bar";
    ASSERT_NE(direction.getDirectionTarget(), nullptr) << "Custom before any tools were placed makes the gizmo";
    EXPECT_FALSE(direction.getDirectionTarget()->empty());
    EXPECT_FALSE(direction.getDirectionTarget()->locked());

    // Taken after the rebuild; pointers gathered before it would refer to controls that are gone.
    GeneratorPanelView custom(*panel);
    ASSERT_TRUE(custom.drawers.count("Custom Direction"));
    // The picker's row: "Rotation", then a letter, a text box and a spinner per axis.
    const auto* row = dynamic_cast<const AutoWindow*>(custom.drawers["Custom Direction"]->getContainedWindow());
    ASSERT_NE(row, nullptr);
    // Keeps the order of the row, so 0, 1 and 2 are the X, Y and Z angles.
    std::vector<Spinner*> spinners;
    for (size_t i = 0; i < row->getElementCount(); ++i)
        if (auto* spinner = dynamic_cast<Spinner*>(row->getElement(i).get()))
            spinners.push_back(spinner);
    ASSERT_EQ(spinners.size(), 3u);
    spinners[0]->setValue(30.0f);
    spinners[1]->setValue(40.0f);
    spinners[2]->setValue(50.0f);
    EXPECT_EQ(direction.customRotation.z, 50.0f) << "the picker's angles reach the gizmo's record";
    // The expected vector is the Y axis turned by 50 degrees about Z, then 30 about X, then 40
    // about Y. Its y part is cos 30 * cos 50 = 0.8660 * 0.6428 = 0.5567, and its x part is sin 40
    // * sin 30 * cos 50 - cos 40 * sin 50 = 0.2066 - 0.5868 = -0.3802. Another order of rotation
    // gives other numbers.
    const vec3 v = direction.directionVector();
    EXPECT_NEAR(v.x, -0.380236f, 1e-5f);
    EXPECT_NEAR(v.y, 0.55667f, 1e-5f);
    EXPECT_NEAR(v.z, 0.738606f, 1e-5f);
    // Turning the gizmo has an undo name of its own, unlike the "Edit Direction" of the axis list.
    EXPECT_EQ(home.takeEdit(), "Change Direction") << "the picker turns the gizmo";
    EXPECT_TRUE(custom.sliders.count("Sharpen"));

    ASSERT_TRUE(custom.buttons.count("Reset Defaults"));
    // This click rebuilds the panel again, so `custom` must not be used afterwards and the next
    // line takes a new view.
    custom.buttons["Reset Defaults"]->click();
    EXPECT_EQ(direction.directionType, int32_t(EffectDirection::UpDown));
    EXPECT_FALSE(GeneratorPanelView(*panel).drawers.count("Custom Direction")) << "the reset panel drops the angles";
    EXPECT_EQ(home.takeEdit(), "Reset Direction Defaults");
}

// The blend mode lists of a built panel, in panel order.
std::vector<ListBox*> generatorBlendLists(Control& root)
{
    std::vector<ListBox*> lists;
    std::set<Control*> seen;
    std::function<void(Control&)> find = [&](Control& control) {
        // A window's elements are also its children; without this guard a list would be returned
        // twice and the counts in the tests would be wrong.
        if (!seen.insert(&control).second)
            return;
        // Blend lists are recognized by their empty label, as placeGeneratorMapDrawer puts the
        // name in a separate text. Another unlabeled list in the panel would be returned too.
        if (auto* l = dynamic_cast<ListBox*>(&control); l && !*l->getText())
            lists.push_back(l);
        if (auto* window = dynamic_cast<AutoWindow*>(&control))
            for (size_t i = 0; i < window->getElementCount(); ++i)
                if (const SmartReference<Control> e = window->getElement(i))
                    find(*e);
        for (const SmartReference<Control>& child : control.getChildren())
            find(*child);
    };
    find(root);
    return lists;
}

// The blend lists' handlers take a list position: each of the six sets its mode and
// position; a position outside the list (a stale or foreign list) changes nothing.
TEST(GeneratorPanels, BlendListHandlersTakeOnlyPositionsInTheList)
{
    EffectDirtGenerator dirt;
    EffectScratchGenerator scratch;
    struct HandlerCase {
        const char* name;
        std::function<void(int32_t)> select;
        uint32_t* mode;
        int32_t* position;
    };
    // Calls the handlers directly, with no panel, because a list could not offer a position
    // outside its own items.
    const HandlerCase cases[] = {
        {"dirt grunge", [&](int32_t p) { dirt.onSelectGrungeBlendMode(p); }, &dirt.grungeMode,
         &dirt.mGrungeModeSelection},
        {"scratch grunge", [&](int32_t p) { scratch.onSelectGrungeBlendMode(p); }, &scratch.grungeMode,
         &scratch.mGrungeModeSelection},
        {"scratch scratch", [&](int32_t p) { scratch.onSelectScratchBlendMode(p); }, &scratch.scratchMode,
         &scratch.mScratchModeSelection},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t p = 0; p < 6; ++p) {
            c.select(p);
            EXPECT_EQ(*c.mode, EffectDirtGenerator::kBlendModes[size_t(p)]);
            EXPECT_EQ(*c.position, p);
        }
        // The loop above ended on position 5, whose mode is 11, and both have to survive. 6 is the
        // first position past the end, -1 tests the lower bound and 1000 lies far outside.
        for (int32_t outside : {6, -1, 1000}) {
            c.select(outside);
            EXPECT_EQ(*c.mode, 11u) << outside;
            EXPECT_EQ(*c.position, 5) << outside;
        }
    }
}

TEST(GeneratorPanels, DirtAndScratchMapDrawersSlotsAndBlendLists)
{
    std::vector<GeneratorTextureSlot> slots;
    // Stands in for the real slot control: it keeps a copy of each slot, callbacks included, for
    // the test to call later. The null return is fine because the drawer ignores the result.
    setGeneratorTextureSlotHook([&](AutoWindow*, const GeneratorTextureSlot& slot) -> Control* {
        slots.push_back(slot);
        return nullptr;
    });

    EffectDirtGenerator dirt;
    dirt.grungeMode = 10; // Color Dodge, stored with a stale list index
    // Position 2 is "Multiply", which contradicts mode 10, so placing the panel has to correct it
    // to 4.
    dirt.mGrungeModeSelection = 2;
    GeneratorPanelProject home(dirt);
    SmartReference<AutoWindow> panel(new AutoWindow());
    dirt.placeGUI(panel.get(), 1u << 2);
    EXPECT_EQ(dirt.mGrungeModeSelection, 4) << "the list follows the stored mode";
    GeneratorPanelView view(*panel);
    EXPECT_TRUE(view.allEnabled);
    for (const char* label : {"Intensity", "Contrast", "Sharpness", "Grunge Intensity", "Grunge Contrast",
                              "Grunge Scale", "Grunge Rotation", "Direction Intensity", "Direction Contrast",
                              "Crevice Intensity", "Crevice Contrast", "Occlusion Intensity", "Occlusion Contrast"})
        EXPECT_TRUE(view.sliders.count(label)) << label;

    ASSERT_EQ(slots.size(), 1u);
    EXPECT_STREQ(slots[0].label, "Grunge Map");
    // A baseline, since only the increase matters. The next two lines act as the slot does: first
    // write the texture, here none, then report the change.
    const uint32_t changes = dirt.grungeChanges;
    *slots[0].texture = nullptr;
    slots[0].changed();
    EXPECT_GT(dirt.grungeChanges, changes) << "a picked map goes through the setter";
    EXPECT_EQ(home.takeEdit(), "Edit Dirt");
    // The switch passes its new state along, and turning the map off counts as an edit too.
    slots[0].toggled(false);
    EXPECT_FALSE(dirt.grungeEnabled);
    EXPECT_EQ(home.takeEdit(), "Edit Dirt");

    std::vector<ListBox*> lists = generatorBlendLists(*panel);
    ASSERT_EQ(lists.size(), 1u);
    // Position 3 is stored as mode 6, which shows that the handler translates the item id instead
    // of storing it.
    lists[0]->selectItemByID(3, true);
    EXPECT_EQ(dirt.grungeMode, 6u) << "Overlay";
    EXPECT_EQ(dirt.mGrungeModeSelection, 3);
    EXPECT_EQ(home.takeEdit(), "Edit Dirt");

    view.sliders["Sharpness"]->setValue(-0.5f);
    EXPECT_EQ(dirt.processor.sharpen, -0.5f);
    home.takeEdit();
    view.buttons["Reset Defaults"]->click();
    EXPECT_EQ(dirt.processor.sharpen, 0.0f);
    EXPECT_EQ(home.takeEdit(), "Reset Dirt Defaults");

    // Emptied so that the scratch panel's slots start at index 0.
    slots.clear();
    EffectScratchGenerator scratch;
    GeneratorPanelProject scratchHome(scratch);
    SmartReference<AutoWindow> scratchPanel(new AutoWindow());
    scratch.placeGUI(scratchPanel.get(), 1u << 2);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_STREQ(slots[0].label, "Grunge Map");
    EXPECT_STREQ(slots[1].label, "Scratch Map");
    const uint32_t mapChanges = scratch.mapChanges;
    // Reports a change without writing a texture; the counter has to go up even so.
    slots[1].changed();
    EXPECT_GT(scratch.mapChanges, mapChanges);
    EXPECT_EQ(scratchHome.takeEdit(), "Edit Scratch");
    lists = generatorBlendLists(*scratchPanel);
    ASSERT_EQ(lists.size(), 2u);
    // Lists come in panel order, so index 1 is the scratch map's; position 1 is stored as mode 2.
    lists[1]->selectItemByID(1, true);
    EXPECT_EQ(scratch.scratchMode, 2u) << "Add";
    GeneratorPanelView scratchView(*scratchPanel);
    for (const char* label : {"Scratch Intensity", "Scratch Scale", "Edge Thickness", "Occlusion Contrast"})
        EXPECT_TRUE(scratchView.sliders.count(label)) << label;
    scratchView.sliders["Edge Thickness"]->setValue(-1.0f);
    EXPECT_EQ(scratch.edgeThickness, -1.0f);

    SmartReference<AutoWindow> none(new AutoWindow());
    scratch.placeGUI(none.get(), 0);
    // The view is a temporary, but the slider belongs to `none` and outlives it.
    EXPECT_FALSE(GeneratorPanelView(*none).sliders["Scratch Scale"]->getEnabled());
    // The hook outlives this test and refers to the local `slots`, so it is emptied before that
    // goes away.
    setGeneratorTextureSlotHook(nullptr);
}

// Three channels are shown, bits 1, 2 and 16, but only channel 2 may get a ramp drawer. Its wells,
// strip and invert button are then edited, and a reset follows while the wells are still on
// screen.
TEST(GeneratorPanels, MaterialPropertiesDrawerEditsTheRampsOfTheShownChannels)
{
    EffectNoise noise;
    GeneratorPanelProject home(noise);
    SmartReference<AutoWindow> panel(new AutoWindow());
    // Normal never gets a ramp drawer; Anisotropic Dir. is left out by the mapped panels.
    noise.placeGUI(panel.get(), (1u << 1) | (1u << 2) | (1u << 16));
    GeneratorPanelView view(*panel);
    ASSERT_TRUE(view.drawers.count("Material Properties"));
    EXPECT_TRUE(view.drawers.count(getChannelName(2)));
    EXPECT_FALSE(view.drawers.count(getChannelName(1)));
    EXPECT_FALSE(view.drawers.count(getChannelName(16)));
    // Wells are counted over the whole panel, so a ramp for a second channel would raise this to
    // 4.
    EXPECT_EQ(view.colorWells, 2u) << "shadow and highlight of Albedo";
    {
        // The ramp's strip sits between the wells at their height and takes the free
        // width (its one-texel-high table at its own size hid the highlight well).
        auto* row = dynamic_cast<AutoWindow*>(view.drawers[getChannelName(2)]->getContainedWindow());
        ASSERT_NE(row, nullptr);
        // The row needs at least the first well, the strip and one more element after it.
        ASSERT_GE(row->getElementCount(), 3u);
        auto* well = dynamic_cast<ColorPicker*>(row->getElement(0).get());
        auto* strip = dynamic_cast<ImageBox*>(row->getElement(1).get());
        ASSERT_NE(well, nullptr);
        ASSERT_NE(strip, nullptr);
        // The size the strip asks for in place of its texture's (without a device
        // here the texture is absent, so the sizes are read where the box keeps them).
        float ww = 0.0f, wh = 0.0f;
        bool sx = false, sy = false;
        well->getDesiredSize(ww, wh, sx, sy);
        EXPECT_EQ(strip->imageSize[1], wh);
        // A small base width of at most 8 together with horizontal stretching lets the strip fill
        // what is left over without pushing the second well out.
        EXPECT_GT(strip->imageSize[0], 0.0f);
        EXPECT_LE(strip->imageSize[0], 8.0f);
        EXPECT_TRUE(strip->imageStretchX);
    }

    // Rooted at the ramp's own contents, so "(icon)" is the ramp's invert button here and not the
    // one of the effect's intensity row.
    const GeneratorPanelView ramp(*view.drawers[getChannelName(2)]->getContainedWindow());
    const UDIMTile tile{};
    const uint64_t hash = noise.getHash(2, tile);
    ASSERT_TRUE(ramp.buttons.count("(icon)"));
    ramp.buttons.at("(icon)")->click();
    // The ramp's flag is stored per channel, separate from the effect's own `invert`.
    EXPECT_TRUE(noise.gradients.invert[2]);
    EXPECT_EQ(home.takeEdit(), "Edit Noise");
    EXPECT_NE(noise.getHash(2, tile), hash);

    ColorPicker* shadow = nullptr;
    auto* inner = dynamic_cast<AutoWindow*>(view.drawers[getChannelName(2)]->getContainedWindow());
    ASSERT_NE(inner, nullptr);
    // Stops at the first color picker in the row, which is the shadow well.
    for (size_t i = 0; i < inner->getElementCount() && !shadow; ++i)
        shadow = dynamic_cast<ColorPicker*>(inner->getElement(i).get());
    ASSERT_NE(shadow, nullptr);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // Three components without alpha; the `true` makes the well report the change like a pick by
    // the user.
    shadow->setColor(red, true);
    EXPECT_EQ(noise.gradients.gradients[2].getColor(0)->color[0], 1.0f) << "the shadow well edits stop 0";
    EXPECT_EQ(home.takeEdit(), "Edit Noise");

    // A third stop makes the reset rebuild the ramp's stops under the shown wells.
    noise.gradients.gradients[2].addColor(0.5f, 0.5f, vec4(0.5f, 0.5f, 0.5f, 1.0f), false);
    // Called directly instead of through the button; `shadow` still has to be a live control
    // afterwards, as it is used again below.
    noise.onResetDefaults();
    ASSERT_EQ(noise.gradients.gradients[2].numColors(), 2u);
    const float green[3] = {0.0f, 1.0f, 0.0f};
    // The same well as before the reset has to reach the ramp's current stop 0, not one that the
    // reset discarded.
    shadow->setColor(green, true);
    EXPECT_EQ(noise.gradients.gradients[2].getColor(0)->color[1], 1.0f) << "the well edits the ramp's stop after a reset";
}

} // namespace
} // namespace qorv
