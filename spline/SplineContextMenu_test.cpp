// The spline's own right-click entries for a shape: what they act on, their captions and
// when they are offered, enabled and ticked.
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace qorv {
namespace {

// A spline whose layer has its symmetry settings on or off.
class SymmetricMenuSpline : public SplineBase {
public:
    // The menu's enabled and ticked functions call this each time they are asked, not when the
    // menu is built, so symmetryOn stands in for the layer settings.
    bool symmetryEnabled() const override { return symmetryOn; }
    bool symmetryOn = false;
};

class SplineContextMenuTest : public ::testing::Test {
protected:
    // Has to run before a menu is built, because filling one shortens the shape's name with the
    // menu's font.
    void SetUp() override { GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>()); }
    void TearDown() override
    {
        // The menu is released first, while the GUI and the drawing backend still exist.
        menu = nullptr;
        GUI::reset();
        GUIDraw::destroy();
    }
    // Returns the index, which is what the menu takes. With points = 0 the shape is what the menu
    // treats as a group.
    int32_t add(const char* name, int points = 3)
    {
        SplineShape& s = spline.addShape();
        s.name = name;
        for (int i = 0; i < points; ++i) {
            SplinePoint p;
            p.position = vec4(0.1f * float(i), 0.2f, 0.0f, 1.0f);
            s.points.push_back(p);
        }
        return spline.findShapeFromUID(s.uid);
    }
    // Builds a new menu in place of the last one and returns its captions in order, entry 0 being
    // Hide or Show. Pointers from item() are good only until the next call.
    std::vector<std::string> open(int32_t clicked, const std::unordered_set<int32_t>& selected)
    {
        menu = SmartReference<ContextMenu>(new ContextMenu);
        SplineIndex index;
        index.shape = clicked;
        spline.populateContextMenuForShape(menu.get(), index, selected, Function<void()>([this] { ++hooks; }));
        std::vector<std::string> out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            out.push_back(menu->getItem(int(i))->caption);
        return out;
    }
    const Menu::MenuItem* item(const std::string& caption) const
    {
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItem(int(i))->caption == caption)
                return menu->getItem(int(i));
        return nullptr;
    }
    // An entry without an enabled function, such as Hide, counts as enabled; one that is not
    // offered counts as disabled.
    bool enabled(const std::string& caption) const
    {
        const Menu::MenuItem* it = item(caption);
        return it && (!it->enabledFunc || it->enabledFunc(0));
    }
    bool ticked(const std::string& caption) const
    {
        const Menu::MenuItem* it = item(caption);
        return it && it->checkedFunc && it->checkedFunc(0);
    }
    // Runs the action directly without asking whether the entry is enabled, so a test has to check
    // that separately.
    void choose(const std::string& caption)
    {
        const Menu::MenuItem* it = item(caption);
        ASSERT_NE(it, nullptr) << caption;
        it->callback(nullptr);
    }

    // Declared before the menu and so destroyed after it, because the menu's callbacks keep a
    // plain pointer to the spline.
    SymmetricMenuSpline spline;
    SmartReference<ContextMenu> menu;
    int hooks = 0;
};

// A click outside the selection acts on the clicked shape alone; inside, on every
// selected shape, all set alike from the clicked one.
TEST_F(SplineContextMenuTest, EntriesActOnTheSelectionOnlyWhenTheClickedShapeIsInIt)
{
    const int32_t a = add("A"), b = add("B"), c = add("C"), d = add("D");
    open(d, {a, b, c});
    choose("Hide D");
    EXPECT_EQ(hooks, 1) << "the hook runs first, once";
    EXPECT_FALSE(spline.getShape(d).visible);
    for (int32_t s : {a, b, c})
        EXPECT_TRUE(spline.getShape(s).visible) << "a shape outside the click was hidden";

    // The selection is now mixed: a is shown, b hidden. Flipping each shape on its own would bring
    // b back; following the clicked a leaves both hidden.
    spline.getShape(b).visible = false;
    EXPECT_EQ(open(a, {a, b})[0], "Hide A");
    choose("Hide A");
    EXPECT_FALSE(spline.getShape(a).visible);
    EXPECT_FALSE(spline.getShape(b).visible);
    // The caption and the direction are fixed when the menu is filled, so it has to be opened
    // again to offer Show.
    EXPECT_EQ(open(b, {a, b})[0], "Show B");
    choose("Show B");
    EXPECT_TRUE(spline.getShape(a).visible);
    EXPECT_TRUE(spline.getShape(b).visible);
}

// Which entries a mode offers, and a group's entries: disabled, named "Shape", unless it
// is one of several selected shapes.
TEST_F(SplineContextMenuTest, TheModeAndAGroupDecideWhatIsOfferedAndEnabled)
{
    const int32_t leaf = add("Leaf");
    struct Case {
        SplineRenderMode mode;
        bool loop, mirror;
    };
    for (const Case& c : {Case{SplineRenderMode::Tube, true, true}, Case{SplineRenderMode::Solid, false, false},
                          Case{SplineRenderMode::Brush, true, false}}) {
        // Set before opening, since the mode decides which entries are added at all.
        spline.renderMode = c.mode;
        open(leaf, {});
        EXPECT_EQ(item("Loop Leaf") != nullptr, c.loop) << int(c.mode);
        EXPECT_EQ(item("Mirror Texture") != nullptr, c.mirror) << int(c.mode);
    }
    spline.renderMode = SplineRenderMode::Tube;
    // With symmetry on, only being a group can disable the two symmetry entries checked below.
    spline.symmetryOn = true;

    const int32_t group = add("Bunch", 0);
    // One selected shape is not several, so the group rules apply. The Hide entry still uses the
    // group's own name.
    EXPECT_EQ(open(group, {group}), (std::vector<std::string>{"Hide Bunch", "Use Symmetry", "Bake Symmetry",
                                                              "Reverse Shape", "Loop Shape", "Mirror Texture"}));
    for (const char* caption : {"Use Symmetry", "Bake Symmetry", "Reverse Shape", "Loop Shape", "Mirror Texture"})
        EXPECT_FALSE(enabled(caption)) << caption;

    // With two shapes selected the clicked group is no longer treated as one, so its entries carry
    // its name and can act on Leaf.
    open(group, {group, leaf});
    EXPECT_TRUE(enabled("Reverse Bunch"));
    EXPECT_TRUE(enabled("Loop Bunch"));
    EXPECT_TRUE(enabled("Use Symmetry"));
}

// Symmetry entries follow the layer's settings first; "Use Symmetry" sets every target to
// the opposite of the clicked shape's flag.
TEST_F(SplineContextMenuTest, SymmetryEntriesFollowTheLayersSettings)
{
    const int32_t a = add("A"), b = add("B");
    spline.setShapeSymmetryEnabled(a, true);
    spline.setShapeSymmetryEnabled(b, false);
    open(a, {a, b});
    EXPECT_FALSE(enabled("Use Symmetry"));
    EXPECT_FALSE(ticked("Use Symmetry")) << "settings off tick nothing, whatever the shape's own flag";
    EXPECT_FALSE(enabled("Bake Symmetry"));

    spline.symmetryOn = true;
    open(a, {a, b});
    EXPECT_TRUE(enabled("Use Symmetry"));
    EXPECT_TRUE(ticked("Use Symmetry"));
    EXPECT_TRUE(enabled("Bake Symmetry"));
    // Bake follows the clicked shape: a has the flag, but opening on b disables the entry.
    open(b, {a, b});
    EXPECT_FALSE(enabled("Bake Symmetry")) << "b has no symmetry to bake";
    // The flag of b is off, so both targets are set to on. Toggling each by itself would have
    // switched a off.
    choose("Use Symmetry");
    EXPECT_TRUE(spline.getShapeSymmetryEnabled(b));
    EXPECT_TRUE(spline.getShapeSymmetryEnabled(a)) << "a follows the clicked shape, not its own flag";
}

}  // namespace
}  // namespace qorv
