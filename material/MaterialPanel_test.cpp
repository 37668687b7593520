/*
 * Builds material layer panels on a headless frame and checks what their slot drawers, class
 * lists, blend mode lists and copy/paste menus show. The fixture sets up drawing and the platform,
 * show() places one layer of a material in a panel and runs an update, and the tests read the
 * widgets back through the material's slot infos. User choices are played by selecting a list item
 * and then calling the material's static handler directly. The clipboard and the copy, paste and
 * payload hooks are static, so they outlast a test and a test that touches them has to set its own
 * starting state.
 */
#include "app/WindowSystem.h"
#include "gui/AutoWindow.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/UIFrameHeadless.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"
#include "material/editor/MaterialEditorHooks.h"

#include <gtest/gtest.h>

using namespace qorv;
using qorv::testing::EventCapture;

namespace {

// EXPECT and not ASSERT: gtest's fatal macros return without a value, so they do not compile in a
// function that returns one. After a failed read the test goes on with the material as it is.
SmartReference<Material> defaultPanelMaterial()
{
    SmartReference<Material> m(new Material());
    EXPECT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    return m;
}

// Captions are read from the list's menu in menu order, blank entries included, so a position in
// the result is also the menu index.
std::vector<std::string> items(ListBox* list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->getItemCount(); ++i)
        out.push_back(list->getMenu()->getItem(int(i))->caption);
    return out;
}

// The first match wins, and -1 means the caption is not there. Blank entries count: in {"None",
// "", "Unlit"} the index of "Unlit" is 2.
int indexOf(ListBox* list, const std::string& caption)
{
    const auto all = items(list);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == caption)
            return int(i);
    return -1;
}

// What the menu would show as enabled.
bool enabled(Menu* menu, int index)
{
    // An item without an enabledFunc counts as enabled, a null item as disabled.
    Menu::MenuItem* item = menu->getItem(index);
    return item && (!item->enabledFunc || item->enabledFunc(index));
}

// Looks only at the panel's own elements; a drawer nested inside another element is not counted.
int drawerCount(const AutoWindow& panel)
{
    int n = 0;
    for (size_t i = 0; i < panel.getElementCount(); ++i)
        if (dynamic_cast<Drawer*>(panel.getElement(i).get()))
            ++n;
    return n;
}

// Panels shown on a headless frame, laid out and drawn once per update.
class MaterialPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        UIFrame::setPlatform(&platform);
        UIFrameDesc desc;
        desc.width = 600;
        desc.height = 900;
        desc.frameBar = false;
        frame = UIFrame::create(desc);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use frame
        // without checking it. TearDown still runs.
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        // Frames are destroyed while their platform is still set. The platform pointer is cleared
        // after that because it points to a fixture member, which dies with the fixture.
        GUI::reset();
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
    }
    // The material's slot infos lead to the widgets of the panel placed last, so fetch lists after
    // the show() call they belong to. Earlier panels stay under the root until TearDown.
    SmartReference<AutoWindow> show(Material& m, uint32_t layer)
    {
        SmartReference<AutoWindow> panel(new AutoWindow());
        m.placeLayerGUI(panel.get(), layer);
        panel->setBounds(GUIRect(0, 0, 600, 900));
        frame->getRoot()->add(SmartReference<Control>(panel.get()));
        // Bounds come first, since the elements are arranged within them.
        panel->arrangeElements();
        UIFrame::updateAll();
        return panel;
    }
    UIFrameHeadlessPlatform platform;
    // Not owned here; TearDown ends it through destroyAll().
    UIFrame* frame = nullptr;
};

TEST_F(MaterialPanel, DrawersListsAndHiddenClasses)
{
    SmartReference<Material> m = defaultPanelMaterial();
    SmartReference<AutoWindow> panel = show(*m, 0);
    EXPECT_EQ(drawerCount(*panel), 15);  // texture + slots 0..13; the merge slot gets none
    EXPECT_FALSE(m->getSlotInfo(15).drawer);
    ListBox* diffusion = m->getSlotInfo(3).getList();
    // The whole list is compared, so an extra class in the menu or a changed order fails here.
    EXPECT_EQ(items(diffusion), (std::vector<std::string>{"None", "", "Unlit", "Lambertian", "Microfiber"}));
    // Lists show display names: the default text assigns SRDiffusionLambertian, which appears as
    // "Lambertian".
    EXPECT_EQ(std::string(diffusion->getText()), "Lambertian");
    EXPECT_EQ(items(m->getSlotInfo(13).getList()), (std::vector<std::string>{"None", "", "Cutout", "Dither"}));
    EXPECT_EQ(std::string(m->getSlotInfo(13).getList()->getText()), "-");  // empty slot
    EXPECT_EQ(items(m->getSlotInfo(14).getList()), (std::vector<std::string>{"UV", "UDIM", "Triplanar"}));
    ListBox* surface = m->getSlotInfo(1).getList();
    // The material has one layer here; the layered test expects this same item to be disabled.
    EXPECT_TRUE(enabled(surface->getMenu().get(), indexOf(surface, "Detail Normals")));

    // No texture subroutine: no texture drawer.
    SmartReference<Material> bare(new Material());
    ASSERT_TRUE(bare->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    // Slot 14 is the texture slot. Its drawer goes away with its subroutine, while the empty slots
    // 0 to 13 keep theirs: 15 - 1 = 14.
    bare->setSubroutine(nullptr, 14, nullptr, false);
    SmartReference<AutoWindow> barePanel = show(*bare, 0);
    EXPECT_EQ(drawerCount(*barePanel), 14);
}

TEST_F(MaterialPanel, LayeredMaterialsDisableSingleLayerClassesAndShowBlendModes)
{
    SmartReference<Material> m = defaultPanelMaterial();
    // With the two added layers the material has layers 0, 1 and 2; 0 is the base and 2 the top
    // one shown below.
    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    m->addLayer(2);
    SmartReference<AutoWindow> base = show(*m, 0);
    ListBox* surface = m->getSlotInfo(1).getList();
    // On the base layer the class list stays, but a class that works only with a single layer is
    // greyed out; "Bevel" shows that the others are not.
    EXPECT_FALSE(enabled(surface->getMenu().get(), indexOf(surface, "Detail Normals")));
    EXPECT_TRUE(enabled(surface->getMenu().get(), indexOf(surface, "Bevel")));

    SmartReference<AutoWindow> top = show(*m, 2);
    // Above the base the same slot's list offers blend modes instead of classes, hence "Standard"
    // as its text.
    ListBox* albedo = m->getSlotInfo(2).getList();
    EXPECT_EQ(items(albedo).size(), 10u);
    EXPECT_EQ(std::string(albedo->getText()), "Standard");
    // Slot 0 has no subroutine in the default material, so there is nothing to blend: a lone dash,
    // with list and drawer disabled.
    ListBox* empty = m->getSlotInfo(0).getList();
    EXPECT_EQ(items(empty), (std::vector<std::string>{"-"}));
    EXPECT_FALSE(empty->getEnabled());
    EXPECT_FALSE(m->getSlotInfo(0).getDrawer()->getOpen());
    EXPECT_FALSE(m->getSlotInfo(0).getDrawer()->getEnabled());
    EXPECT_FALSE(m->getSlotInfo(14).getList()->getEnabled());

    // A blend mode choice sets the mode for that layer and rebuilds nothing.
    const uint32_t builds = m->getBuildCount();
    // Created after the layers were added and the panels shown, so the single change expected
    // below is the one from the blend mode choice.
    EventCapture events;
    // The handler takes the choice from the list, so the item has to be selected before the call.
    albedo->selectItem(indexOf(albedo, "Multiply"), false);
    Material::onSwitchLayerBlendMode(albedo, &m->getSlotInfo(2));
    // This 3 is the subroutine's own numbering. In sBlendModeNames, a separate table for texture
    // projects, "Multiply" is 5.
    EXPECT_EQ(m->getSubroutine(2)->getBlendMode(2), 3u);
    EXPECT_EQ(m->getBuildCount(), builds);
    ASSERT_EQ(events.changes().size(), 1u);
    EXPECT_TRUE(events.changes()[0]->valueChanged);
    EXPECT_FALSE(events.changes()[0]->structureChanged);
}

TEST_F(MaterialPanel, ChoosingNoneAndAClassAgain)
{
    // Declared first and so destroyed last, after the material and panel that use these classes.
    qorv::testing::TestDataClasses classes;  // classes with fields: their drawers have controls
    SmartReference<Material> m = defaultPanelMaterial();
    SmartReference<AutoWindow> panel = show(*m, 0);
    Material::SubroutineSlotInfo& info = m->getSlotInfo(2);
    ListBox* list = info.getList();
    EventCapture events;
    list->selectItem(indexOf(list, "None"), false);
    Material::onSwitchSubroutine(list, &info);
    EXPECT_EQ(m->getSubroutine(2), nullptr);
    // An emptied slot shows the dash, not the "None" that was picked.
    EXPECT_EQ(std::string(list->getText()), "-");
    EXPECT_FALSE(info.getDrawer()->getOpen());
    ASSERT_EQ(events.changes().size(), 1u);
    EXPECT_EQ(events.changes()[0]->changeBits, 4u);
    EXPECT_TRUE(events.changes()[0]->structureChanged);

    // The same list pointer and slot info serve the second choice, so switching a class must leave
    // the list widget in place.
    list->selectItem(indexOf(list, "Vertex Color"), false);
    Material::onSwitchSubroutine(list, &info);
    // Fatal, because the next line dereferences the subroutine.
    ASSERT_TRUE(m->getSubroutine(2));
    EXPECT_EQ(m->getSubroutine(2)->getClassName(), "SRAlbedoVertex");
    EXPECT_TRUE(info.getDrawer()->getOpen());
    EXPECT_TRUE(info.getDrawer()->getEnabled());
}

TEST_F(MaterialPanel, PasteFollowsTheClipboardsSlotName)
{
    SmartReference<Material> m = defaultPanelMaterial();
    std::string clip = "@Sub SRClearcoatReflection = SRReflectionGGX\n@End\n";
    // The lambda holds clip by reference, so editing clip later changes the payload without
    // setting the hook again.
    Material::clipboardPayload = [&](const char* kind, std::string* text) {
        if (std::string(kind) != "Material-Subroutine")
            return false;
        // A null text asks only whether a payload of that kind exists.
        if (text)
            *text = clip;
        return true;
    };
    struct Case {
        uint32_t slot;
        bool enabled;
    };
    // The clip names the clearcoat reflection slot. Slots 5 and 8 both accept it, the albedo slot
    // 2 does not; the caption names the target slot in each case.
    for (const Case& c : {Case{5, true}, Case{8, true}, Case{2, false}}) {
        SmartReference<ContextMenu> menu = m->buildSlotMenu(c.slot, 0);
        ASSERT_EQ(menu->getItemCount(), 2u);
        EXPECT_EQ(menu->getItem(1)->caption,
                  std::string("Paste ") + MaterialSubroutine::SlotDisplayNames[c.slot] + " Data");
        EXPECT_EQ(enabled(menu.get(), 1), c.enabled) << c.slot;
    }
    EXPECT_EQ(m->buildSlotMenu(2, 0)->getItem(0)->caption, "Copy Albedo Data");
    EXPECT_FALSE(enabled(m->buildSlotMenu(14, 0).get(), 0));  // no "Material" payload
    // The hook still returns true here, but an empty text offers nothing to paste.
    clip.clear();
    EXPECT_FALSE(enabled(m->buildSlotMenu(5, 0).get(), 1));
    // Ends the hook's hold on the local clip and sets up the last case: with no hook, paste is
    // disabled.
    Material::clipboardPayload = nullptr;
    EXPECT_FALSE(enabled(m->buildSlotMenu(5, 0).get(), 1));
}

// The drawers' copy and paste reach the palette's clipboard kinds once the editor's
// hooks are in: a copied slot enables that slot's paste elsewhere and pastes as it was.
TEST_F(MaterialPanel, TheDrawersCopyAndPasteGoThroughTheClipboard)
{
    MaterialEditorHooks::install();  // a case before may have taken a hook out
    WindowSystem::clearClipboard();
    SmartReference<Material> from = defaultPanelMaterial();
    SmartReference<Material> to = defaultPanelMaterial();
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // Makes the two materials differ in one field; without it the comparison after the paste would
    // hold even if nothing had been pasted.
    ASSERT_TRUE(from->getSubroutine(2)->getLayerData(0)->setValueColor("Color", red));
    // Calling an unset hook would throw or crash, so the test stops here if one is absent.
    ASSERT_TRUE(Material::copySubroutine && Material::pasteSubroutine && Material::clipboardPayload);
    EXPECT_FALSE(enabled(to->buildSlotMenu(2, 0).get(), 1)) << "an empty clipboard";
    Material::copySubroutine(from.get(), 0, 2);
    std::string text;
    ASSERT_TRUE(Material::clipboardPayload("Material-Subroutine", &text));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("@Sub SRAlbedo", 0), 0u) << text;
    EXPECT_TRUE(enabled(to->buildSlotMenu(2, 0).get(), 1));
    EXPECT_NE(to->subroutineToString(0, 2, Serializer::HintSceneFile),
              from->subroutineToString(0, 2, Serializer::HintSceneFile));
    Material::pasteSubroutine(to.get(), 0, 2);
    EXPECT_EQ(to->subroutineToString(0, 2, Serializer::HintSceneFile),
              from->subroutineToString(0, 2, Serializer::HintSceneFile));
    WindowSystem::clearClipboard();
}

TEST_F(MaterialPanel, BecomingLayeredUpdatesAPlacedPanel)
{
    SmartReference<Material> m = defaultPanelMaterial();
    m->setSubroutine("Detail Normals", 1, nullptr, true);
    m->setCompositionMode(LayeringHeight);
    SmartReference<AutoWindow> panel = show(*m, 0);
    // The panel is already placed and is not shown again, so both the class and the list text must
    // change in place. "Detail Normals" does not work with layers and gives way to "Normals".
    m->addLayer(1);
    EXPECT_EQ(m->getSubroutine(1)->getClassName(), "SRSurfaceNormalMap");
    EXPECT_EQ(std::string(m->getSlotInfo(1).getList()->getText()), "Normals");
}

}  // namespace

// At the Materials dock's widths every slot's list shows its caption whole inside its
// drawer's header, an empty slot's dash too, and the open drawers' controls stay inside.
TEST_F(MaterialPanel, AtTheDockWidthEverySlotRowShowsWhole)
{
    // The default text names no displacement, so the added block fills a slot that is empty in the
    // other cases.
    const std::string withHeight = std::string("@Sub SRDisplacement = SRDisplacementHeight\n@End\n\n") +
                                   MaterialSet::getDefaultMaterial();
    const struct {
        const char* name;
        std::string text;
        float width;
    } cases[] = {
        {"default material at 292", MaterialSet::getDefaultMaterial(), 292.0f},
        {"default material at 260", MaterialSet::getDefaultMaterial(), 260.0f},
        {"with a height displacement at 292", withHeight, 292.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(c.text.c_str()));
        // Built by hand because show() fixes the width at 600.
        SmartReference<AutoWindow> panel(new AutoWindow());
        m->placeLayerGUI(panel.get(), 0);
        panel->setBounds(GUIRect(0, 0, c.width, 900));
        frame->getRoot()->add(SmartReference<Control>(panel.get()));
        panel->arrangeElements();
        UIFrame::updateAll();
        // Slot 15, the merge slot, has no drawer.
        for (uint32_t slot = 0; slot < 15; ++slot) {
            const Material::SubroutineSlotInfo& info = m->getSlotInfo(slot);
            if (!info.drawer)
                continue;
            const GUIRect drawer = info.drawer->getBounds();
            ListBox* list = info.getList();
            const GUIRect r = list->getBounds();
            const float caption = list->getFont().getStringWidth(list->getText());
            // An empty caption would pass the width check below with only 17 to spare, so it is
            // ruled out first.
            EXPECT_GT(caption, 0.0f) << slot << " '" << list->getText() << "'";
            // The list needs 17 units beyond its caption, with half a unit of tolerance: a caption
            // 60 wide needs a list of at least 76.5.
            EXPECT_GE(r.getWidth() + 0.5f, caption + 17.0f) << slot << " '" << list->getText() << "'";
            EXPECT_GE(r.getX0(), 0.0f) << slot;
            // List bounds are relative to the drawer, so they are held against its width; the
            // drawer's own right edge is held against the panel's width.
            EXPECT_LE(r.getX1(), drawer.getWidth()) << slot;
            EXPECT_LE(drawer.getX1(), c.width) << slot;
            // A closed drawer's window is not laid out.
            const AutoWindow* window = info.getDrawer()->getOpen() ? info.getWindow() : nullptr;
            for (unsigned i = 0; window && i < window->getChildCount(); ++i) {
                const GUIRect child = window->getChild(i)->getBounds();
                EXPECT_LE(child.getX1(), window->getBounds().getWidth()) << slot << " control " << i;
            }
        }
        // Taken out so that the next case's panel is alone under the root.
        frame->getRoot()->remove(SmartReference<Control>(panel.get()));
    }
}
