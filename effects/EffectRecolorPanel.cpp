// The recolor layer's settings panel: per channel a drawer with the mode list and the
// content of the mode (swatches and the colour count in "Multiple Colors", one row per
// colour setting, the list of custom colours).
#include "effects/EffectRecolor.h"

#include "effects/RecolorPanelControls.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "gui/Text.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

// Decides whether a picked colour counts as an override: the pickers below store the result in
// hasCustom or hasTarget. One channel that is off by FLT_EPSILON (about 1.2e-7) or more is enough.
// From 1.0 upwards neighbouring floats are already that far apart, so there the test amounts to
// exact equality. A NaN channel compares false and so counts as equal.
bool recolorPanelDiffers(const float* a, const float* b)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a[k] - b[k]) >= FLT_EPSILON)
            return true;
    return false;
}

SmartReference<Button> recolorPanelIconButton(const char* icon, const char* tooltip)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setTooltip(tooltip, false);
    return button;
}

} // namespace

// Drops the panel state of every channel, not just those in the mask, so nothing keeps pointing at
// controls of an earlier panel. With a null panel it stops there and so serves as a teardown. The
// mask is stored first because addUIChannelContent refuses channels outside it.
void EffectRecolor::placeGUI(AutoWindow* panel, uint32_t channels)
{
    mPanelMask = channels;
    for (Channel& ch : mChannels) {
        ch.content = SmartReference<AutoWindow>();
        ch.modeList = nullptr;
        ch.retired.clear();
    }
    if (!panel)
        return;
    for (int32_t c : ChannelBitmask(channels).ordered())
        addUIChannel(panel, uint32_t(c));
    panel->arrangeElements();
}

// Builds one channel's drawer: the mode list on top, and below it a content window that
// addUIChannelContent can later empty and refill without touching the drawer or the list. The
// callbacks capture the effect and the channel index, so the effect has to outlive the controls.
void EffectRecolor::addUIChannel(AutoWindow* panel, uint32_t c)
{
    if (!panel || c >= kEffectChannels)
        return;
    Channel& ch = mChannels[c];
    char title[128];
    // A title longer than 127 characters is cut, not overrun.
    std::snprintf(title, sizeof(title), "%s Settings - %s", getLayerBaseName().c_str(), getChannelName(int32_t(c)));
    SmartReference<AutoWindow> window(new AutoWindow());
    window->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(window, false);
    drawer->setOpen(ch.drawerOpen);
    drawer->callback = [this, c](Control* sender) {
        if (auto* d = dynamic_cast<Drawer*>(sender)) {
            // The open state is kept in the channel, not in the drawer, so the next panel build
            // restores it through setOpen above.
            mChannels[c].drawerOpen = d->getOpen();
            History::setUndoHint(d->getOpen() ? "Open Channel Panel" : "Close Channel Panel");
        }
    };

    SmartReference<ListBox> modes(new ListBox("Recolor Mode"));
    modes->setTooltip("painteffect_recolor_mode", false);
    modes->addItem("Simple", uint64_t(kSimple));
    modes->addItem("Primary Color", uint64_t(kPrimaryColor));
    modes->addItem("Multiple Colors", uint64_t(kMultipleColors));
    modes->addItem("Custom Colors", uint64_t(kCustomColors));
    // The stored mode is selected before selectCallback is attached, so this initial selection
    // can't start a content rebuild.
    modes->selectItemByID(ch.mode, false);
    modes->selectCallback = [this, c](Control* sender) {
        uint64_t id = 0;
        auto* list = dynamic_cast<ListBox*>(sender);
        // Choosing the current mode again leaves the content alone. kPrimaryColor is 3, the
        // highest mode value, so the comparison also rejects any id outside the enum before it is
        // narrowed to 32 bits.
        if (!list || !list->getSelectedItemID(id) || id > kPrimaryColor || id == mChannels[c].mode)
            return;
        mChannels[c].mode = uint32_t(id);
        addUIChannelContent(c);
    };
    ch.modeList = modes.get();
    window->addElement(modes);
    window->addReturn();
    // The content window has to be assigned to the channel before addUIChannelContent runs below,
    // since that method returns at once for a channel without one.
    ch.content = SmartReference<AutoWindow>(new AutoWindow());
    ch.content->setStretchable(true, false);
    ch.content->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    ch.content->setVisibleFrame(false);
    window->addElement(ch.content);
    addUIChannelContent(c);
    window->arrangeElements();
    panel->addElement(drawer);
    panel->addReturn();
    panel->arrangeElements();
}

// Replaces the content window's controls with those of the current mode. It is run for the first
// build and again when the mode or the list of custom colours changes, often from the callback of
// a control it is about to remove.
void EffectRecolor::addUIChannelContent(uint32_t c)
{
    // The range check comes first because both the array index and the shift depend on it.
    if (c >= kEffectChannels || !mChannels[c].content || !relevant(c) || !(mPanelMask & (1u << c)))
        return;
    Channel& ch = mChannels[c];
    AutoWindow* content = ch.content.get();
    // References to the present controls are taken before clearElements, so a button whose
    // callback led here isn't destroyed while that callback still runs.
    std::vector<SmartReference<Control>> old;
    for (size_t i = 0; i < content->getElementCount(); ++i)
        old.push_back(content->getElement(i));
    ch.retired.push_back(std::move(old));
    // At most two generations are kept. A new panel's first build retires an empty list; the third
    // build drops that one, and the fourth drops the controls made by the first.
    if (ch.retired.size() > 2)
        ch.retired.erase(ch.retired.begin());
    content->clearElements();
    const LayerProject* project = getProject();
    // Tells the swatches whether the channel's final format is sRGB or floating point; without a
    // project it stays false.
    bool linear = false;
    if (project) {
        const ChannelFormat format = project->getFinalChannelFormat(int32_t(c));
        linear = format.srgb || format.isFloat;
    }
    const HistogramRecolor& a = analysis(c);
    // Freshness of the whole histogram only picks the tooltips below. Each swatch has its own
    // flag, read in the loop that makes the squares.
    const bool fresh = isUpToDateHistogram(c);

    if (ch.mode == kCustomColors) {
        SmartReference<AutoWindow> column(new AutoWindow());
        column->setVisibleFrame(false);
        column->setStretchable(true, false);
        // Highest slot first, so the newest colour is at the top: a count of 3 gives slots 2, 1,
        // 0. The index is signed so that the loop can end below 0, and a count of 0 starts at -1
        // and adds no row.
        for (int32_t s = int32_t(ch.customCount) - 1; s >= 0; --s)
            addUIColor(column.get(), c, s);
        content->addElement(column);
        content->addReturn();
        SmartReference<Button> add(new Button("Add Custom Color"));
        add->setTooltip("painteffect_recolor_add_custom", false);
        // Greys the button out at ten colours; addCustomColor checks the limit again itself.
        add->setEnabled(ch.customCount < kMaxColors);
        add->callback = [this, c](Control*) { addCustomColor(c); };
        content->addElement(add);
        content->addStretchSpace();
        SmartReference<Button> resetAll(new Button("Reset All"));
        resetAll->setTooltip("painteffect_recolor_reset_all", false);
        resetAll->callback = [this, c](Control*) { resetChannelCustomColors(c); };
        content->addElement(resetAll);
        content->addReturn();
    } else if (ch.mode == kSimple || ch.mode == kPrimaryColor) {
        addUIColor(content, c, -1);
    } else {
        SmartReference<Text> label(new Text("Color Count"));
        label->setTooltip("painteffect_recolor_color_count", false);
        content->addElement(label);
        SmartReference<Spinner> spinner(new Spinner(nullptr));
        spinner->setTooltip("painteffect_recolor_color_count", false);
        spinner->setIncrement(1.0f);
        // Only the sign of the spinner's increment is used, so each callback asks for a change of
        // exactly one colour, whatever the amount.
        spinner->changeCallback = [this, c](Control* sender) {
            auto* s = dynamic_cast<Spinner*>(sender);
            if (!s)
                return;
            stepColorCount(c, s->getIncrementAmount() > 0.0f);
            s->releaseInputFocus();
        };
        content->addElement(spinner);
        SmartReference<TextBox> count(new TextBox());
        count->setTooltip("painteffect_recolor_color_count", false);
        count->setFixedWidth(30.0f);
        count->setFixedHeight(24.0f);
        // Negative input is raised to 0 before the cast, as -1 would otherwise become 4294967295
        // and ask for the largest count. The box reads shownCount, the count in effect, and not
        // the number last asked for.
        count->trackLambda<int>([this, c]() { return int(mChannels[c].shownCount); },
                                [this, c](int v) { setUserMainColorCount(c, uint32_t(std::max(v, 0)), false); });
        content->addElement(count);
        SmartReference<Button> detect(new Button("Auto-Detect"));
        detect->setTooltip("painteffect_recolor_auto_detect", false);
        // The true flag marks the count as detected, the one case in which setUserMainColorCount
        // may accept 0.
        detect->callback = [this, c](Control* sender) {
            setUserMainColorCount(c, analysis(c).autoDetect(), true);
            if (sender)
                sender->releaseInputFocus();
        };
        content->addElement(detect);
        content->addReturn();

        const char* tip = fresh ? "painteffect_recolor_main_colors" : "painteffect_recolor_main_colors_update";
        SmartReference<MainColorsContainer> swatches(new MainColorsContainer());
        swatches->setTooltip(tip, false);
        // Squares run from the highest shown slot down to 0, the same order as the setting rows
        // below, so both lists read alike. With three shown colours, slots 9 to 3 are skipped and
        // 2, 1, 0 are added.
        for (int32_t s = int32_t(kMaxColors) - 1; s >= 0; --s) {
            if (uint32_t(s) >= ch.shownCount)
                continue;
            // The swatch colours lie in the analysis record as three consecutive words per slot
            // holding float bits: slot 2 starts at kSwatches + 6.
            const float* rgb = reinterpret_cast<const float*>(&a.uiData.words[CommonRecolor::UIData::kSwatches + 3 * s]);
            const bool obsolete = a.uiData.words[CommonRecolor::UIData::kSlotFresh + uint32_t(s)] == 0;
            SmartReference<MainColorSquare> square(new MainColorSquare(rgb, uint32_t(s), obsolete, linear));
            square->setTooltip(tip, false);
            swatches->addElement(square);
            swatches->addReturn();
        }
        swatches->arrangeElements();
        content->addElement(swatches);
        content->addSpace(4.0f);
        SmartReference<AutoWindow> rows(new AutoWindow());
        rows->setVisibleFrame(false);
        rows->setStretchable(true, false);
        // Runs over all ten slots without a check, because addUIColor adds nothing for a slot at
        // or above the shown count.
        for (int32_t s = int32_t(kMaxColors) - 1; s >= 0; --s)
            addUIColor(rows.get(), c, s);
        rows->arrangeElements();
        content->addElement(rows);
        content->addReturn();
        SmartReference<Button> resetColors(new Button("Reset Colors"));
        resetColors->setTooltip(fresh ? "painteffect_recolor_uptodate_colors" : "painteffect_recolor_update_colors",
                                false);
        // The reset rebuilds this content and so takes the clicked button out of the window. The
        // button stays alive in the channel's retired list, which is what lets the rest of the
        // callback run and use the sender.
        resetColors->callback = [this, c](Control* sender) {
            resetChannelMainColors(c);
            requestUpdateColors(c);
            if (sender)
                sender->releaseInputFocus();
        };
        content->addElement(resetColors);
        content->addReturn();
    }
    content->arrangeElements();
    content->autoSize();
    // Up through the drawer to the panel: the drawer takes the content's new height and
    // the panel lays the drawers below it out again (rows added or removed otherwise
    // overlap the next drawer or leave a gap).
    content->checkResize();
}

// Adds the row that edits one ColorData in place. The callbacks hold a pointer to the setting
// itself; that is valid as long as the effect lives, because the settings sit in fixed arrays that
// never reallocate. The pointer names a slot, not a colour: when colours are shifted or swapped,
// the row edits whatever the slot now holds.
void EffectRecolor::addUIColor(AutoWindow* window, uint32_t c, int32_t slot)
{
    if (!window || c >= kEffectChannels)
        return;
    Channel& ch = mChannels[c];
    const bool custom = ch.mode == kCustomColors;
    // The two list modes have one setting per slot. The other two share the global setting and
    // ignore the slot.
    const bool list = ch.mode == kMultipleColors || custom;
    CommonRecolor::ColorData* setting = &ch.global;
    if (list) {
        const uint32_t limit = custom ? ch.customCount : ch.shownCount;
        // The negative test must come before the unsigned cast. The cap at kMaxColors keeps the
        // index inside the ten-entry arrays whatever the count says.
        if (slot < 0 || uint32_t(slot) >= std::min(limit, kMaxColors))
            return;
        setting = custom ? &ch.customColors[size_t(slot)] : &ch.mainColors[size_t(slot)];
    }
    const HistogramRecolor& a = analysis(c);
    // The colour the analysis detected for this setting.
    const uint32_t detectedWord = ch.mode == kMultipleColors ? CommonRecolor::UIData::kSwatches + 3 * uint32_t(slot)
                                  : ch.mode == kPrimaryColor ? CommonRecolor::UIData::kPrimary
                                                             : CommonRecolor::UIData::kMean;
    // These point into the analyser's record and are no copies, so a picker without an override
    // shows the colour the record holds when it is read, even if a later analysis has changed it.
    const float* detected = reinterpret_cast<const float*>(&a.uiData.words[detectedWord]);
    const float* mean = reinterpret_cast<const float*>(&a.uiData.words[CommonRecolor::UIData::kMean]);

    SmartReference<MainColorRow> row(new MainColorRow(list));
    window->addElement(row);
    window->addReturn();
    SmartReference<MainColorPanelWindow> inner(new MainColorPanelWindow());
    inner->setVisibleFrame(false);
    if (list)
        inner->setPadding(4.0f, 12.0f, 4.0f, 4.0f);
    row->addElement(inner);

    SmartReference<Button> visible = recolorPanelIconButton(
        setting->visible ? "outlinevisibility.tga" : "outlinevisibilityhidden.tga", "painteffect_recolor_visibility");
    // The callback gets a plain pointer to its own button; a SmartReference captured there would
    // make the button hold a reference to itself.
    Button* visibleButton = visible.get();
    visible->callback = [setting, visibleButton](Control*) {
        setting->visible = setting->visible ? 0 : 1;
        visibleButton->setIcon(
            GUIDraw::createIcon(setting->visible ? "outlinevisibility.tga" : "outlinevisibilityhidden.tga").get());
    };
    inner->addElement(visible);
    inner->addSpace(4.0f);

    // The project decides whether the channel is grey; without one, the channel's general colour
    // support does.
    const bool grey = getProject() ? getProject()->channelIsGrayscale(int32_t(c)) : !channelSupportsColor(int32_t(c));
    SmartReference<ColorPicker> source(new ColorPicker(getChannelName(int32_t(c))));
    source->setGrayscale(grey);
    source->setTooltip(custom ? "painteffect_recolor_custom_picker" : "painteffect_recolor_color_picker", false);
    if (custom) {
        source->addOverlay(GUIDraw::createIcon("customcolorinit.tga"));
        // Until a source is picked the picker shows the mean colour. Picking the mean itself
        // clears hasCustom again, so the slot goes back to following the mean: with a mean of 0.5
        // grey, choosing 0.5 grey gives 0 and choosing 0.6 grey gives 1.
        source->trackLambda([setting, mean](float* rgb) { std::copy_n(setting->hasCustom ? setting->custom : mean, 3, rgb); },
                            [setting, mean](const float* rgb) {
                                std::copy_n(rgb, 3, setting->custom);
                                setting->hasCustom = recolorPanelDiffers(rgb, mean) ? 1 : 0;
                            });
        // While the user picks from the layer below, the custom recolor is held back.
        source->onOpen = [this](Control*) { customPicking = true; };
        source->onAccept = [this](Control*) { customPicking = editInProgress = false; };
        source->onCancel = [this](Control*) { customPicking = editInProgress = false; };
    } else {
        // The colour drag ends with the picker: automatic undo steps may follow again.
        source->onAccept = [this](Control*) { editInProgress = false; };
        source->onCancel = [this](Control*) { editInProgress = false; };
        // Works like the custom source, but against the detected colour: a target equal to it is
        // no target, and the picker then follows later analyses.
        source->trackLambda(
            [setting, detected](float* rgb) { std::copy_n(setting->hasTarget ? setting->target : detected, 3, rgb); },
            [setting, detected](const float* rgb) {
                std::copy_n(rgb, 3, setting->target);
                setting->hasTarget = recolorPanelDiffers(rgb, detected) ? 1 : 0;
            });
    }
    // The first change ends the hold on the custom recolor, so the picked colour can take effect
    // while the picker is still open. editInProgress stays set until the picker is accepted or
    // cancelled.
    source->onChange = [this, custom](Control*) {
        if (custom)
            customPicking = false;
        editInProgress = true;
    };
    inner->addElement(source);
    // A custom colour just added asks for its source colour at once.
    if (custom && ch.customColorAdded && slot == int32_t(ch.customCount) - 1) {
        // Cleared before the window opens, so a later rebuild doesn't open the picker again.
        ch.customColorAdded = false;
        source->openWindow();
    }
    if (custom) {
        inner->addSpace(4.0f);
        SmartReference<ColorPicker> target(new ColorPicker(""));
        target->setGrayscale(grey);
        target->setTooltip("painteffect_recolor_color_picker", false);
        target->addOverlay(GUIDraw::createIcon("customcolortarget.tga"));
        target->trackLambda(
            [setting, mean](float* rgb) {
                // Falls back in steps: the target if set, else the picked source, else the mean.
                // An untouched target therefore shows the same colour as its source.
                std::copy_n(setting->hasTarget ? setting->target : setting->hasCustom ? setting->custom : mean, 3, rgb);
            },
            [setting, mean](const float* rgb) {
                std::copy_n(rgb, 3, setting->target);
                setting->hasTarget = recolorPanelDiffers(rgb, mean) ? 1 : 0;
            });
        inner->addElement(target);
    }

    SmartReference<AutoWindow> controls(new AutoWindow());
    controls->setVisibleFrame(false);
    controls->setStretchable(true, false);
    // List rows keep reset and invert among the sliders, while the single global row puts them
    // beside the picker.
    AutoWindow* buttonsHome = list ? controls.get() : inner.get();
    SmartReference<Button> reset = recolorPanelIconButton("reset.tga", "painteffect_recolor_reset_color");
    SmartReference<Button> invert = recolorPanelIconButton(setting->invert ? "invert_on.tga" : "invert_off.tga",
                                                           ch.mode == kSimple ? "materialsurfaceeditor_invert_color"
                                                                              : "painteffect_recolor_invert");
    Button* invertButton = invert.get();
    // The icons don't follow the setting by themselves, so the reset also puts both back to their
    // visible and not inverted state.
    reset->callback = [setting, custom, visibleButton, invertButton](Control*) {
        setting->reset(custom);
        visibleButton->setIcon(GUIDraw::createIcon("outlinevisibility.tga").get());
        invertButton->setIcon(GUIDraw::createIcon("invert_off.tga").get());
    };
    invert->callback = [setting, invertButton](Control*) {
        setting->invert = setting->invert ? 0 : 1;
        invertButton->setIcon(GUIDraw::createIcon(setting->invert ? "invert_on.tga" : "invert_off.tga").get());
    };
    const ControlCallback none;
    buttonsHome->addElement(reset);
    // Contrast is placed at one of two points, giving the order contrast, invert, tolerance in
    // list rows. "Simple" gets its contrast in the later branch and has no tolerance.
    if (ch.mode != kSimple) {
        placeFloat(controls.get(), "Contrast", "painteffect_recolor_contrast", setting->contrast, 0.0f, 10.0f, 4.0f,
                   none);
    }
    buttonsHome->addElement(invert);
    if (!list)
        inner->addSpace(2.0f);
    if (ch.mode == kSimple)
        placeFloat(controls.get(), "Contrast", "painteffect_recolor_contrast", setting->contrast, 0.0f, 10.0f, 4.0f,
                   none);
    else
        placeFloat(controls.get(), "Tolerance", "painteffect_recolor_tolerance", setting->tolerance, 0.0f, 1.0f, 1.0f,
                   none);
    controls->arrangeElements();
    row->addElement(controls);

    if (custom) {
        SmartReference<MainColorPanelWindow> edit(new MainColorPanelWindow());
        edit->setVisibleFrame(false);
        edit->setPadding(4.0f, 0.0f, 0.0f, 0.0f);
        edit->minimumWidth = 24.0f;
        SmartReference<Button> remove =
            recolorPanelIconButton("deletegradienthandle.tga", "painteffect_recolor_delete_custom");
        // The row's slot is fixed when the row is built. Deleting a colour renumbers the later
        // ones, which is why deleteCustomColor rebuilds the rows.
        const uint32_t s = uint32_t(slot);
        remove->callback = [this, c, s](Control*) { deleteCustomColor(c, s); };
        edit->addElement(remove);
        edit->addReturn();
        SmartReference<Spinner> order(new Spinner(nullptr));
        order->setTooltip("painteffect_recolor_up_down_custom", false);
        order->setIncrement(1.0f);
        order->changeCallback = [this, c, s](Control* sender) {
            if (auto* spin = dynamic_cast<Spinner*>(sender))
                moveCustomColor(c, s, spin->getIncrementAmount() > 0.0f);
        };
        edit->addSpace(2.0f);
        edit->addElement(order);
        edit->arrangeElements();
        row->addElement(edit);
    } else if (ch.mode == kMultipleColors) {
        row->addSpace(4.0f);
    }
    inner->arrangeElements();
    row->arrangeElements();
}

void EffectRecolor::addCustomColor(uint32_t c)
{
    Channel& ch = channelSettings(c);
    if (ch.customCount < kMaxColors) {
        ++ch.customCount;
        // Must be set before the rebuild, which uses it to open the new slot's source picker. At
        // the limit of ten the count stays and no picker is opened, but the content is still
        // rebuilt.
        ch.customColorAdded = true;
    }
    addUIChannelContent(c);
}

// Closes the gap by copying the later colours down one slot. Deleting slot 1 of 4 copies 2 to 1
// and 3 to 2, resets slot 3 and leaves a count of 3. The reset matters because addCustomColor only
// raises the count and takes the slot as it finds it.
void EffectRecolor::deleteCustomColor(uint32_t c, uint32_t slot)
{
    Channel& ch = channelSettings(c);
    if (slot >= ch.customCount || ch.customCount == 0)
        return;
    for (uint32_t s = slot; s + 1 < ch.customCount; ++s)
        ch.customColors[s] = ch.customColors[s + 1];
    ch.customColors[ch.customCount - 1].reset(true);
    --ch.customCount;
    addUIChannelContent(c);
}

void EffectRecolor::moveCustomColor(uint32_t c, uint32_t slot, bool up)
{
    Channel& ch = channelSettings(c);
    if (slot >= ch.customCount)
        return;
    // Up means the next higher slot, which is the row above, since the list is built from the last
    // slot down. With three colours, slot 1 moved up swaps with slot 2, while slot 2 up and slot 0
    // down do nothing.
    if (up && slot + 1 < ch.customCount)
        std::swap(ch.customColors[slot], ch.customColors[slot + 1]);
    else if (!up && slot > 0)
        std::swap(ch.customColors[slot], ch.customColors[slot - 1]);
}

// Steps from the shown count and leaves the upper limit to setUserMainColorCount. The test for a
// count above 0 keeps the unsigned subtraction from wrapping round.
void EffectRecolor::stepColorCount(uint32_t c, bool up)
{
    Channel& ch = channelSettings(c);
    if (up)
        setUserMainColorCount(c, ch.shownCount + 1, false);
    else if (ch.shownCount > 0)
        setUserMainColorCount(c, ch.shownCount - 1, false);
}

} // namespace qorv
