/*
 * Builds the list of a project's texture maps and the modal window with one map's settings. A
 * rebuild sorts the channels into those the project has, shown as rows, and those that can be
 * added, offered in a menu. Adding or removing a channel changes the project, finalizes its
 * channel list and then rebuilds this section and the output maps section. The settings window
 * edits its own members, and its apply function writes them into the shared local options and
 * hands those to the project. A changed pixel format waits for a confirmation first; the other
 * settings apply at once.
 */
#include "texproject/ui/PainterProjectMapsPanel.h"

#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PainterExportPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace qorv {
namespace {

// Borrowed pointers to controls of the latest rebuild. The whole struct is reset before a rebuild
// fills it, so add stays null when there is no channel left to add.
struct ProjectMapsControls {
    ListBox* workflow = nullptr;
    MenuButton* add = nullptr;
    AutoWindow* contents = nullptr;
};
ProjectMapsControls sProjectMapsControls;
// The contents a rebuild replaced, kept until the next rebuild: a rebuild runs inside a
// callback of one of the controls it replaces.
SmartReference<Window> sProjectMapsRetired;

// Channel numbers that get extra rows in the settings window. setChannelOptions uses them to
// choose the rows and again, inside apply, to choose the fields written back, so both places must
// treat the same channels.
constexpr int32_t kMapsMetalness = 6;
constexpr int32_t kMapsDisplacement = 10;
constexpr int32_t kMapsBump = 12;
constexpr int32_t kMapsScatter = 14;
// Mask and Albedo (Metal) are not channels a user adds or removes.
constexpr int32_t kMapsHiddenCategory = 2;

// The index is the format number stored in finalFormats, so the order must not change. Adding 1
// goes from sRGB to linear, 2 from 8 to 16 bits and 4 from RGB to grayscale: 6 is "Grayscale
// 16-bit (sRGB)".
const char* const kMapsFormatNames[] = {
    "RGB 8-bit (sRGB)",       "RGB 8-bit (Linear)",       "RGB 16-bit (sRGB)",       "RGB 16-bit (Linear)",
    "Grayscale 8-bit (sRGB)", "Grayscale 8-bit (Linear)", "Grayscale 16-bit (sRGB)", "Grayscale 16-bit (Linear)",
};

// The map's ordering by name gives the alphabetical lists. It is built on the first call and kept;
// if two channels had the same name, the higher number would replace the lower.
const std::map<std::string, int32_t>& mapsAlphabetChannels()
{
    static const std::map<std::string, int32_t> channels = [] {
        std::map<std::string, int32_t> byName;
        for (int32_t c = 0; c < kChannelCount; ++c)
            byName[getChannelName(c)] = c;
        return byName;
    }();
    return channels;
}

// Both sections depend on which channels the project has, so call this after
// finalizeChannelList().
void mapsRebuildBoth(PainterSceneObject& painter)
{
    PainterProjectMapsPanel::refreshProjectMapGUI(painter);
    PainterExportPanels::refreshOutputMapGUI(painter);
}

}  // namespace

ProjectMapOptions::ProjectMapOptions() : AutoWindow("Map Settings")
{
    setDefaultWidth(kMinimumWidth);
    setDefaultHeight(96.0f);
    setMinimumHeight(96.0f);
    setModal();
    setResizeable(false);
}

// The width measured by setChannelOptions, rounded up to whole units: 310.2 gives 311, unless
// kMinimumWidth is larger.
float ProjectMapOptions::getDefaultWidth() const { return std::max(kMinimumWidth, std::ceil(mRowsWidth)); }

bool ProjectMapOptions::isConfirmationVisible() const { return mConfirmText && !mConfirmText->getHidden(); }

// Lists the format numbers a channel can take, in rising order.
std::vector<uint32_t> ProjectMapOptions::offeredFormats(int32_t channel)
{
    const bool eight = channelSupports8bit(channel);
    const bool colour = channelSupportsColor(channel);
    const bool gray = channelSupportsGrayscale(channel);
    const bool srgb = channelSupportsSRGBColorspace(channel);
    std::vector<uint32_t> offered;
    // Same order as kMapsFormatNames. The 8-bit and sRGB entries need the channel's support, while
    // 16-bit linear needs just colour or grayscale. A grayscale channel with 8-bit support but
    // neither colour nor sRGB is offered 5 and 7.
    const bool allowed[8] = {eight && colour && srgb, eight && colour, colour && srgb, colour,
                             eight && gray && srgb,   eight && gray,   gray && srgb,   gray};
    for (uint32_t f = 0; f < 8; ++f)
        if (allowed[f])
            offered.push_back(f);
    return offered;
}

void ProjectMapOptions::setConfirmationVisible(bool visible)
{
    // The casts give the three pointers one type for the list. Pointers that are still null are
    // skipped.
    for (Control* c : {static_cast<Control*>(mConfirmText), static_cast<Control*>(mConfirm),
                       static_cast<Control*>(mCancel)})
        if (c)
            c->setHidden(!visible);
    arrangeElements();
}

// Refills the one window for another channel: reads the channel's values into members, builds the
// rows on them, measures the width, sets apply and shows the window. The painter object is kept by
// pointer in apply, so it must outlive the window's use for it.
void ProjectMapOptions::setChannelOptions(PainterSceneObject& painter, int32_t channel)
{
    LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
    // Keeps the index into finalFormats in range, both just below and later in apply, which
    // captures the same channel. A bad channel leaves the window as it was.
    if (channel < 0 || channel >= kChannelCount)
        return;
    mCurrentFormat = local.finalFormats[channel];
    setText((std::string(getChannelName(channel)) + " Map Settings").c_str());
    clearElements();
    // clearElements() has dropped the previous channel's controls. These three are set again just
    // for the bump channel, so for the others they would go on pointing at removed controls.
    mBumpCheck = nullptr;
    mBumpSlider = nullptr;
    mBumpBox = nullptr;
    setUndoTag("Set Project Map Options");

    SmartReference<ListBox> format(new ListBox("Pixel Format"));
    for (uint32_t f : offeredFormats(channel))
        format->addItem(kMapsFormatNames[f], uint64_t(f));
    format->selectItemByID(mCurrentFormat, false);
    // Choosing a format stores nothing; it brings up the question. Going back to the current
    // format hides the question again.
    format->selectCallback = [this] {
        uint64_t id = 0;
        setConfirmationVisible(mFormatList->getSelectedItemID(id) && uint32_t(id) != mCurrentFormat);
    };
    mFormatList = format.get();
    addElement(format);
    addReturn(1);
    SmartReference<Text> confirmText(
        new Text("Change map format?  Any paint layers will\nbe resampled to the new pixel format."));
    confirmText->setFixedHeight(42.0f);
    mConfirmText = confirmText.get();
    addElement(confirmText);
    addReturn(1);
    addStretchSpace();
    SmartReference<Button> confirm(new Button("Confirm"));
    // mCurrentFormat has to change before apply runs, because apply copies it into the options.
    // Until then a change in another row applies the old format, so an unconfirmed choice is not
    // carried along.
    confirm->callback = [this] {
        uint64_t id = 0;
        if (mFormatList->getSelectedItemID(id))
            mCurrentFormat = uint32_t(id);
        if (apply)
            apply();
        setConfirmationVisible(false);
    };
    SmartReference<Button> cancel(new Button("Cancel"));
    // Puts the list back on the last confirmed format; the project is not touched.
    cancel->callback = [this] {
        mFormatList->selectItemByID(mCurrentFormat, false);
        setConfirmationVisible(false);
    };
    mConfirm = confirm.get();
    mCancel = cancel.get();
    addElement(confirm);
    addElement(cancel);
    addReturn(1);

    // Captures the window and not apply itself, which is assigned further down. The callbacks
    // therefore run whatever apply holds when they fire.
    const auto applyNow = [this] {
        if (apply)
            apply();
    };
    // Slider and text box track the same value, so pass a member and not a local: the controls go
    // on using it after this method returns, and apply reads it. A logScale of 0 leaves the slider
    // linear.
    const auto addSliderRow = [&](const char* label, const char* tooltip, float& value, float logScale) {
        SmartReference<Slider> slider(new Slider(label));
        slider->setRange(0.0f, 1.0f);
        if (logScale > 0.0f)
            slider->setLogScale(logScale);
        slider->setTooltip(tooltip, false);
        slider->trackValue(value);
        slider->changeCallback = applyNow;
        SmartReference<TextBox> box(new TextBox());
        box->setTooltip(tooltip, false);
        box->trackValue(value);
        box->changeCallback = applyNow;
        addElement(slider);
        addElement(box);
        addReturn(1);
        return std::make_pair(slider.get(), box.get());
    };
    const auto addCheckRow = [&](const char* label, const char* tooltip, bool& value) {
        SmartReference<CheckBox> check(new CheckBox(label));
        check->setTooltip(tooltip, false);
        check->trackValue(value);
        check->callback = applyNow;
        addElement(check);
        addReturn(1);
        return check.get();
    };
    if (channel == kMapsMetalness) {
        metalnessThreshold = local.methc;
        metalnessTolerance = local.methr;
        addSliderRow("Metalness Threshold", "textureproject_metalnesssettings_threshold", metalnessThreshold, 0.0f);
        addSliderRow("Metalness Tolerance", "textureproject_metalnesssettings_tolerance", metalnessTolerance, 0.0f);
    } else if (channel == kMapsDisplacement) {
        displacementAsParallax = local.useh2p;
        addCheckRow("Displacement as Parallax Map", "textureproject_bumpmapsettings_displacement_as_parallax",
                    displacementAsParallax);
    } else if (channel == kMapsBump) {
        bumpAsDetailNormals = local.useb2n;
        // Maps the stored weight, 0.001 to 100.001, onto the slider's 0 to 1: 50.001 becomes 0.5.
        // apply does the reverse, and the small offset keeps the stored weight above zero when the
        // slider is at 0. Change both together.
        bumpWeight = (local.b2nwt - 0.001f) * 0.01f;
        mBumpCheck = addCheckRow("Bump as Detail Normals", "textureproject_bumpmapsettings_bump_as_detail_normals",
                                 bumpAsDetailNormals);
        const auto [slider, box] =
            addSliderRow("Bump Weight", "textureproject_bumpmapsettings_bump_weight", bumpWeight, 3.0f);
        mBumpSlider = slider;
        mBumpBox = box;
        mBumpSlider->setEnabled(bumpAsDetailNormals);
        mBumpBox->setEnabled(bumpAsDetailNormals);
        // Replaces the callback from addCheckRow, since this box also has to enable or disable the
        // weight controls. It must therefore call apply itself.
        mBumpCheck->callback = [this] {
            if (apply)
                apply();
            mBumpSlider->setEnabled(bumpAsDetailNormals);
            mBumpBox->setEnabled(bumpAsDetailNormals);
        };
    } else if (channel == kMapsScatter) {
        thicknessAsScatter = local.thicc;
        addCheckRow("Thickness as Scatter Map", "textureproject_bumpmapsettings_thickness_as_scatter",
                    thicknessAsScatter);
    }
    // The rows' width with the confirmation shown too, so the window cuts neither its
    // text nor the list's arrow and keeps its width when the confirmation appears.
    setConfirmationVisible(true);
    mRowsWidth = getContentWidth();
    setConfirmationVisible(false);

    PainterSceneObject* object = &painter;
    // Writes back the format and the fields of this channel; the rest of the local options go to
    // the project as they stand. Without a project nothing is written, not even to the local
    // options.
    apply = [this, object, channel] {
        LayerProject* project = object->getProject();
        if (!project)
            return;
        LayerProject::ProjectOptions& options = PainterSceneObject::localProjectOptions();
        options.finalFormats[channel] = mCurrentFormat;
        if (channel == kMapsMetalness) {
            options.methc = metalnessThreshold;
            options.methr = metalnessTolerance;
        } else if (channel == kMapsDisplacement) {
            options.useh2p = displacementAsParallax;
        } else if (channel == kMapsBump) {
            options.useb2n = bumpAsDetailNormals;
            options.b2nwt = bumpWeight * 100.0f + 0.001f;
        } else if (channel == kMapsScatter) {
            options.thicc = thicknessAsScatter;
        }
        project->setProjectOptions(options);
    };
    // Without an editor the window is filled but not shown, and its callbacks and apply still
    // work.
    if (Editor::Main) {
        Editor::Main->registerWindow(kWindowId, SmartReference<Window>(this));
        UIFrame::showModalWindow(SmartReference<Window>(this));
    }
}

ProjectMapOptions& PainterProjectMapsPanel::optionsWindow()
{
    // Held for the process: the editor keeps showing the same window.
    static SmartReference<ProjectMapOptions> window(new ProjectMapOptions());
    return *window;
}

ListBox* PainterProjectMapsPanel::workflowList() { return sProjectMapsControls.workflow; }
MenuButton* PainterProjectMapsPanel::addButton() { return sProjectMapsControls.add; }
AutoWindow* PainterProjectMapsPanel::contents() { return sProjectMapsControls.contents; }

void PainterProjectMapsPanel::install()
{
    // The section's drawer is found through the painter object, so the window argument is not
    // needed.
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionProjectMaps] =
        [](PainterSceneObject& painter, AutoWindow&) { refreshProjectMapGUI(painter); };
}

// Splits the channels by whether the project has them. Without a project they all count as
// addable, apart from the hidden category, which goes into neither list.
void PainterProjectMapsPanel::listChannels(const PainterSceneObject& painter, std::vector<int32_t>& shown,
                                           std::vector<int32_t>& addable)
{
    shown.clear();
    addable.clear();
    const LayerProject* project = painter.getProject();
    for (const auto& [name, channel] : mapsAlphabetChannels()) {
        if (getChannelCategory(channel) == kMapsHiddenCategory)
            continue;
        (project && project->channels.has(channel) ? shown : addable).push_back(channel);
    }
    const auto byCategory = [](int32_t a, int32_t b) { return getChannelCategory(a) < getChannelCategory(b); };
    // The channels arrive in alphabetical order, and the stable sort keeps that order within a
    // category. A (category 1), B (0) and C (1) become B, A, C; a plain sort could swap A and C.
    std::stable_sort(shown.begin(), shown.end(), byCategory);
    std::stable_sort(addable.begin(), addable.end(), byCategory);
}

// Replaces the whole contents of the section. Without its drawer it returns before touching the
// stored controls or queuing a request.
void PainterProjectMapsPanel::refreshProjectMapGUI(PainterSceneObject& painter)
{
    Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionProjectMaps);
    if (!drawer)
        return;
    SmartReference<AutoWindow> contents(new AutoWindow());
    // Taken before setContainedWindow replaces it, since the control whose callback led here may
    // be inside.
    sProjectMapsRetired = SmartReference<Window>(drawer->getContainedWindow());
    drawer->setContainedWindow(contents, false);
    sProjectMapsControls = ProjectMapsControls();
    sProjectMapsControls.contents = contents.get();
    PainterSceneObject* object = &painter;
    LayerProject* project = painter.getProject();

    SmartReference<ListBox> workflow(new ListBox("Reflection Workflow:"));
    workflow->setTooltip("textureproject_reflectionworkflow", false);
    workflow->addItem("Metalness", uint64_t(0));
    workflow->addItem("Specular", uint64_t(1));
    workflow->setStretchable(true, false);
    if (project)
        workflow->selectItemByID(project->options.wflow, false);
    // The project is fetched again at each choice, as it may differ from the one the row was built
    // with. The options are copied and one field is changed, so the other settings go back
    // unaltered.
    workflow->selectCallback = [object](Control* sender) {
        LayerProject* p = object->getProject();
        uint64_t id = 0;
        if (!p || !static_cast<ListBox*>(sender)->getSelectedItemID(id))
            return;
        LayerProject::ProjectOptions options = p->options;
        options.wflow = uint32_t(id);
        p->setProjectOptions(options);
    };
    sProjectMapsControls.workflow = workflow.get();
    contents->addElement(workflow);
    contents->addReturn(1);

    std::vector<int32_t> shown, addable;
    listChannels(painter, shown, addable);
    for (int32_t channel : shown) {
        SmartReference<Text> name(new Text(getChannelName(channel)));
        name->setFixedWidth(210.0f);
        contents->addElement(name);
        contents->addStretchSpace();
        SmartReference<Button> options(new Button(""));
        options->setTooltip("textureproject_project_map_tool_icon", false);
        options->setIcon(GUIDraw::createIcon("textureboxoptions.tga").get());
        // The rows share a single settings window, which is refilled for the channel of the row
        // clicked.
        options->callback = [object, channel] { optionsWindow().setChannelOptions(*object, channel); };
        contents->addElement(options);
        SmartReference<Button> remove(new Button(""));
        remove->setTooltip("textureproject_x_remove_project_map", false);
        remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
        remove->setUndoTagFormat("Remove Project Map: %s", getChannelName(channel));
        // The list is finalized before the rebuild, which reads the project's channels to make its
        // rows. The rebuild comes last because it replaces this button.
        remove->callback = [object, channel] {
            LayerProject* p = object->getProject();
            if (!p)
                return;
            p->removeChannel(channel);
            p->finalizeChannelList();
            mapsRebuildBoth(*object);
        };
        contents->addElement(remove);
        contents->addReturn(1);
    }
    if (!addable.empty()) {
        SmartReference<MenuButton> add(new MenuButton("Add New"));
        add->setTooltip("textureproject_add_new_project_map", false);
        add->setStretchable(true, false);
        add->setIndex(-1, false);
        // Starting from the first channel's category avoids a separator at the top. This relies on
        // addable being sorted by category: categories 0, 0, 1, 3 give two separators, while an
        // unsorted list would repeat them.
        int32_t lastCategory = getChannelCategory(addable.front());
        for (int32_t channel : addable) {
            // Separators only between categories that are present.
            if (getChannelCategory(channel) != lastCategory) {
                add->getMenu()->addSeparator();
                lastCategory = getChannelCategory(channel);
            }
            ControlCallback onChosen;
            // Same order as removal, with a recomposite between the finalized list and the rebuild
            // so that the new channel is composited too.
            onChosen = [object, channel] {
                LayerProject* p = object->getProject();
                if (!p)
                    return;
                p->addChannel(channel);
                p->finalizeChannelList();
                p->recomposite(true, "Channel added via GUI");
                mapsRebuildBoth(*object);
            };
            add->addItem(getChannelName(channel), nullptr, onChosen);
        }
        sProjectMapsControls.add = add.get();
        contents->addElement(add);
        contents->addReturn(1);
    }
    // The elements are arranged before the drawer checks its size, so that it works from the
    // finished rows.
    contents->arrangeElements();
    drawer->checkResize();

    // Queues a request with the channels flag set, once the controls are in place. A panel without
    // a project has nothing to ask for.
    if (project) {
        SmartReference<EventLayerProjectRequest> request(new EventLayerProjectRequest(project));
        request->flags[LayerProject::kRequestChannels] = 1;
        EventQueue::pushEvent(request, ("Refreshing/creating project map UI for " + painter.name).c_str());
    }
}

}  // namespace qorv
