// The image viewer's tracks and tabs: what add names, replaces and appends, tab
// selection, track management with the reference track, the title and the tracks that
// follow the shown image by name. Textures are resources without device textures.

#include "image/ui/TabbedPictureWindow.h"

#include "gui/GUIDraw.h"  // the window's texture references
#include "app/Input.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/GuiTestSupport.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "gui/MenuButton.h"
#include "gui/TabSelector.h"
#include "image/ui/PreviewInputSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Viewer = TabbedPictureWindow;

// Makes a resource of its own on each call, with no device texture behind it, so the tests tell
// images apart by pointer. A tile of 0 gives a plain tab name; the set below passes 1001 and 1002
// to get the number in brackets.
SmartReference<TextureResource> viewerTexture(uint32_t tile = 0)
{
    SmartReference<TextureResource> t(new TextureResource());
    t->setTile(tile);
    return t;
}

// Reads the names from the tab bar rather than from the track, so a check fails if the track
// changes and the bar is not rebuilt to match. The order is the order on screen, and only the
// current track's tabs are there.
std::vector<std::string> viewerTabs(const Viewer& viewer)
{
    std::vector<std::string> out;
    for (int i = 0; i < viewer.getTabBar()->getTabCount(); ++i)
        out.push_back(viewer.getTabBar()->getTab(i));
    return out;
}

// Runs one viewer through a chain of adds. Each check depends on the tabs left by the steps before
// it, so a step put in the middle shifts the indices further down.
TEST(TabbedPictureWindowTest, AddNamesReplacesAndAppends)
{
    SmartReference<Viewer> viewer(new Viewer());
    EXPECT_TRUE(viewer->getHidden());
    ASSERT_EQ(viewer->getTracks().size(), 1u);
    EXPECT_EQ(viewer->getTracks()[0].name, "Default");
    EXPECT_EQ(viewer->getTrackListText(), "Default");

    // A set adds one tab per tile.
    SmartReference<TextureResourceSet> set =
        TextureResourceSet::create(TextureResourceSet::TextureList{viewerTexture(1001), viewerTexture(1002)});
    // One add call with a two-entry set makes two tabs, and the last tile, index 1, is the one
    // left showing. The viewer was hidden until now; adding an image brings it up.
    viewer->add(Viewer::IVInput(set, 15), "Base", 0);
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Base(1001)", "Base(1002)"}));
    EXPECT_FALSE(viewer->getHidden());
    EXPECT_EQ(viewer->getTab(), 1);
    EXPECT_EQ(viewer->getTexture(), set->getEntries()[1].get());

    // Three separate resources, so a pointer comparison can tell a replaced image from an appended
    // one.
    SmartReference<TextureResource> a = viewerTexture(), b = viewerTexture(), c = viewerTexture();
    struct Step {
        const char* what;
        SmartReference<TextureResource> texture;
        const char* name;
        uint32_t flags;
        std::vector<std::string> tabs;
        int shown;
    };
    // The rows run in order on the same viewer. The third row finds its tab by texture and renames
    // "A" to "B", the fourth therefore meets a taken "B" and becomes "B 1", and the fifth must
    // leave both the tabs and the shown index alone.
    const Step steps[] = {
        {"a new name appends and shows", a, "A", 0, {"Base(1001)", "Base(1002)", "A"}, 2},
        {"the same name replaces in place", b, "A", 0, {"Base(1001)", "Base(1002)", "A"}, 2},
        {"the same texture under another name replaces", b, "B", 0, {"Base(1001)", "Base(1002)", "B"}, 2},
        {"a unique name never replaces", c, "B", Viewer::kUniqueName, {"Base(1001)", "Base(1002)", "B", "B 1"}, 3},
        {"no texture adds nothing", SmartReference<TextureResource>(), "X", 0, {"Base(1001)", "Base(1002)", "B", "B 1"}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        viewer->add(Viewer::IVInput(step.texture, 15), step.name, step.flags);
        EXPECT_EQ(viewerTabs(*viewer), step.tabs);
        EXPECT_EQ(viewer->getTab(), step.shown);
    }
    // The table ends with c shown in the fourth tab, while index 2 holds b: it took over a's place
    // in the second row and kept it through the rename.
    EXPECT_EQ(viewer->getDisplayedPair()->texture.get(), c.get());
    EXPECT_EQ(viewer->getTracks()[0].images[2].texture.get(), b.get());

    // Tab selection: a valid tab shows its image, another shows nothing.
    viewer->setTab(0);
    EXPECT_EQ(viewer->getTexture(), set->getEntries()[0].get());
    // Nine is past the four tabs. The viewer must then report no texture at all rather than go on
    // showing the previous image.
    viewer->setTab(9);
    EXPECT_EQ(viewer->getTexture(), nullptr);

    // After clearImages the next image opens a track of its own.
    viewer->clearImages();
    // The tracks themselves go, not just their images, so the next add has no track to land in and
    // must make one.
    EXPECT_TRUE(viewer->getTracks().empty());
    EXPECT_EQ(viewer->getDisplayedPair(), nullptr);
    viewer->add(Viewer::IVInput(a, 15), "Again", 0);
    ASSERT_EQ(viewer->getTracks().size(), 1u);
    // The name differs from the "Default" track a new viewer starts with, which shows that a fresh
    // track was made and the first one was not brought back.
    EXPECT_EQ(viewer->getTracks()[0].name, "Added Track");
    EXPECT_EQ(viewer->getTrackListText(), "Added Track");
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Again"}));
}

// Builds two tracks with the same image names and different textures, then checks how the
// selection, the reference and the title move as tracks are shown, compared and closed. Names link
// the tracks; pointers prove which track an image came from.
TEST(TabbedPictureWindowTest, TracksFollowTheShownImageAndTheReferenceGoesWithItsTrack)
{
    SmartReference<Viewer> viewer(new Viewer());
    SmartReference<TextureResource> a1 = viewerTexture(), b1 = viewerTexture(), a2 = viewerTexture(),
                                    b2 = viewerTexture();
    viewer->add(Viewer::IVInput(a1, 15), "Albedo", 0);
    viewer->add(Viewer::IVInput(b1, 15), "Normal", 0);
    viewer->addTrack("Default");  // taken: made unique
    // The clash with the first track is settled by a number at the end, and the new track becomes
    // the current one, so the next two adds go into it.
    EXPECT_EQ(viewer->getTracks()[1].name, "Default 1");
    EXPECT_EQ(viewer->getCurrentTrack(), 1);
    viewer->add(Viewer::IVInput(a2, 15), "Albedo", 0);
    viewer->add(Viewer::IVInput(b2, 15), "Normal", 0);
    // Shows a2, the second track's "Albedo". "Normal" was the last image added to both tracks, so
    // index 0 in the first track means that its selection was moved to the image of the same name.
    viewer->setTexture(0);
    // The first track follows the image by name.
    EXPECT_EQ(viewer->getTracks()[0].selected, 0);
    viewer->setTrack(0);
    EXPECT_EQ(viewer->getDisplayedPair()->texture.get(), a1.get());
    EXPECT_EQ(viewer->getTrackListText(), "Default");

    // Track 0 is now both shown and the reference. There is nothing to compare it with, so the
    // surface gets no reference and the title asks for another track instead.
    viewer->setRefTrack(0);
    EXPECT_EQ(viewer->getTitle(), "Image Viewer:  Albedo  (Automatic comparison active.  Select another track)");
    EXPECT_FALSE(viewer->getSurface()->hasReference()) << "the reference track is the one shown";
    // With track 1 in front the comparison starts by itself: a2 is shown against a1, both called
    // "Albedo". That is why the title has the same name on both sides of VS.
    viewer->setTrack(1);
    // The reference track's image of the shown name is compared with.
    EXPECT_EQ(viewer->getSurface()->getReferenceName(), "Albedo");
    EXPECT_EQ(viewer->getSurface()->getReferenceTexture().get(), a1.get());
    EXPECT_EQ(viewer->getTitle(), "Image Viewer:  Albedo VS Albedo  (Automatic comparison VS Default)");
    // An image the reference track lacks: no comparison.
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "Roughness", 0);
    // "Roughness" exists in track 1 alone. The surface must lose the reference it had for
    // "Albedo", and the difference figure goes back to zero instead of keeping the last result.
    EXPECT_FALSE(viewer->getSurface()->hasReference());
    EXPECT_EQ(viewer->getDiffResult().rms, 0.0f);
    // Back to "Albedo", so the image made the reference next is a2 and not the unnamed texture
    // just added.
    viewer->setTexture(0);
    // One image as the reference: the track is no longer followed.
    viewer->setCurrentImageAsRef();
    EXPECT_EQ(viewer->getRefTrack(), -1);
    // The reference is now a2 from the shown track, where it was a1 while track 0 was followed.
    EXPECT_EQ(viewer->getSurface()->getReferenceTexture().get(), a2.get());
    viewer->clearReference();
    EXPECT_FALSE(viewer->getSurface()->hasReference());
    viewer->setRefTrack(0);

    // Closing a track before the reference moves the reference down with it.
    viewer->addTrack("Third");
    // The tracks are now Default, Default 1 and Third at 0, 1 and 2, with the first one shown and
    // the last one as the reference. Closing index 0 moves Third from 2 to 1; a reference index
    // left at 2 would point past the end.
    viewer->setTrack(0);
    viewer->setRefTrack(2);
    viewer->closeActiveTrack();
    EXPECT_EQ(viewer->getRefTrack(), 1);
    EXPECT_EQ(viewer->getCurrentTrack(), 0);
    // Closing the reference track ends the comparison.
    viewer->setTrack(1);
    viewer->closeActiveTrack();
    EXPECT_EQ(viewer->getRefTrack(), -1);
    // The word stands in both comparison titles checked above, so its absence covers the hint as
    // well as the active form.
    EXPECT_EQ(viewer->getTitle().find("comparison"), std::string::npos);
    // Closing the last track leaves nothing to show.
    viewer->closeActiveTrack();
    EXPECT_TRUE(viewer->getTracks().empty());
    EXPECT_EQ(viewer->getTrackListText(), "None");
    EXPECT_EQ(viewer->getTexture(), nullptr);
    EXPECT_EQ(viewer->getTabBar()->getTabCount(), 0);
}

// Names are cut by bytes, yet a cut must not fall inside a character. Two names whose characters
// start at even and at odd offsets are tried, so one fixed cut length cannot pass both by luck.
TEST(TabbedPictureWindowTest, ALongDuplicateNameIsCutBetweenCharacters)
{
    SmartReference<Viewer> viewer(new Viewer());
    // 600 two-byte characters: 1200 bytes, more than a name keeps.
    std::string name;
    for (int i = 0; i < 600; ++i)
        name += "\xC3\xA9";
    // With no prefix each character starts at an even byte, with "x" at an odd one. A blind cut at
    // 1023 bytes would leave half a character in the first name (511 pairs and one byte) but fit
    // the second (1 + 511 pairs).
    for (const char* prefix : {"", "x"}) {
        SCOPED_TRACE(prefix);
        const std::string given = prefix + name;
        viewer->add(Viewer::IVInput(viewerTexture(), 15), given.c_str(), Viewer::kUniqueName);
        const std::string& kept = viewer->getDisplayedPair()->name;
        // The two bounds belong together: the name must fit in fewer than 1024 bytes, and it must
        // not be cut much shorter than that to get there.
        EXPECT_LT(kept.size(), 1024u);
        EXPECT_GT(kept.size(), 1000u);
        // Every character whole: an even count of bytes after the prefix, ending in a tail byte.
        EXPECT_EQ((kept.size() - std::string(prefix).size()) % 2, 0u);
        // The cast is needed because char may be signed; 0xA9 would then be negative and never
        // equal the int 0xA9.
        EXPECT_EQ(uint8_t(kept.back()), 0xA9);
    }
}

// Keeps one entry per menu item, so a position in the result is also the index that getItem and
// selectItem take. Separators show up as empty captions.
std::vector<std::string> viewerMenuCaptions(const Menu& menu)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        out.push_back(menu.getItem(int(i))->caption);
    return out;
}

// Works on menu items by index, so the full caption list is compared first: if an item is added or
// moved, that check fails and points to the indices below that need changing.
TEST(TabbedPictureWindowTest, OptionsMenuActsOnTheShownImageAndTheReference)
{
    SmartReference<Viewer> viewer(new Viewer());
    SmartReference<ContextMenu> empty(viewer->createContextMenu(0.0f, 0.0f, Input()));
    const std::vector<std::string> captions = viewerMenuCaptions(*empty);
    EXPECT_EQ(captions, (std::vector<std::string>{"Show Wireframe", "Show Sparse Grid", "Overlay Metadata", "Color Values",
                                                  "", "Image", "Flip Y", "Respect RG", "sRGB", "Export...", "", "Diff",
                                                  "Set Displayed Image as Diff Reference", "Reference Track",
                                                  "Clear Reference (Exit Diff Mode)"}));
    // Without a shown image the image items do nothing.
    empty->selectItem(6, true);
    // Item 8 is sRGB, which acts on the shown image and is therefore disabled while there is none.
    // Selecting Flip Y just before must simply do nothing.
    EXPECT_FALSE(empty->getItem(8)->enabledFunc(8));

    // Both tracks get an image called "Shown", so picking the first track as the reference later
    // finds a partner for the image shown in the second.
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "Shown", 0);
    viewer->addTrack("Second");
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "Shown", 0);
    // This menu is created after both tracks exist; its Reference Track submenu is expected to
    // list them.
    SmartReference<ContextMenu> menu(viewer->createContextMenu(0.0f, 0.0f, Input()));
    EXPECT_FALSE(menu->getItem(5)->enabledFunc(5)) << "a heading";
    EXPECT_FALSE(menu->getItem(6)->checkedFunc(6));
    // One selection must reach two places, the flags kept with the image and those of the surface
    // that draws it. The check mark is asked for before and after on the same menu object, so it
    // has to follow the current state.
    menu->selectItem(6, true);  // Flip Y
    EXPECT_EQ(viewer->getDisplayedPair()->flags, Viewer::kFlipY);
    EXPECT_EQ(viewer->getSurface()->getImageFlags(), Viewer::kFlipY);
    EXPECT_TRUE(menu->getItem(6)->checkedFunc(6));
    menu->selectItem(0, true);  // Show Wireframe
    EXPECT_TRUE(viewer->getSurface()->getView().showWireframe);

    Menu* values = menu->getItem(3)->submenu.get();
    ASSERT_NE(values, nullptr);
    // An item's index in this submenu is the number stored in valueFormat: entry 5 is checked in a
    // new viewer, and picking entry 2 stores 2.
    EXPECT_TRUE(values->getItem(5)->checkedFunc(5));
    values->selectItem(2, true);
    EXPECT_EQ(viewer->valueFormat, 2);

    Menu* tracks = menu->getItem(13)->submenu.get();
    ASSERT_NE(tracks, nullptr);
    // "None" takes the first place, so track n stands at item n + 1. Item 1 therefore makes track
    // 0 the reference, and item 0 is checked while the reference track is -1.
    EXPECT_EQ(viewerMenuCaptions(*tracks), (std::vector<std::string>{"None", "Default", "Second"}));
    EXPECT_TRUE(tracks->getItem(0)->checkedFunc(0));
    tracks->selectItem(1, true);
    EXPECT_EQ(viewer->getRefTrack(), 0);
    EXPECT_TRUE(tracks->getItem(1)->checkedFunc(1));
    EXPECT_EQ(viewer->getSurface()->getReferenceName(), "Shown");
    // Clearing must reset the followed track as well as the surface's reference. If the track
    // stayed set, the comparison could start again with the next image.
    menu->selectItem(14, true);
    EXPECT_EQ(viewer->getRefTrack(), -1);
    EXPECT_FALSE(viewer->getSurface()->hasReference());
}

// The options button stays inside the window at every width the window can have, from
// its minimum to wide, the gallery's 524 and the default 560 among them.
TEST(TabbedPictureWindowTest, TheOptionsButtonStaysInsideTheWindow)
{
    SmartReference<Viewer> viewer(new Viewer());
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "First", 0);
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "Second", 0);
    ASSERT_NE(viewer->getOptionsButton(), nullptr);
    for (float width : {256.0f, 400.0f, 524.0f, 560.0f, 1200.0f}) {
        SCOPED_TRACE(width);
        // No GUI loop runs in this test, so the layout is asked for by hand after each change of
        // width.
        viewer->setBounds(GUIRect(0.0f, 0.0f, width, 560.0f));
        viewer->arrangeElements();
        const GUIRect& b = viewer->getOptionsButton()->getBounds();
        // Without this check a button squeezed to nothing would still pass the edge checks.
        EXPECT_GT(b.getWidth(), 0.0f);
        EXPECT_GE(b.getX0(), 0.0f);
        EXPECT_LE(b.getX1(), width);
        const GUIRect& tabs = viewer->getTabBar()->getBounds();
        EXPECT_LE(tabs.getX1(), b.getX0()) << "the tabs end left of the button";
    }
}

// Checks that the shown image stays the shown one while its place changes, first within a track
// and then from one track to another.
TEST(TabbedPictureWindowTest, MovingTheShownImageBetweenTracksAndTabPositions)
{
    SmartReference<Viewer> viewer(new Viewer());
    for (const char* name : {"One", "Two", "Three"})
        viewer->add(Viewer::IVInput(viewerTexture(), 15), name, 0);
    viewer->setTab(0);
    // "One" moves from first to last and stays displayed; the selection goes with the image and
    // does not stay at index 0.
    viewer->setTabPosition(-1);  // the last place
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Two", "Three", "One"}));
    EXPECT_EQ(viewer->getDisplayedPair()->name, "One");
    viewer->setTabPosition(9);  // beyond the end: the first place
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"One", "Two", "Three"}));
    viewer->setTabPosition(1);
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Two", "One", "Three"}));
    EXPECT_EQ(viewer->getTab(), 1);

    viewer->addTrack("Other");
    // "Other" is empty and became current when it was added. Going back to track 0 makes "One" the
    // displayed image again, which the moves below need.
    viewer->setTrack(0);
    viewer->moveDisplayedToTrack(0);  // the current track: nothing
    // There are two tracks, so 5 names none. The count of three images afterwards covers this call
    // and the one before it.
    viewer->moveDisplayedToTrack(5);
    EXPECT_EQ(viewer->getTracks()[0].images.size(), 3u);
    // The viewer goes along to the track that receives the image. Track 0 keeps "Two" and "Three"
    // with its selection still at index 1, which is now "Three".
    viewer->moveDisplayedToTrack(1);
    EXPECT_EQ(viewer->getCurrentTrack(), 1);
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"One"}));
    EXPECT_EQ(viewer->getTracks()[0].images.size(), 2u);
    EXPECT_EQ(viewer->getTracks()[0].selected, 1);
}

TEST(TabbedPictureWindowTest, ClosingTabsShowsTheOneBefore)
{
    SmartReference<Viewer> viewer(new Viewer());
    for (const char* name : {"One", "Two", "Three"})
        viewer->add(Viewer::IVInput(viewerTexture(), 15), name, 0);
    viewer->setTab(1);
    // Closing index 1 falls back to index 0. When the first tab is closed further down there is
    // none before it, so the one that follows is shown.
    viewer->closeCurrentTab();
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(viewer->getTab(), 0);
    // An unknown name must close nothing, not fall back to the current tab.
    viewer->closeTab("Absent");
    EXPECT_EQ(viewerTabs(*viewer).size(), 2u);
    viewer->closeTab("One");
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Three"}));
    EXPECT_EQ(viewer->getDisplayedPair()->name, "Three");
    viewer->clearActiveTrack();
    EXPECT_EQ(viewer->getTabBar()->getTabCount(), 0);
    EXPECT_EQ(viewer->getTexture(), nullptr);
    // The channel toggles reach the canvas every frame.
    viewer->add(Viewer::IVInput(viewerTexture(), 15), "Four", Viewer::kRespectRG);
    // These toggles are plain fields, so setting them draws nothing by itself. animateSelf carries
    // them over: a channel that is off gets the factor 0, one that is on gets 1, and blending is
    // on while channel 3 is shown.
    viewer->channelShown[1] = false;
    viewer->channelShown[3] = true;
    viewer->animateSelf();
    EXPECT_EQ(viewer->getSurface()->channelColor[1], 0.0f);
    EXPECT_EQ(viewer->getSurface()->channelColor[0], 1.0f);
    EXPECT_TRUE(viewer->getSurface()->blendTextures);
    EXPECT_FALSE(viewer->getSurface()->dualChannelAsGray);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The Advanced drawer grows the viewer's frame downwards as it opens and by the
// difference of the panels' heights as they change; the top edge stays.
TEST(TabbedPictureWindowPanelsTest, TheDrawerAndThePanelsResizeTheFrameKeepingItsTop)
{
    test::HeadlessGui gui;
    gui.start(800, 600);
    SmartReference<Viewer> viewer(new Viewer());
    UIFrame::showWindow(viewer);
    gui.tick(1, 1);
    UIFrame* frame = UIFrame::getFrame(viewer->getId());
    ASSERT_NE(frame, nullptr);
    // Reads the placement anew at each call as x, y, width, height, so index 1 is the vertical
    // position and index 3 the height.
    auto placement = [frame] {
        int32_t x, y, w, h;
        bool maximised;
        frame->getPlacement(x, y, w, h, maximised);
        return std::array<int32_t, 4>{x, y, w, h};
    };
    const auto closed = placement();
    ASSERT_EQ(viewer->getCurrentPanel(), 0) << "the Adjustments panel comes first";

    float tw, th;
    bool sx, sy;
    viewer->getPanelTabs()->getDesiredSize(tw, th, sx, sy);
    // The expected growth is the height of the panel in front plus the tab strip's own height and
    // 15 more, rounded once as a sum. Rounding the parts separately could differ by one.
    const int32_t open = int32_t(std::lround(Viewer::kPanelHeights[0] + th + 15.0f));
    Drawer* drawer = viewer->getAdvancedDrawer();
    drawer->setOpen(true);
    drawer->callback(drawer);
    auto now = placement();
    EXPECT_EQ(now[3], closed[3] + open);
    // The position counts upwards from the bottom edge, so growing downwards lowers y. With y 300,
    // height 200 and a growth of 150 the frame goes to y 150 and height 350, and the top stays at
    // 500.
    EXPECT_EQ(now[1], closed[1] - open);
    EXPECT_EQ(now[1] + now[3], closed[1] + closed[3]) << "top edge kept";

    // Each d is the new panel's height less that of the panel before it: 169 to 160 to 90, then 90
    // again for no change, then 96. The order matters, since each row starts from the panel the
    // last one left in front.
    const struct {
        int panel;
        int32_t d;
    } switches[] = {{3, 160 - 169}, {2, 90 - 160}, {2, 0}, {1, 96 - 90}};
    for (const auto& s : switches) {
        const auto before = placement();
        viewer->getPanelTabs()->selectTab(s.panel);
        viewer->getPanelTabs()->callback(viewer->getPanelTabs());
        EXPECT_EQ(viewer->getCurrentPanel(), s.panel);
        now = placement();
        EXPECT_EQ(now[3], before[3] + s.d) << s.panel;
        EXPECT_EQ(now[1], before[1] - s.d) << s.panel;
    }

    const auto beforeClose = placement();
    // Panel 1 is in front by now, so closing takes back its height and not the one added on
    // opening. With 96 against 169 that is 73 less than open.
    const int32_t shut = int32_t(std::lround(Viewer::kPanelHeights[1] + th + 15.0f));
    drawer->setOpen(false);
    drawer->callback(drawer);
    now = placement();
    EXPECT_EQ(now[3], beforeClose[3] - shut);
    EXPECT_EQ(now[1], beforeClose[1] + shut);
    viewer = nullptr;
}

// The detail lines need a texture; the values line prints nothing without a pick image.
TEST(TabbedPictureWindowPanelsTest, DetailLinesAndTheInfoPanelEdits)
{
    SmartReference<Viewer> viewer(new Viewer());
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(viewer->getDetailText(kind), "") << kind;
    Viewer::IVInput input(viewerTexture(), 15);
    input.meta = "line one\nline two";
    viewer->add(input, "Shown", 0);
    EXPECT_NE(viewer->getDetailText(0).find(" x "), std::string::npos) << viewer->getDetailText(0);
    // No pointer has moved over the image, so the cursor reads zero. The next line has its label
    // with nothing after it.
    EXPECT_EQ(viewer->getDetailText(1), "Cursor UV:  0.000, 0.000 (0, 0)");
    EXPECT_EQ(viewer->getDetailText(2), "Values:  ");

    // The Info panel shows the meta's line breaks as \n and takes them back.
    AutoWindow* info = viewer->getPanel(2);
    ASSERT_NE(info, nullptr);
    // The boxes are known only by their order among the panel's elements. The count is asserted
    // before they are indexed, so an added box stops the test here instead of editing the wrong
    // field.
    std::vector<TextBox*> boxes;
    for (size_t i = 0; i < info->getElementCount(); ++i)
        if (auto* box = dynamic_cast<TextBox*>(info->getElement(i).get()))
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 4u) << "name, tab position, meta, track name";
    std::string shown;
    boxes[2]->getConverter().toString(shown);
    EXPECT_EQ(shown, "line one\\nline two");
    // The text typed is a\nb\\c with real backslashes. Only the backslash and n pair turns into a
    // line break; the doubled backslash stays doubled, so this is not a full unescape.
    boxes[2]->getConverter().fromString("a\\nb\\\\c");
    EXPECT_EQ(viewer->getDisplayedPair()->meta, "a\nb\\\\c");
    EXPECT_EQ(viewer->getSurface()->getMeta(), "a\nb\\\\c");
    // The edits go through the converter, the path that typed text takes, and must show at once in
    // the tab bar and in the track list.
    boxes[0]->getConverter().fromString("Renamed");
    EXPECT_EQ(viewerTabs(*viewer), (std::vector<std::string>{"Renamed"}));
    boxes[3]->getConverter().fromString("Mine");
    EXPECT_EQ(viewer->getTrackListText(), "Mine");
}

}  // namespace
}  // namespace qorv
