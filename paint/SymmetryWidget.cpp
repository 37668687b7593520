/*
 * Binds the panel's controls to `mSymmetry` through pairs of a getter and a setter. A setter that
 * changes a plain value ends in settingsChanged; one that can alter which controls show or what
 * they offer ends in structureChanged, which also lays the panel out again. Both run
 * updateEnableyThings before the owner's callback, because that step can still clear the flip
 * flag. Controls in a tool's bar and the viewport tool may outlast the widget, so they reach it
 * through a shared cell holding its pointer, which is set to null when the connection ends.
 */
#include "paint/SymmetryWidget.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/History.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr float kSymmetryPlainHeight = 54.0f;
constexpr float kSymmetryCustomHeight = 131.0f;
constexpr float kSymmetryFlipRowHeight = 27.0f;

// Gives the first part of tooltip names such as "decal_symmetry_enable"; an unknown variant counts
// as a brush.
const char* symmetryPrefix(int32_t variant)
{
    switch (variant) {
    case SymmetryWidget::Gradient:
        return "gradient";
    case SymmetryWidget::Vector:
        return "vector";
    case SymmetryWidget::Decal:
        return "decal";
    default:
        return "brush";
    }
}

const char* symmetryAxisName(int32_t axis)
{
    // Indexed by the axis value, so the order has to follow AxisX to AxisCustom. A value outside 0
    // to 3 reads as "X".
    static const char* const kNames[] = {"X", "Y", "Z", "Custom"};
    return axis >= 0 && axis <= 3 ? kNames[axis] : "X";
}

}  // namespace

// A position in this list is not an axis value: in a flat mirror position 2 is AxisCustom, in a
// flat radial position 1 is. Code that uses the "Axis" list has to convert through this function.
std::vector<int32_t> SymmetryWidget::axisChoices(int32_t type, bool planar)
{
    using S = BrushSymmetrySettings;
    if (!planar)
        return {S::AxisX, S::AxisY, S::AxisZ, S::AxisCustom};
    if (type == S::Radial)
        return {S::AxisZ, S::AxisCustom};
    return {S::AxisX, S::AxisY, S::AxisCustom};
}

SymmetryWidget::SymmetryWidget(int32_t variant, const BrushSymmetrySettings& settings, bool planar)
    : mSymmetry(settings), mTooltipPrefix(symmetryPrefix(variant)), mPlanar(planar), mVariant(variant)
{
    setMinimumWidth(kMinWidth);
    // Edits in the widget are undone as one kind of step, whoever hosts it.
    setUndoTag("Modify Symmetry Settings");
    mEnableBox = emplaceElement<CheckBox>("Symmetry");
    mEnableBox->setUndoTag("Toggle Symmetry");
    mEnableBox->setTooltip((mTooltipPrefix + "_symmetry_enable").c_str(), false);
    // Switching symmetry on or off changes the enabled state of the whole panel, so it takes the
    // structure path.
    mEnableBox->trackLambda<bool>([this]() { return mSymmetry.enabled; },
                                  [this](bool on) {
                                      mSymmetry.enabled = on;
                                      structureChanged();
                                  });
    addStretchSpace();
    mAxisList = emplaceElement<ListBox>("Axis");
    mAxisList->setTooltip("brush_symmetry_axis", false);
    mAxisList->trackLambda<int>(
        [this]() {
            const std::vector<int32_t> choices = axisChoices(mSymmetry.type, mPlanar);
            // An axis that is not on offer shows as position 0 but stays stored: a flat mirror
            // whose preset is AxisZ displays X until the user picks something.
            const auto at = std::find(choices.begin(), choices.end(), currentAxis());
            return at == choices.end() ? 0 : int(at - choices.begin());
        },
        [this](int position) {
            // Refilling the list selects its items: not a choice of the user.
            if (mPopulating)
                return;
            const std::vector<int32_t> choices = axisChoices(mSymmetry.type, mPlanar);
            const int at = std::clamp(position, 0, int(choices.size()) - 1);
            // Only the active slot's preset is written; the other slot keeps its own axis.
            mSymmetry.axisPreset[mSymmetry.activeSlot()] = choices[size_t(at)];
            structureChanged();
        });
    addReturn();
    mModeList = emplaceElement<ListBox>("Mode");
    mModeList->setTooltip((mTooltipPrefix + "_symmetry_mode").c_str(), false);
    mModeList->setFixedWidth(120.0f);
    mModeList->addItem("Mirror");
    mModeList->addItem("Radial");
    // The positions 0 and 1 depend on "Mirror" being added before "Radial".
    mModeList->trackLambda<int>([this]() { return int(mSymmetry.type == BrushSymmetrySettings::Radial); },
                                [this](int v) {
                                    mSymmetry.type = v == 1 ? BrushSymmetrySettings::Radial
                                                            : BrushSymmetrySettings::Mirror;
                                    structureChanged();
                                });
    addStretchSpace();
    mCountSpinner = emplaceElement<Spinner>("Count");
    mCountSpinner->setIncrement(1.0f);
    mCountBox = emplaceElement<TextBox>();
    // Both controls edit the same count. The casts give the braced list one element type, which
    // the loop needs, as Spinner* and TextBox* differ.
    for (ValueTracker* control : {(ValueTracker*)mCountSpinner, (ValueTracker*)mCountBox}) {
        control->setTooltip("brush_symmetry_count", false);
        control->trackLambda<int>([this]() { return int(mSymmetry.radialCount); },
                                  [this](int v) {
                                      // Typing 0 stores 1. The count affects no layout, so
                                      // settingsChanged is enough.
                                      mSymmetry.radialCount = std::clamp(v, 1, BrushSymmetrySettings::kMaxRadialCount);
                                      settingsChanged();
                                  });
    }
    addReturn();
    // For the other variants `mFlipBox` stays null, which updateEnableyThings and getDesiredSize
    // test for.
    if (mVariant == Decal) {
        mFlipBox = emplaceElement<CheckBox>("Flip U");
        mFlipBox->trackLambda<bool>([this]() { return mSymmetry.flip; },
                                    [this](bool on) {
                                        mSymmetry.flip = on;
                                        settingsChanged();
                                    });
        addReturn();
    }
    mCustomPanel = emplaceElement<AutoWindow>();
    mCustomPanel->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    mCustomPanel->setStretchable(true, false);
    addFrameRow(*mCustomPanel, "Position", "brush_symmetry_pivot", false);
    // The rotation row has a panel of its own inside the custom panel, so that updateEnableyThings
    // can disable it and leave the position row usable.
    mRotationPanel = mCustomPanel->emplaceElement<AutoWindow>();
    mRotationPanel->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    mRotationPanel->setStretchable(true, false);
    addFrameRow(*mRotationPanel, "Rotation", "brush_symmetry_rotation", true);
    mCustomPanel->addReturn();
    // The viewport places a planar widget's frame another way: it gets no tool buttons.
    if (!mPlanar) {
        mAlignButton = mCustomPanel->emplaceElement<Button>("Align");
        mAlignButton->setTooltip("brush_symmetry_align", false);
        mAlignButton->callback = [this](Control*) { startSymmetryTool(2); };
        mFineTuneButton = mCustomPanel->emplaceElement<Button>("Fine-Tune");
        mFineTuneButton->setTooltip("brush_symmetry_fine_tune", false);
        mFineTuneButton->callback = [this](Control*) { startSymmetryTool(0); };
        mAlignmentList = mCustomPanel->emplaceElement<ListBox>("Alignment");
        mAlignmentList->setTooltip("brush_symmetry_align_type", false);
        mAlignmentList->addItem("Object");
        mAlignmentList->addItem("Geometry");
        // This list edits the tool's own setting, not `mSymmetry`, so the owner is not told. The
        // hook is asked anew on each call; without a hook or a setting the list reads 0 and a
        // choice is dropped.
        mAlignmentList->trackLambda<int>(
            []() {
                const uint8_t* alignment = AlignmentSettingHook ? AlignmentSettingHook() : nullptr;
                return alignment ? int(*alignment) : 0;
            },
            [](int v) {
                if (uint8_t* alignment = AlignmentSettingHook ? AlignmentSettingHook() : nullptr)
                    *alignment = uint8_t(std::clamp(v, 0, 1));
            });
        mAlignmentList->setHidden(true);
        mDoneButton = mCustomPanel->emplaceElement<Button>("Done");
        mDoneButton->callback = [this](Control*) { endSymmetryTool(); };
        mDoneButton->setHidden(true);
    }
    auto* reset = mCustomPanel->emplaceElement<Button>("Reset");
    reset->setTooltip("brush_symmetry_reset", false);
    reset->callback = [this](Control*) { resetFrame(); };
    mCustomPanel->arrangeElements();
    addReturn();
    populateAxisBox();
    // Forced, so that bounds and enabled states are set once even if the flags already happen to
    // agree.
    updateLayout(true);
}

SymmetryWidget::~SymmetryWidget()
{
    // The bar lives in another panel: its controls must not call back into this widget.
    placeMinibarUI(nullptr);
    // Nor may a symmetry tool still running.
    if (mToolLink)
        *mToolLink = nullptr;
}

// While this is null the buttons do nothing: startSymmetryTool returns false before touching any
// state.
bool (*SymmetryWidget::StartSymmetryToolHook)(int32_t, Function<BrushSymmetrySettings*()>, Function<void()>,
                                              Function<void()>, Function<void()>) = nullptr;
void (*SymmetryWidget::EndSymmetryToolHook)() = nullptr;
uint8_t* (*SymmetryWidget::AlignmentSettingHook)() = nullptr;

bool SymmetryWidget::startSymmetryTool(int32_t mode)
{
    if (mToolRunning || !StartSymmetryToolHook)
        return false;
    // A refused start leaves its link behind. Cutting it here keeps the callbacks handed out then
    // from reaching the widget during the new run.
    if (mToolLink)
        *mToolLink = nullptr;
    // The callbacks share ownership of this cell, not of the widget. Once the pointer in it is
    // null they find that out by reading the cell, which lives as long as any of them does.
    mToolLink = std::make_shared<SymmetryWidget*>(this);
    const std::shared_ptr<SymmetryWidget*> link = mToolLink;
    // The first callback hands out the address of `mSymmetry` itself, so the tool edits the
    // widget's copy in place and then reports through the second one. It returns null once the
    // link is cut.
    const bool started = StartSymmetryToolHook(
        mode,
        [link]() -> BrushSymmetrySettings* { return *link ? &(*link)->mSymmetry : nullptr; },
        [link]() {
            if (*link)
                (*link)->settingsChanged();
        },
        [link]() {
            if (*link)
                (*link)->symmetryToolEnded();
        },
        [link]() {
            // A successful align click: the list has done its part.
            if (*link && (*link)->mAlignmentList)
                (*link)->mAlignmentList->setHidden(true);
        });
    if (!started)
        return false;
    // Set only after the hook has agreed, so a refusal leaves the buttons as they were.
    mToolRunning = true;
    showToolButtons(true, mode == 2);
    return true;
}

void SymmetryWidget::endSymmetryTool()
{
    if (!mToolRunning)
        return;
    // Restoring the active tool ends the symmetry tool, which calls symmetryToolEnded.
    if (EndSymmetryToolHook)
        EndSymmetryToolHook();
    // Still running means that the hook is null or did not report the end, so the cleanup is done
    // here. If it did report, the flag is already false and the cleanup does not run twice.
    if (mToolRunning)
        symmetryToolEnded();
}

// Clears the flag first, so that endSymmetryTool sees the end as handled. The link is cut before
// it is dropped: the tool's callbacks still hold the cell and must read null from now on.
void SymmetryWidget::symmetryToolEnded()
{
    mToolRunning = false;
    if (mToolLink)
        *mToolLink = nullptr;
    mToolLink.reset();
    updateEnableyThings();
    mChangeCallback(this);
    showToolButtons(false);
}

void SymmetryWidget::showToolButtons(bool running, bool aligning)
{
    // A flat widget has none of these buttons; they are created together, so testing one is
    // enough.
    if (!mAlignButton)
        return;
    mAlignButton->setHidden(running);
    mFineTuneButton->setHidden(running);
    mDoneButton->setHidden(!running);
    // The list needs all three: a running tool, align mode and a registered setting. During
    // "Fine-Tune" only "Done" shows.
    mAlignmentList->setHidden(!(running && aligning && AlignmentSettingHook));
    mCustomPanel->arrangeElements();
}

void SymmetryWidget::placeMinibarUI(AutoWindow* bar)
{
    // The bar lives in another panel and may outlive the widget: its controls reach the
    // widget through a link that is cut here.
    if (mBarLink)
        *mBarLink = nullptr;
    mBarLink.reset();
    // The references are emptied too, so updateEnableyThings stops touching the controls of the
    // former bar.
    mBarMode = mBarAxis = SmartReference<ListBox>();
    mBarCountBox = SmartReference<TextBox>();
    mBarCountSpinner = SmartReference<Spinner>();
    if (!bar)
        return;
    mBarLink = std::make_shared<SymmetryWidget*>(this);
    const std::shared_ptr<SymmetryWidget*> link = mBarLink;
    bar->emplaceElement<Text>("Symmetry");
    mBarMode = SmartReference<ListBox>(bar->emplaceElement<ListBox>());
    mBarMode->setFixedWidth(58.0f);
    mBarMode->setTooltip("brush_symmetry_mode", false);
    for (const char* item : {"Off", "Mirror", "Radial"})
        mBarMode->addItem(item);
    mBarMode->trackLambda<int>(
        [link]() {
            const SymmetryWidget* w = *link;
            // Symmetry that is off reads as position 0, whatever type is stored.
            if (!w || !w->mSymmetry.enabled)
                return 0;
            return w->mSymmetry.type == BrushSymmetrySettings::Radial ? 2 : 1;
        },
        [link](int v) {
            SymmetryWidget* w = *link;
            if (!w)
                return;
            History::setUndoHint("Change Symmetry Mode");
            // "Off" clears only the flag and keeps the stored type.
            w->mSymmetry.enabled = v > 0;
            if (v > 0)
                w->mSymmetry.type = v == 2 ? BrushSymmetrySettings::Radial : BrushSymmetrySettings::Mirror;
            // Has to come before the owner's callback: switching to radial or off clears the flip
            // flag, and the owner should copy the settings after that. The second call brings the
            // controls in line with whatever the callback changed.
            w->updateEnableyThings();
            w->mChangeCallback(w);
            w->updateEnableyThings();
            w->updateLayout(false);
        });
    mBarAxis = SmartReference<ListBox>(bar->emplaceElement<ListBox>());
    mBarAxis->setFixedWidth(64.0f);
    mBarAxis->setTooltip("brush_symmetry_axis", false);
    for (int32_t axis = BrushSymmetrySettings::AxisX; axis <= BrushSymmetrySettings::AxisCustom; ++axis)
        mBarAxis->addItem(symmetryAxisName(axis));
    // All four axes are listed here in the order of their values, so a position is the axis itself
    // and axisChoices is not needed.
    mBarAxis->trackLambda<int>([link]() { return *link ? int((*link)->currentAxis()) : 0; },
                               [link](int v) {
                                   SymmetryWidget* w = *link;
                                   const int32_t axis = std::clamp(v, 0, 3);
                                   // Choosing the axis already set ends here, with no callback and
                                   // no undo hint.
                                   if (!w || axis == w->currentAxis())
                                       return;
                                   w->mSymmetry.axisPreset[w->mSymmetry.activeSlot()] = axis;
                                   w->updateEnableyThings();
                                   w->mChangeCallback(w);
                                   // Not forced: going from X to Y leaves the panel alone, going
                                   // from X to Custom brings up the frame rows.
                                   w->updateLayout(false);
                                   History::setUndoHint("Change Symmetry Axis");
                               });
    mBarCountBox = SmartReference<TextBox>(bar->emplaceElement<TextBox>());
    mBarCountSpinner = SmartReference<Spinner>(bar->emplaceElement<Spinner>(""));
    mBarCountSpinner->setIncrement(1.0f);
    for (ValueTracker* control : {(ValueTracker*)mBarCountBox.get(), (ValueTracker*)mBarCountSpinner.get()}) {
        control->setTooltip("brush_symmetry_count", false);
        // With the link cut the getter falls back to 1, the lowest count allowed.
        control->trackLambda<int>([link]() { return *link ? int((*link)->mSymmetry.radialCount) : 1; },
                                  [link](int v) {
                                      SymmetryWidget* w = *link;
                                      if (!w)
                                          return;
                                      History::setUndoHint("Change Symmetry Count");
                                      w->mSymmetry.radialCount =
                                          std::clamp(v, 1, BrushSymmetrySettings::kMaxRadialCount);
                                      w->settingsChanged();
                                  });
    }
    bar->addSpace(4.0f);
    // The new controls take their enabled state from the current settings at once, not at the next
    // change.
    updateEnableyThings();
}

void SymmetryWidget::addFrameRow(AutoWindow& panel, const char* caption, const char* tooltip, bool rotation)
{
    auto* label = panel.emplaceElement<Text>(caption);
    label->setTooltip(tooltip, false);
    static const char* const kAxes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        // A flat frame moves in x and y and turns about z only.
        if (mPlanar && ((rotation && axis != 2) || (!rotation && axis == 2)))
            continue;
        panel.emplaceElement<Text>(kAxes[axis]);
        auto* box = panel.emplaceElement<TextBox>();
        auto* spinner = panel.emplaceElement<Spinner>("");
        for (ValueTracker* control : {(ValueTracker*)box, (ValueTracker*)spinner}) {
            control->setTooltip(tooltip, false);
            // Axis and kind are captured by value, but the slot is looked up on each call. After a
            // switch between mirror and radial the same boxes therefore show and edit the other
            // slot's frame.
            control->trackLambda<float>(
                [this, axis, rotation]() {
                    const SceneTransform::Components& c = mSymmetry.attachment[mSymmetry.activeSlot()].components;
                    return rotation ? c.rotation[axis] : c.translation[axis];
                },
                [this, axis, rotation](float v) {
                    SceneTransform::Components& c = mSymmetry.attachment[mSymmetry.activeSlot()].components;
                    (rotation ? c.rotation : c.translation)[axis] = v;
                    settingsChanged();
                });
        }
    }
    panel.addReturn();
    panel.arrangeElements();
}

// Items go in following the order of axisChoices, as the list's callbacks convert positions
// through it. The flag has to be up before clearItems, or a selection made during the refill would
// overwrite the stored axis.
void SymmetryWidget::populateAxisBox()
{
    mPopulating = true;
    mAxisList->clearItems();
    for (int32_t axis : axisChoices(mSymmetry.type, mPlanar))
        mAxisList->addItem(symmetryAxisName(axis), uint64_t(axis));
    mPopulating = false;
}

void SymmetryWidget::refresh()
{
    BrushSymmetrySettings* source = mSymmetrySource ? mSymmetrySource() : nullptr;
    // Without a source the widget keeps the settings it has.
    if (!source)
        return;
    // Copied into place, so the address a running tool got from the settings callback stays valid.
    // The owner is not called back, since these values come from it.
    mSymmetry = *source;
    populateAxisBox();
    updateLayout(false);
}

void SymmetryWidget::settingsChanged()
{
    updateEnableyThings();
    mChangeCallback(this);
}

void SymmetryWidget::structureChanged()
{
    // A radial frame turns about its X axis. In a flat widget a rotation of 90 about y lays that
    // axis along z, out of the plane, and z is zeroed. This is done in mirror mode as well, so
    // slot 1 is ready when the mode changes.
    if (mPlanar) {
        SceneTransform::Components& radial = mSymmetry.attachment[1].components;
        radial.rotation.y = 90.0f;
        radial.rotation.z = 0.0f;
    }
    updateEnableyThings();
    mChangeCallback(this);
    updateLayout(true);
    updateEnableyThings();
    // Only a flat widget's choices depend on the mode, so only there does the list need refilling.
    if (mPlanar)
        populateAxisBox();
}

bool SymmetryWidget::customPanelShown() const { return mCustomPanel && !mCustomPanel->getHidden(); }

// Sets which controls can be used from the current settings, and has one effect on the settings
// themselves: `flip` is cleared unless symmetry is on and in mirror mode. Callers that report a
// change therefore run it before the callback.
void SymmetryWidget::updateEnableyThings()
{
    const bool radial = mSymmetry.type == BrushSymmetrySettings::Radial;
    const bool counted = mSymmetry.enabled && radial;
    mCountBox->setEnabled(counted);
    mCountSpinner->setEnabled(counted);
    // A flat radial frame has its rotation fixed by structureChanged, so there is nothing to edit.
    const bool turns = !(mPlanar && radial);
    mRotationPanel->setEnabled(turns);
    mRotationPanel->enableElements(turns);
    mEnableBox->setEnabled(true);
    // With no bar placed both pointers are null and are skipped.
    for (ValueTracker* control : {(ValueTracker*)mBarCountBox.get(), (ValueTracker*)mBarCountSpinner.get()})
        if (control)
            control->setEnabled(counted);
    if (mBarAxis)
        mBarAxis->setEnabled(mSymmetry.enabled);
    if (mFlipBox) {
        const bool flips = mSymmetry.enabled && !radial;
        mFlipBox->setEnabled(flips);
        if (!flips)
            mSymmetry.flip = false;
    }
}

void SymmetryWidget::updateLayout(bool force)
{
    const bool custom = currentAxis() == BrushSymmetrySettings::AxisCustom;
    // Without `force` the work is done only when the frame rows have to appear or vanish, or when
    // the enabled state differs from the settings.
    if (customPanelShown() != custom || getEnabled() != mSymmetry.enabled || force) {
        setEnabled(mSymmetry.enabled);
        // The broad switch comes first and updateEnableyThings after it, since the reverse order
        // would undo the finer rules, such as a count that is disabled in mirror mode.
        enableElements(mSymmetry.enabled);
        mCustomPanel->enableElements(mSymmetry.enabled);
        updateEnableyThings();
        mCustomPanel->setHidden(!custom);
        float w, h;
        bool sx, sy;
        getDesiredSize(w, h, sx, sy);
        // Keeps the top left corner and widens to the minimum: a width of 200 becomes 273, 400
        // stays.
        getBounds() = GUIRect::fromXYWH(getBounds().getX0(), getBounds().getY0(), std::max(w, kMinWidth), h);
        arrangeElements();
        if (force)
            mLayoutCallback(this);
    }
    // Runs even when the layout is skipped: a disabled check box would leave no way to turn
    // symmetry back on in this panel.
    mEnableBox->setEnabled(true);
}

void SymmetryWidget::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = getBounds().getWidth();
    // The tall size needs symmetry on as well as a custom axis. With the flip row it comes to 131
    // + 27 = 158, and a custom axis with symmetry off asks for 54.
    const bool custom = mSymmetry.enabled && currentAxis() == BrushSymmetrySettings::AxisCustom;
    height = custom ? kSymmetryCustomHeight : kSymmetryPlainHeight;
    if (mFlipBox)
        height += kSymmetryFlipRowHeight;
    stretchX = true;
    stretchY = false;
}

void SymmetryWidget::resetFrame()
{
    mSymmetry.resetTransform();
    settingsChanged();
}

void SymmetryWidget::cycleMode()
{
    if (!mSymmetry.enabled) {
        mSymmetry.enabled = true;
        // Coming from off, the cycle restarts at mirror even if radial was the last type used.
        mSymmetry.type = BrushSymmetrySettings::Mirror;
    } else if (mSymmetry.type == BrushSymmetrySettings::Mirror) {
        mSymmetry.type = BrushSymmetrySettings::Radial;
    } else {
        mSymmetry.enabled = false;
    }
    updateEnableyThings();
    mChangeCallback(this);
    setEnabled(mSymmetry.enabled);
    updateLayout(true);
}

void SymmetryWidget::cycleAxis()
{
    int32_t& axis = mSymmetry.axisPreset[mSymmetry.activeSlot()];
    // Read before the assignment below, because `axis` refers to the stored preset itself.
    const bool wasCustom = axis == BrushSymmetrySettings::AxisCustom;
    axis = wasCustom || axis == BrushSymmetrySettings::AxisZ ? BrushSymmetrySettings::AxisX : axis + 1;
    updateEnableyThings();
    mChangeCallback(this);
    // Custom is left but never entered here, so the frame rows can only vanish, and the other
    // steps need no new layout.
    if (wasCustom)
        updateLayout(true);
}

void SymmetryWidget::globalInputKey(const Input& input)
{
    AutoWindow::globalInputKey(input);
    // An unset callback counts as inactive. The base class has handled the key by then either way.
    if (!mHotkeysActive || !mHotkeysActive())
        return;
    static constexpr KeyBind kToggle("painting_symmetry_toggle"), kSwitchAxis("painting_symmetry_switch_axis");
    if (input.hasNewShortcut(kToggle, false, false, true)) {
        History::setUndoHint("Change Symmetry Mode");
        // The mode key is tested first; the axis key counts only while symmetry is on.
        cycleMode();
    } else if (mSymmetry.enabled && input.hasNewShortcut(kSwitchAxis, false, false, true)) {
        cycleAxis();
    }
}

}  // namespace qorv
