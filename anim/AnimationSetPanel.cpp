// The model's animation panel: which take or clip plays, how fast and whether it loops,
// and the table where the user names frame ranges of the first take as clips.

#include "anim/AnimationSet.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <cstdio>

namespace qorv {

namespace {

// Each handler gets its set as an untyped pointer, so a callback must be given an AnimationSet and
// no other type. Null passes through, and the handlers test for it.
AnimationSet* animationSetOfHandler(void* set) { return static_cast<AnimationSet*>(set); }

// A handler of the set that keeps the set's owner alive as long as the control lives.
ControlCallback animationSetCallback(AnimationSet* set, void (*handler)(Control*, void*))
{
    ControlCallback callback;
    // The lambda copies this counted reference, while the set itself is captured as a plain
    // pointer. The owner is read when the callback is made, so panelHooks must be filled in first.
    SmartReference<SmartReferenceObject> owner(set->panelHooks.owner);
    callback = [set, handler, owner](Control* control) { handler(control, set); };
    return callback;
}

std::string animationSetLengthText(float seconds)
{
    // snprintf stops at the buffer's end, so a huge length is cut short. A length of 0.5 reads
    // "0.50".
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(seconds));
    return text;
}

}  // namespace

void AnimationSet::placeGUIHeader(AutoWindow* window, const PanelHooks& hooks)
{
    // Must come before any control is made, because animationSetCallback takes the owner from
    // panelHooks.
    panelHooks = hooks;
    // Both pointers are cleared before the early return, so a set without takes keeps none from an
    // earlier panel. It also means the header goes first: placing it after the table would detach
    // the table from later refreshes.
    animationList = nullptr;
    panel = nullptr;
    if (!window || !hasAnimationData())
        return;
    window->emplaceElement<Text>("Current Animation:");
    animationList = window->emplaceElement<ListBox>();
    animationList->setStretchable(true, false);
    animationList->selectCallback = animationSetCallback(this, &AnimationSet::onSelectAnimation);
    animationList->setTooltip("select_current_animation", false);
    refreshAnimationListNames();
    window->addReturn();

    auto* spinner = window->emplaceElement<Spinner>("Playback Speed");
    // onChangeSpeed takes no value from the control. It relies on the tracked speed being up to
    // date when it runs, which lets the spinner and the text box share one handler.
    spinner->trackValue(speed);
    spinner->changeCallback = animationSetCallback(this, &AnimationSet::onChangeSpeed);
    spinner->setTooltip("object_playback_speed", false);
    auto* box = window->emplaceElement<TextBox>();
    box->trackValue(speed);
    box->changeCallback = animationSetCallback(this, &AnimationSet::onChangeSpeed);
    box->setTooltip("object_playback_speed", false);

    auto* wrap = window->emplaceElement<CheckBox>("Loop");
    wrap->trackValue(loop);
    wrap->callback = animationSetCallback(this, &AnimationSet::onChangeLoop);
    wrap->setTooltip("object_loop_animation", false);
    window->addReturn();
}

void AnimationSet::placeGUIPanel(AutoWindow* table)
{
    if (!table || !hasAnimationData())
        return;
    // The rows are built by the same refresh that later rebuilds them, so first placement and
    // updates cannot differ.
    panel = table;
    refreshAnimationList();
}

void AnimationSet::refreshAnimationListNames()
{
    if (!animationList)
        return;
    animationList->clearItems();
    for (const std::string& name : listNames())
        animationList->addItem(name.c_str());
    // List rows and selectedAnimation use the same numbering, so no conversion is needed. With
    // three takes and the clips Walk and Idle, 3 is the base pose and 4 is Walk.
    animationList->selectItem(int(selectedAnimation), false);
}

void AnimationSet::refreshAnimationList()
{
    if (panel && panel->getParent())
        panel->getParent()->checkResize();
    // Done before the panel check, so a header without a table still gets its names updated.
    refreshAnimationListNames();
    if (!panel)
        return;
    // The clips do not own these controls. The pointers are dropped before the table is emptied so
    // that none outlives its control.
    for (CustomAnimationEntry& clip : customClips)
        clip.lengthLabel = nullptr, clip.deleteButton = nullptr;
    panel->clearElements();
    panel->emplaceElement<Text>("Name");
    panel->addSpace(60);
    panel->emplaceElement<Text>("Start");
    panel->addSpace(9);
    panel->emplaceElement<Text>("End");
    panel->addSpace(14);
    panel->emplaceElement<Text>("Length");
    panel->addReturn();
    const SmartReference<GUITexture> deleteIcon = GUIDraw::createTexture("deletecustomanimation.tga", 0, 1);
    for (CustomAnimationEntry& clip : customClips) {
        auto* name = panel->emplaceElement<TextBox>();
        // The boxes of a row track fields inside the customClips element. Adding or erasing clips
        // can move those elements, so the table has to be rebuilt after either.
        name->trackValue(clip.name);
        name->setFixedWidth(100);
        name->setStretchable(true, false);
        name->changeCallback = animationSetCallback(this, &AnimationSet::onEditAnimationName);
        name->setTooltip("custom_animation_name", false);
        auto* first = panel->emplaceElement<TextBox>();
        first->trackValue(clip.firstFrame);
        first->setFixedWidth(40);
        first->changeCallback = animationSetCallback(this, &AnimationSet::onEditAnimationFrames);
        first->setTooltip("custom_animation_start_frame", false);
        auto* last = panel->emplaceElement<TextBox>();
        last->trackValue(clip.lastFrame);
        last->setFixedWidth(40);
        last->changeCallback = animationSetCallback(this, &AnimationSet::onEditAnimationFrames);
        last->setTooltip("custom_animation_end_frame", false);
        // Placeholder text, replaced by refreshAnimationLengthTexts once all rows exist.
        clip.lengthLabel = panel->emplaceElement<Text>("0.00");
        clip.lengthLabel->setFixedWidth(20);
        clip.lengthLabel->setTooltip("custom_animation_length", false);
        panel->addSpace(7);
        clip.deleteButton = panel->emplaceElement<Button>();
        clip.deleteButton->setIcon(deleteIcon.get());
        clip.deleteButton->callback = animationSetCallback(this, &AnimationSet::onDeleteCustomAnimation);
        clip.deleteButton->setTooltip("delete_custom_animation", false);
        panel->addSpace(3);
        panel->addReturn();
    }
    refreshAnimationLengthTexts();
    // The upper limit depends on the number of clips, so it is set again with each rebuild: three
    // takes and two clips give 0 to 5.
    setUILimits(panelHooks.controls);
    auto* add = panel->emplaceElement<Button>("Add New Set");
    add->setTooltip("add_new_custom_animation", false);
    add->callback = animationSetCallback(this, &AnimationSet::onAddCustomAnimation);
    auto* import = panel->emplaceElement<Button>("Import From Model");
    import->setTooltip("import_animation_data", false);
    import->callback = animationSetCallback(this, &AnimationSet::onImportAnimationData);
}

void AnimationSet::refreshAnimationLengthTexts()
{
    // Without an fps hook the rate is 0 and every length becomes 0. At 30 frames per second,
    // frames 15 to 45 give 1.00 at speed 1 and 0.50 at speed 2.
    refreshAnimationLengths(panelHooks.fps ? panelHooks.fps() : 0.0f);
    for (const CustomAnimationEntry& clip : customClips)
        if (clip.lengthLabel)
            clip.lengthLabel->setText(animationSetLengthText(clip.length).c_str());
}

void AnimationSet::onSelectAnimation(Control*, void* user)
{
    AnimationSet* set = animationSetOfHandler(user);
    if (!set || !set->animationList)
        return;
    const int chosen = set->animationList->getSelectedItem();
    // A negative index means no entry and must be ruled out before the unsigned cast. Choosing the
    // current entry again asks for no new pose.
    if (chosen >= 0 && uint32_t(chosen) != set->selectedAnimation) {
        // Stored before repose runs, so that the hook poses the new entry.
        set->selectedAnimation = uint32_t(chosen);
        if (set->panelHooks.repose)
            set->panelHooks.repose(true);
    }
    // Also runs when the same entry is chosen again, which picks up clip frames edited since.
    set->selectedLength = set->getAnimationLength(int(set->selectedAnimation));
}

void AnimationSet::onChangeSpeed(Control*, void* user)
{
    if (AnimationSet* set = animationSetOfHandler(user))
        set->refreshAnimationLengthTexts();
}

void AnimationSet::onEditAnimationFrames(Control*, void* user)
{
    // The edited box is not looked up. Every clip's length is recomputed instead, from the frames
    // already stored.
    if (AnimationSet* set = animationSetOfHandler(user))
        set->refreshAnimationLengthTexts();
}

void AnimationSet::onChangeLoop(Control*, void* user)
{
    AnimationSet* set = animationSetOfHandler(user);
    // At speed 1 a take's time does not depend on looping before its end.
    if (!set || set->speed == 1.0f)
        return;
    if (set->panelHooks.repose)
        set->panelHooks.repose(false);
}

void AnimationSet::onAddCustomAnimation(Control*, void* user)
{
    AnimationSet* set = animationSetOfHandler(user);
    if (!set)
        return;
    set->addCustomAnimation();
    // The rebuild gives the new clip its row and list entry, and ties the other rows to the clips'
    // current places in memory.
    set->refreshAnimationList();
}

void AnimationSet::onDeleteCustomAnimation(Control* control, void* user)
{
    AnimationSet* set = animationSetOfHandler(user);
    // A clip without a table row has a null deleteButton, so a null control would match it and
    // delete the wrong clip.
    if (!set || !control)
        return;
    for (uint32_t k = 0; k < set->customClips.size(); ++k)
        if (set->customClips[k].deleteButton == control) {
            // The pressed button goes with the table: keep it while its handler runs.
            SmartReference<Control> keep(control);
            // Later clips move up one place, so deleting Walk makes Idle clip 0. The refresh that
            // follows gives each clip its new button.
            set->deleteCustomAnimation(k);
            set->refreshAnimationList();
            // The list and its buttons have changed, so the loop must not go on.
            return;
        }
}

void AnimationSet::onEditAnimationName(Control*, void* user)
{
    if (AnimationSet* set = animationSetOfHandler(user))
        set->refreshAnimationListNames();
}

void AnimationSet::onImportAnimationData(Control*, void* user)
{
    AnimationSet* set = animationSetOfHandler(user);
    // Take 0 defines the model's parts that imported takes are matched to.
    if (!set || !set->importedAnimation.getAnimation(0) || !set->panelHooks.importTakes)
        return;
    // Nothing is refreshed here, so the code behind the hook has to call refreshAnimationList for
    // new takes to appear.
    set->panelHooks.importTakes();
}

}  // namespace qorv
