// The image viewer's Advanced drawer: the panel tab bar and the Adjustments, Image Diff,
// Info and Help panels, and the host frame that grows and shrinks with them.
#include "image/ui/TabbedPictureWindow.h"

#include "app/Preferences.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/Menu.h"
#include "gui/MultiSlider.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/SmartText.h"
#include "gui/Spinner.h"
#include "gui/TabSelector.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "image/ui/HistogramDisplay.h"
#include "image/ui/ImageReadouts.h"
#include "image/ui/PreviewInputSurface.h"
#include "render/VPGuides.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

// Three paragraphs, joined.
constexpr const char kViewerHelp[] =
    "Introduction\n\nThe imageviewer provides a place for deep inspection and comparison of textures and images "
    "generated in Lantrix, as well as external image files.  It doesn't do any destructive editing--only "
    "adjustments for viewing.  Images are stored in groups of tabs called Tracks.  Tracks can be switched between "
    "using the listbox at the top of the window\n"
    "\nViewing Images\n\nThere are a number of ways to bring images into the viewer through the UI:\n--Render "
    "Menu->Viewport To Preview\n--Texture Projects\n----Track Composite(Compositor Debugging Panel)\n----Outputs To "
    "Viewer(Compositor Debugging Panel)\n----\"View\" buttons in Outputs panel\n--Drag an image file into "
    "Lantrix\n--Right click on any texture box\n--Paste from clipboard (Mac only, sorry)\n\n"
    "\nImage Comparison\n\nImage comparison starts in the Image Diff panel.  There are two basic modes for selecting "
    "a reference image:  Designate a particular image or track of images as a reference.  When setting an image as "
    "a reference, any new image selected will be compared to the reference image.  If an entire track is "
    "designated as a reference, you must switch to a different track for diffs to show.  In track diff mode, the "
    "viewer will search for an image in the reference track with the same name as the selected image.  The diff "
    "will update every time a new image is selected. This mode is useful for quickly comparing groups of images, "
    "such as the various outputs of a texture project.\n\nThere are several diff data display modes.  These can be "
    "chosen from the \"Display\" dropdown in the Image Diff panel.  Image diff data for texture proects can also be "
    "displayed in the 3D viewport by clicking the preview button in that same panel.\n";

// Line breaks shown as the two characters \ and n, and back.
std::string viewerEscapeBreaks(const std::string& text)
{
    // Lets text with several lines be edited in a single-line box: a, line break, b becomes the
    // four characters a, backslash, n, b. Other characters, backslashes included, are copied
    // unchanged.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Turns each backslash followed by n back into one line break, the counterpart used when an edited
// text is stored.
std::string viewerUnescapeBreaks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes before text[i + 1] is looked at, so a backslash at the very end is
        // copied as it is, as is one before any other letter. The extra step of i skips the n.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Puts a new panel into the slot and returns a plain pointer for filling it. The slot owns the
// panel, so the pointer is good for as long as the slot is not replaced. The default height set
// here is also what selectPanel and drawerToggled use to work out how far the host frame must grow
// or shrink.
AutoWindow* viewerPanel(SmartReference<AutoWindow>& slot, float height)
{
    slot = new AutoWindow();
    slot->setStretchable(true, false);
    slot->setDefaultWidth(560.0f);
    slot->setDefaultHeight(height);
    return slot.get();
}

}  // namespace

// Fills the left column with the view settings and the right one with the histogram and its range.
// Most controls are bound straight to fields of the surface, so an edit writes the field itself
// and other controls on the same field follow it.
void TabbedPictureWindow::buildAdjustmentsUI()
{
    AutoWindow* panel = viewerPanel(mPanels[0], kPanelHeights[0]);
    panel->setMinimumHeight(190.0f);
    // The callbacks below keep this plain pointer. The viewer's own reference in mSurface must
    // therefore last as long as the panel can be clicked.
    PreviewInputSurface* surface = mSurface.get();

    auto* left = panel->emplaceElement<AutoWindow>();
    left->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    left->setMinimumWidth(250.0f);
    left->setMinimumHeight(65.0f);
    left->setStretchable(true, false);
    left->emplaceElement<Text>("Debug Mode");
    ListBox* modes = left->emplaceElement<ListBox>();
    modes->setFixedWidth(120.0f);
    // The box is bound to debugMode, so the order of these names has to agree with the mode values
    // the surface draws by.
    for (const char* name : {"Default", "GBuffer Flags", "R4+1G12"})
        modes->addItem(name);
    modes->trackValue(surface->debugMode);
    left->addReturn();
    Slider* gamma = left->emplaceElement<Slider>("Gamma Adjust");
    // Slider and text box share one variable. The slider's range starts at 0.1, which keeps it
    // from setting a gamma of zero.
    gamma->setRange(0.1f, 2.0f);
    gamma->trackValue(surface->gamma);
    left->emplaceElement<TextBox>()->trackValue(surface->gamma);
    left->addReturn();
    // Has to run before the list is read: the comparison map, the menu entries and the first icon
    // are all taken from it.
    surface->addStandardColorMaps();
    // The last map in the list serves comparisons. The test is needed because back() on an empty
    // list is undefined.
    if (!surface->getColorMaps().empty())
        surface->comparisonColorMap = surface->getColorMaps().back();
    left->emplaceElement<Text>("Color  Mapping:");
    left->addReturn();
    MenuButton* maps = left->emplaceElement<MenuButton>();
    maps->setStretchable(true, false);
    maps->setCheckable(false);
    const auto& colorMaps = surface->getColorMaps();
    for (size_t i = 0; i < colorMaps.size(); ++i) {
        ControlCallback choose;
        // The index is captured by value, so each entry keeps its own number after the loop has
        // ended. The map is looked up again at the click, and its texture becomes the button's
        // icon to show the choice.
        choose = [surface, maps, i] {
            surface->colorMapIndex = int(i);
            maps->setIcon(GUIDraw::wrapTexture(surface->getColorMaps()[i]).get());
        };
        maps->addItem("HI                                               HI", GUIDraw::wrapTexture(colorMaps[i]), choose);
    }
    // Map 0 is shown at first, the same one that Reset selects.
    if (!colorMaps.empty())
        maps->setIcon(GUIDraw::wrapTexture(colorMaps[0]).get());
    left->addReturn();
    // Returns to the full 0 to 1 range, a gamma of 1 and the first map. The sliders track these
    // fields and need no separate update; the debug mode is not touched.
    left->emplaceElement<Button>("Reset")->callback = [surface] {
        surface->low = 0.0f;
        surface->high = 1.0f;
        surface->gamma = 1.0f;
        surface->colorMapIndex = 0;
    };
    // After the last element of the column, so that all of them count towards its size.
    left->autoSize();

    auto* right = panel->emplaceElement<AutoWindow>();
    right->setStretchable(true, true);
    right->setMinimumWidth(200.0f);
    right->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    HistogramDisplay* histogram = right->emplaceElement<HistogramDisplay>();
    histogram->desiredHeight = 128.0f;
    // Passes the address of a member, so the display always shows the viewer's current histogram
    // and must not outlive the viewer.
    histogram->setHistogram(&mHistogram);
    right->addReturn();
    MultiSlider* range = right->emplaceElement<MultiSlider>(nullptr);
    // The handles are created first, because trackValue below finds them by these names.
    range->addHandle("low", surface->low);
    range->addHandle("high", surface->high);
    range->trackValue("low", surface->low);
    range->trackValue("high", surface->high);
}

// Sets up the choice of reference and the way differences are shown. Display mode and tolerance
// live in the global preferences, so viewers share them, and each control that changes one asks
// for the overlay to be computed again.
void TabbedPictureWindow::buildDiffUI()
{
    AutoWindow* panel = viewerPanel(mPanels[1], kPanelHeights[1]);
    panel->emplaceElement<Button>("Set Ref Image")->callback = [this] { setCurrentImageAsRef(); };
    panel->emplaceElement<Button>("Set Ref Track")->callback = [this] { setRefTrack(mCurrentTrack); };
    panel->emplaceElement<Button>("Clear Reference")->callback = [this] { clearReference(); };
    panel->emplaceElement<Text>("Use <- and -> to view input images");
    panel->addReturn();
    ListBox* display = panel->emplaceElement<ListBox>("Display");
    display->setFixedWidth(125.0f);
    // The selection is stored as the diff mode preference, so reordering these names would change
    // what a stored value means.
    for (const char* name : {"Basic", "Threshold", "Heat Map", "Wipe"})
        display->addItem(name);
    display->trackValue(Preferences::Global.imageviewer_diffMode);
    display->selectCallback = [this] { updateDiffOverlay(); };
    Slider* tolerance = panel->emplaceElement<Slider>("Tolerance");
    tolerance->setLogScale(1.75f);
    tolerance->trackValue(Preferences::Global.imageviewer_diffTolerance);
    tolerance->changeCallback = [this] { updateDiffOverlay(); };
    TextBox* toleranceText = panel->emplaceElement<TextBox>();
    toleranceText->trackValue(Preferences::Global.imageviewer_diffTolerance);
    // The text box edits the same preference as the slider but has its own callback, so a typed
    // tolerance refreshes the overlay as well.
    toleranceText->changeCallback = [this] { updateDiffOverlay(); };
    panel->addReturn();
    SmartText* result = panel->emplaceElement<SmartText>();
    // A function rather than fixed text, so the line is made from mDiff whenever it is asked for
    // and needs no update call after a comparison.
    result->textFunction = [this] {
        // Without a reference the numbers in mDiff describe nothing, so a notice is shown in their
        // place.
        if (!mSurface->hasReference())
            return std::string("(No diff results to display)");
        // snprintf cuts the text off at the end of this buffer, so very large differences shorten
        // the line instead of writing past it.
        char text[96];
        std::snprintf(text, sizeof(text), "RMS Difference:  %.3f\t\tMax:  %.3f", double(mDiff.rms), double(mDiff.max));
        return imageReadoutShown(text);
    };
    panel->addStretchSpace();
    // Kept in a member because previewDiffInViewport lights this button and hands it to the
    // viewport guides to watch.
    mOverlayButton = panel->emplaceElement<Button>();
    mOverlayButton->setTooltip("Overlay the diff result in the viewport", true);
    mOverlayButton->setIcon(GUIDraw::createIcon("bakerpreviewoutput.tga").get());
    mOverlayButton->callback = [this] { previewDiffInViewport(); };
}

// Works as a toggle without a flag of its own: it builds the pairs it would show and compares them
// with what the guide shows already. Equal pairs mean a second press and clear the preview;
// anything else replaces it.
void TabbedPictureWindow::previewDiffInViewport()
{
    Button* button = mOverlayButton.get();
    button->setLit(true);
    std::vector<uint64_t> ids;
    const CanvasProjectHooks& hooks = getCanvasProjectHooks();
    // The hook may be unset, so it is tested before the call. A result of false means no project
    // is selected, and the guide's preview stays as it was.
    if (!hooks.selectedProjectMeshIds || !hooks.selectedProjectMeshIds(ids))
        return;
    // An existing overlay is used as it stands, since the diff controls have already refreshed it.
    // One is made only if there is none yet.
    if (!mDiffOverlay)
        updateDiffOverlay();
    auto* guide = VPGuide::findFirst<VPGuideTextureSetPreview>();
    // The overlay can still be null after the update, when there is nothing to compare, and the
    // scene may have no guide of this type.
    if (!guide || !mDiffOverlay) {
        VPGuideTexturePreviewBase::setWatchedButton(button);
        return;
    }
    // Every mesh of the project gets the same overlay texture: ids 7 and 9 give two pairs that
    // differ only in the mesh.
    std::vector<TexturePreviewPair> pairs;
    for (uint64_t id : ids)
        pairs.push_back(TexturePreviewPair{id, mDiffOverlay});
    const std::vector<TexturePreviewPair>& shown = guide->getPreviewedPairs();
    // The sizes are compared first, because std::equal walks pairs for as many elements as shown
    // has. Order counts, so meshes 7, 9 and 9, 7 are different previews. Textures are compared by
    // address, not by content.
    const bool same = shown.size() == pairs.size() &&
                      std::equal(shown.begin(), shown.end(), pairs.begin(), [](const auto& a, const auto& b) {
                          return a.meshObjectId == b.meshObjectId && a.texture.get() == b.texture.get();
                      });
    if (same) {
        guide->clearPreview(false);
    } else {
        guide->previewTextures(pairs);
        button->setLit(true);
    }
    // The watched button is static on the base class, so one button at a time is tied to the
    // viewport previews.
    VPGuideTexturePreviewBase::setWatchedButton(button);
}

// Binds its boxes to pairs of functions instead of variables, because the displayed image and the
// current track change while the panel stays open. Each read and each edit looks the target up
// again; with nothing displayed, a read gives empty text and an edit is dropped.
void TabbedPictureWindow::buildInfoUI()
{
    AutoWindow* panel = viewerPanel(mPanels[2], kPanelHeights[2]);
    panel->emplaceElement<Text>("Name");
    TextBox* name = panel->emplaceElement<TextBox>();
    name->setStretchable(true, false);
    name->trackLambda<std::string>(
        [this] {
            const ImagePair* shown = getDisplayedPair();
            return shown ? shown->name : std::string();
        },
        [this](std::string value) {
            // The name also appears on the tab, so the tab bar is brought up to date with every
            // edit.
            if (ImagePair* shown = displayedPair()) {
                shown->name = value;
                syncTabBar();
            }
        });
    MenuButton* move = panel->emplaceElement<MenuButton>("Move to Track...");
    move->setCheckable(false);
    move->getMenu()->setHideLeftGutter(false);
    // The entries are rebuilt at each opening, since tracks may have been added or renamed in the
    // meantime. One entry per track, in track order, makes the menu index equal to the track
    // index, which selectCallback below relies on.
    move->openCallback = [this, move] {
        move->clearItems();
        for (const ImageTrack& track : mTracks)
            move->addItem(track.name.c_str());
        move->setIndex(mCurrentTrack, false);
    };
    move->selectCallback = [this, move] { moveDisplayedToTrack(move->getIndex()); };
    panel->emplaceElement<Text>("Tab Position");
    // Shared by the text box and the spinner, so both show the same position and both move the tab
    // through setTabPosition.
    const Function<int()> position = [this] { return getTab(); };
    const Function<void(int)> setPosition = [this](int p) { setTabPosition(p); };
    panel->emplaceElement<TextBox>()->trackLambda<int>(position, setPosition);
    Spinner* spinner = panel->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    spinner->trackLambda<int>(position, setPosition);
    panel->addReturn();
    panel->emplaceElement<Text>("Meta:");
    TextBox* meta = panel->emplaceElement<TextBox>();
    meta->setStretchable(true, false);
    meta->trackLambda<std::string>(
        [this] {
            const ImagePair* shown = getDisplayedPair();
            return shown ? viewerEscapeBreaks(shown->meta) : std::string();
        },
        [this](std::string value) {
            // The text is turned back into real line breaks before it is stored. The surface is
            // given the new text separately, so it does not go on using the old one.
            if (ImagePair* shown = displayedPair()) {
                shown->meta = viewerUnescapeBreaks(value);
                mSurface->setMeta(shown->meta);
            }
        });
    panel->addReturn();
    panel->emplaceElement<Text>("Track Name");
    TextBox* trackName = panel->emplaceElement<TextBox>();
    trackName->setStretchable(true, false);
    // The track index is checked on both paths before its cast to size_t, where a negative value
    // would become a huge index.
    trackName->trackLambda<std::string>([this] { return validTrack() ? mTracks[size_t(mCurrentTrack)].name : std::string(); },
                                        [this](std::string value) {
                                            if (!validTrack())
                                                return;
                                            mTracks[size_t(mCurrentTrack)].name = value;
                                            // The track list at the top holds its own text, so
                                            // renaming the track alone would leave the old name
                                            // there.
                                            setTrackListText(value);
                                        });
    panel->emplaceElement<Button>("Add Track")->callback = [this] { addTrack("Empty Track"); };
}

// Puts the help text into a scroll box of fixed height, as the text is far longer than the panel.
void TabbedPictureWindow::buildHelpUI()
{
    AutoWindow* panel = viewerPanel(mPanels[3], kPanelHeights[3]);
    auto* scroll = panel->emplaceElement<ScrollBox>();
    scroll->setBounds(GUIRect(0.0f, 0.0f, 240.0f, 140.0f));
    scroll->setStretchable(true, false);
    SmartReference<AutoWindow> body(new AutoWindow());
    body->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    Text* text = body->emplaceElement<Text>(kViewerHelp);
    // Wraps at 504, which is 56 less than the default width given in viewerPanel; the two should
    // change together. It has to come before autoSize, which takes the body's height from the
    // wrapped text.
    text->getFont().setWrapWidth(560.0f - 56.0f);
    body->autoSize();
    scroll->setContainedControl(body);
}

// Finds the panel by comparing pointers, so there is no separate index to keep in step. The result
// is -1 when no slot holds the current panel.
int TabbedPictureWindow::getCurrentPanel() const
{
    for (int i = 0; i < 4; ++i)
        if (mPanels[i].get() == mCurrentPanel)
            return i;
    return -1;
}

// Rebuilds the drawer from the tab row and the chosen panel, then passes any difference in panel
// height on to the host frame. An index outside 0 to 3 changes nothing.
void TabbedPictureWindow::selectPanel(int index)
{
    if (index < 0 || index >= 4)
        return;
    AutoWindow* before = mCurrentPanel;
    // Emptying the drawer does not destroy the tab row or the panels, because mPanelTabs and
    // mPanels hold their own references. Edits and scroll positions in a hidden panel's controls
    // are therefore still there when it returns.
    mAdvanced->clearElements();
    mAdvanced->addElement(mPanelTabs);
    mAdvanced->addReturn();
    mAdvanced->addElement(mPanels[index]);
    mCurrentPanel = mPanels[index].get();
    mAdvanced->arrangeElements();
    // The first selection has no panel before it, so the host keeps its size. Later ones pass on
    // only the difference: going from a panel of height 150 to one of 200 grows the frame by 50,
    // and going back shrinks it by 50.
    if (before && before != mCurrentPanel) {
        const float d = mCurrentPanel->getDefaultHeight() - before->getDefaultHeight();
        if (d != 0.0f)
            resizeHost(d);
    }
    // Setting the same bounds again lays the viewer out with the new panel, even when the host was
    // not resized.
    setBounds(getBounds());
}

void TabbedPictureWindow::drawerToggled()
{
    // Acts only when the state has really changed, so repeated calls with the drawer open do not
    // grow the host again and again.
    const bool open = mDrawer->getOpen();
    if (open == mDrawerWasOpen)
        return;
    mDrawerWasOpen = open;
    // Desired sizes: a closed drawer's contents have not been laid out yet.
    float tabsWidth = 0.0f, tabsHeight = 0.0f;
    bool sx = false, sy = false;
    mPanelTabs->getDesiredSize(tabsWidth, tabsHeight, sx, sy);
    // Panel height, tab row and a fixed 15 add up to the room needed: 150 + 25 + 15 = 190. Closing
    // uses the same sum with its sign turned, and since selectPanel has already passed on height
    // differences, the frame comes back to its earlier size.
    float d = (mCurrentPanel ? mCurrentPanel->getDefaultHeight() : 0.0f) + tabsHeight + 15.0f;
    if (!open)
        d = -d;
    if (d != 0.0f)
        resizeHost(d);
    // A host that cannot grow (or a viewer outside a frame of its own) gives the room
    // from the canvas.
    setBounds(getBounds());
}

// Grows the frame around the viewer by d, or shrinks it when d is negative. A viewer without such
// a frame is left alone, and the callers' setBounds then shares out the space it has.
void TabbedPictureWindow::resizeHost(float d)
{
    // The frame that holds the viewer (whatever code placed it there).
    UIFrame* frame = UIFrame::getFrame(getId());
    if (!frame)
        return;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool maximised = false;
    frame->getPlacement(x, y, width, height, maximised);
    // Frame points are y-up: lowering the bottom edge by d and growing by d keeps the top.
    const int32_t step = int32_t(std::lround(d));
    // Both values use the one rounded step, so the top edge cannot drift. With y 100, height 600
    // and d 190 the frame goes to y -90 and height 790, and the top stays at 700. The height is
    // kept at 1 or more when a large negative step would take it to zero or below.
    frame->setPlacement(x, y - step, width, std::max(1, height + step), maximised);
}

}  // namespace qorv
