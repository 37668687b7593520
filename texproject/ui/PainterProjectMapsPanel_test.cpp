// The Project Maps section and the Map Settings window on the toolkit's headless
// controls: which channels are rows and which the "Add New" menu offers, the formats a
// channel is offered, the bump weight's stored form, and a format change that only a
// confirmation applies.
#include "texproject/ui/PainterProjectMapsPanel.h"

#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/MenuButton.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PainterExportPanels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The fixture keeps one scene, one texture project and one panel per test. Members are destroyed
// in reverse order of declaration, so the window goes first, then the painter, then the scene it
// was created in. `project` is a plain pointer taken from the painter and does not keep the
// project alive.
class ProjectMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The section builders are static and TearDown empties them, so each test installs them
        // again, ahead of the panel that place() builds.
        PainterProjectMapsPanel::install();
        PainterExportPanels::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        scene->root->addChild(painter.get(), false);
        project = painter->getProject();
    }
    void TearDown() override
    {
        // The settings window is shared by the whole process and outlasts the painter, so its
        // apply action is dropped here. The steps below likewise reset state that is not a member
        // of the fixture: the selected project, the recomposite pile, the event queue, the
        // builders and the pending undo hint. Left in place, it would carry over into the next
        // test.
        PainterProjectMapsPanel::optionsWindow().apply = nullptr;
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        EventQueue::clearEvents();
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        History::getAndClearHint();
    }
    // Kept out of SetUp so a test can change the project's options before the panel is built from
    // them, as the bump weight test does.
    void place()
    {
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
    }
    // The "Add New" menu's entries, "-" for a separator.
    static std::vector<std::string> projectMapsAddMenu()
    {
        // An empty result means that no button is shown. An entry with an empty caption is a
        // separator and is returned as "-", which lets a test check separator placement by
        // comparing strings.
        std::vector<std::string> items;
        MenuButton* add = PainterProjectMapsPanel::addButton();
        if (!add)
            return items;
        const SmartReference<ContextMenu> menu = add->getMenu();
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const Menu::MenuItem* item = menu->getItem(int(i));
            items.push_back(item->caption.empty() ? std::string("-") : item->caption);
        }
        return items;
    }

    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    LayerProject* project = nullptr;
    SmartReference<AutoWindow> window;
};

TEST_F(ProjectMaps, RowsAndTheAddMenuNeverHoldTheHiddenChannelsAndSeparateOnlyPresentCategories)
{
    place();
    std::vector<int32_t> shown, addable;
    PainterProjectMapsPanel::listChannels(*painter, shown, addable);
    // A new project's channels must each get a row, so the row count equals the number of bits set
    // in the new-project mask. The loop after it keeps category 2 out of both lists.
    EXPECT_EQ(shown.size(), size_t(ChannelBitmask(PainterSceneObject::kNewProjectChannels).count()));
    for (const std::vector<int32_t>* list : {&shown, &addable})
        for (int32_t c : *list)
            EXPECT_NE(getChannelCategory(c), 2) << getChannelName(c);
    const std::vector<std::string> menu = projectMapsAddMenu();
    ASSERT_FALSE(menu.empty());
    // Separators may only stand between two entries. A category with nothing to add must not leave
    // one at the start, at the end or next to another.
    EXPECT_NE(menu.front(), "-");
    EXPECT_NE(menu.back(), "-");
    for (size_t i = 1; i < menu.size(); ++i)
        EXPECT_FALSE(menu[i] == "-" && menu[i - 1] == "-");
    EXPECT_EQ(std::find(menu.begin(), menu.end(), std::string(getChannelName(0))), menu.end()) << "Mask";

    // Choosing an entry adds the channel and asks for a full recomposite.
    const int32_t added = addable.front();
    // Entry 0 is a channel, since the first entry was shown above not to be a separator, and it
    // must stand for addable.front(): menu and list share one order.
    PainterProjectMapsPanel::addButton()->getMenu()->selectItem(0, true);
    EXPECT_TRUE(project->channels.has(added));
    // The request is looked up by project, so one made for another project would not satisfy this.
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(project);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->flags & LayerProject::RequestFull);

    // With every listable channel present the button is absent.
    for (int32_t c : addable)
        project->addChannel(c);
    // Channels added directly on the project bypass the menu, so the list is finalized and the
    // section rebuilt by hand. `addable` was filled before the menu choice, so the loop above
    // passes the channel added there a second time.
    project->finalizeChannelList();
    PainterProjectMapsPanel::refreshProjectMapGUI(*painter);
    EXPECT_EQ(PainterProjectMapsPanel::addButton(), nullptr);

    // The workflow list reaches the project.
    PainterProjectMapsPanel::workflowList()->selectItemByName("Specular", true);
    EXPECT_EQ(project->options.wflow, 1u);
}

TEST_F(ProjectMaps, OfferedFormatsFollowWhatTheChannelSupports)
{
    for (int32_t c = 0; c < kChannelCount; ++c) {
        SCOPED_TRACE(getChannelName(c));
        // The first checks only prove that each offered format is allowed; an empty list would
        // pass them. The exact comparison at the end of the loop is what catches a missing format.
        const std::vector<uint32_t> offered = ProjectMapOptions::offeredFormats(c);
        for (uint32_t f : offered) {
            // The format number is read by position: 0 to 3 are colour and the rest grayscale, the
            // first two of each group are 8-bit, and even numbers are sRGB. Format 6, for example,
            // is grayscale, not 8-bit, and sRGB.
            const bool colour = f < 4;
            const bool eight = f == 0 || f == 1 || f == 4 || f == 5;
            const bool srgb = f % 2 == 0;
            EXPECT_TRUE(colour ? channelSupportsColor(c) : channelSupportsGrayscale(c));
            // Written as an implication: only an 8-bit format requires 8-bit support, and other
            // formats pass whatever the channel says. The sRGB check below works the same way.
            EXPECT_TRUE(!eight || channelSupports8bit(c));
            EXPECT_TRUE(!srgb || channelSupportsSRGBColorspace(c));
        }
        // For a channel that is grayscale only and has no 8-bit support the whole list is known,
        // so its contents and order are both pinned: the perceptual format first, if sRGB is
        // supported, then the linear one.
        if (!channelSupports8bit(c) && !channelSupportsColor(c) && channelSupportsGrayscale(c)) {
            std::vector<uint32_t> expected;
            if (channelSupportsSRGBColorspace(c))
                expected.push_back(LayerProject::kGray16Perceptual);
            expected.push_back(LayerProject::kGray16Linear);
            EXPECT_EQ(offered, expected);
        }
    }
}

TEST_F(ProjectMaps, BumpWeightIsShownAndStoredInItsOwnScaleAndOnlyWhileDetailNormalsAreOn)
{
    // The stored weight is the shown one times 100 plus 0.001, so 50.001 must appear as 0.5 and a
    // slider value of 0.25 must be stored as 25.001. Both options are set before the window is
    // filled, because the test checks what it reads from them.
    project->options.b2nwt = 50.001f;
    project->options.useb2n = false;
    place();
    ProjectMapOptions& options = PainterProjectMapsPanel::optionsWindow();
    options.setChannelOptions(*painter, 12);
    EXPECT_STREQ(options.getText(), (std::string(getChannelName(12)) + " Map Settings").c_str());
    EXPECT_NEAR(options.bumpWeight, 0.5f, 1e-5f);
    ASSERT_NE(options.getBumpSlider(), nullptr);
    EXPECT_FALSE(options.getBumpSlider()->getEnabled());
    EXPECT_FALSE(options.getBumpTextBox()->getEnabled());
    // The flag is set by hand and the check box's callback is then called directly. That one call
    // must both enable the controls and write the option to the project.
    options.bumpAsDetailNormals = true;
    options.getBumpCheckBox()->callback(options.getBumpCheckBox());
    EXPECT_TRUE(options.getBumpSlider()->getEnabled());
    EXPECT_TRUE(project->options.useb2n);
    options.getBumpSlider()->setValue(0.25f);
    // The tolerance is smaller than the 0.001 offset, so a plain 25.0 would fail.
    EXPECT_NEAR(project->options.b2nwt, 25.001f, 1e-4f);
}

TEST_F(ProjectMaps, AFormatChangeAppliesOnlyOnConfirm)
{
    place();
    const int32_t channel = 2;  // the new project's colour channel
    const uint32_t before = project->options.finalFormats[channel];
    ProjectMapOptions& options = PainterProjectMapsPanel::optionsWindow();
    options.setChannelOptions(*painter, channel);
    ListBox* formats = options.getFormatList();
    ASSERT_NE(formats, nullptr);
    EXPECT_FALSE(options.isConfirmationVisible());
    // Ends as the last offered format that differs from the current one. If the channel offered no
    // alternative it would stay equal to `before`, and the assertion stops the test there, since
    // the steps below need a real change.
    uint32_t other = before;
    for (uint32_t f : ProjectMapOptions::offeredFormats(channel))
        if (f != before)
            other = f;
    ASSERT_NE(other, before);

    formats->selectItemByID(other, true);
    EXPECT_TRUE(options.isConfirmationVisible());
    options.getCancelButton()->callback(options.getCancelButton());
    EXPECT_FALSE(options.isConfirmationVisible());
    EXPECT_EQ(project->options.finalFormats[channel], before);
    // Cancel has to put the list's selection back as well as leave the project alone; otherwise
    // the list would show a format the project does not use.
    uint64_t shown = 0;
    ASSERT_TRUE(formats->getSelectedItemID(shown));
    EXPECT_EQ(shown, before);

    // The current format again hides the confirmation.
    formats->selectItemByID(other, true);
    formats->selectItemByID(before, true);
    EXPECT_FALSE(options.isConfirmationVisible());

    formats->selectItemByID(other, true);
    options.getConfirmButton()->callback(options.getConfirmButton());
    EXPECT_FALSE(options.isConfirmationVisible());
    EXPECT_EQ(project->options.finalFormats[channel], other);
}

// Laid out at the width it asks for, with the confirmation shown, every control of the
// window gets at least the width it needs and ends inside the window; the width is never
// below the window's minimum.
TEST_F(ProjectMaps, MapSettingsTakesTheWidthItsRowsNeed)
{
    place();
    ProjectMapOptions& options = PainterProjectMapsPanel::optionsWindow();
    for (int32_t channel : {2, 1, 12, 14}) {
        const std::string what = getChannelName(channel);
        options.setChannelOptions(*painter, channel);
        // The width is asked for while the confirmation is hidden, yet it has to fit the
        // confirmation's controls too, because they are shown later without the window being
        // widened.
        const float width = options.getDefaultWidth();
        EXPECT_GE(width, ProjectMapOptions::kMinimumWidth) << what;
        options.setBounds(GUIRect(0.0f, 0.0f, width, 400.0f));
        options.setConfirmationVisible(true);
        ASSERT_GT(options.getChildCount(), 0u) << what;
        for (unsigned i = 0; i < options.getChildCount(); ++i) {
            const SmartReference<Control> child = options.getChild(i);
            // Hidden controls are skipped, as only what is visible has to fit.
            if (!child || child->getHidden())
                continue;
            float w = 0.0f, h = 0.0f;
            bool stretchX = false, stretchY = false;
            child->getDesiredSize(w, h, stretchX, stretchY);
            const GUIRect& r = child->getBounds();
            // Half a unit of slack absorbs rounding in the layout. Only widths and horizontal
            // edges are checked, so the height of 400 given above plays no part in the result.
            EXPECT_GE(r.getWidth() + 0.5f, w) << what << ": control " << i << " is cut";
            EXPECT_GE(r.getX0(), 0.0f) << what << ": control " << i;
            EXPECT_LE(r.getX1(), width) << what << ": control " << i << " runs past the window";
        }
        // The window is shared, so the confirmation is hidden again before the next channel is
        // measured.
        options.setConfirmationVisible(false);
    }
}

}  // namespace
}  // namespace qorv
