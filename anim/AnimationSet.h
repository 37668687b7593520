#pragma once

// What an external model plays of its imported animation: its takes, the user's custom
// clips (named frame ranges of the first take), the selected entry, the speed and the
// loop setting, and the take time a scene time maps to.
//
// List indices: with n takes and c clips, 0..n-1 are the takes, n is "Base Pose(None)"
// (no animation: time 0) and n+1+k is clip k. A clip plays a frame range of take 0: its
// times are its frames over take 0's frames per second.
//
// Stored as an "AnimSet" block, one "CustAnim" block per clip and, with takes, the
// imported set's blocks. The model's animation panel (AnimationSetPanel.cpp): the entry
// list with speed and loop, and the table of clips. Main thread only.

#include "anim/ImportedAnimationSet.h"
#include "core/Function.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedPropertySet;
class AutoWindow;
class Button;
class Control;
class ListBox;
class Serializer;
class Text;

struct CustomAnimationEntry {
    std::string name;
    uint32_t firstFrame = 0;  // frames of take 0
    uint32_t lastFrame = 0;
    float length = 0;  // seconds at the current speed; see refreshAnimationLengths
    // The clip table's length text and delete button while the table exists.
    Text* lengthLabel = nullptr;
    Button* deleteButton = nullptr;
};

class AnimationSet {
public:
    // One clip "Custom #1", frames 0 to 5; speed 1, loop on, entry 0 selected.
    AnimationSet();

    // "AnimSet" ("anmndx", "anmspeed", "wraploop", "anmscale", "cstanims", "bkdanims"),
    // each clip's "CustAnim" ("name", "startF", "endF"), then the imported set's blocks
    // when it holds takes.
    void write(Serializer& serializer) const;
    // Nothing without an "AnimSet" block next (false). Stored clips replace the list; a
    // speed that is not finite reads as 1. Takes are read when "bkdanims" says so; a
    // damaged imported set keeps what was read before the damage (logged, false). `kept`:
    // contents an undo step parked, taken when the stored set packs to the same bytes
    // (ImportedAnimationSet::read).
    bool read(Serializer& serializer, ImportedAnimationsStasisPayload* kept = nullptr);

    // The number of takes is above 0.
    bool hasAnimationData() const { return importedAnimation.getNumAnimations() > 0; }
    // index -1 is the selected entry. A take: true; the base pose: false; a clip: true
    // while there are clips and a take 0. Always false without takes.
    bool hasAnimation(int index) const;
    // The take an entry plays: -1 without takes; the index itself for a take or the base
    // pose (n, which names no take); 0 for a clip (-1 without clips).
    int getImportedAnimationIndex(int index) const;
    // The frames an entry covers: 0..frames-1 of a take (by its first record), the
    // clip's own range; both 0 otherwise.
    void getSelectedAnimationFrames(int index, uint32_t& first, uint32_t& last) const;
    // With lookupPartsByName, the first record of take 0 whose name is `name` (false and
    // `part` unchanged when none); otherwise true and `part` unchanged.
    bool findPartIndex(const char* name, uint32_t& part) const;

    // The take and take time at a scene time (seconds) for an entry (-1: the selected
    // one). `controls` are the external-model object's animated properties: keys on
    // "AnimationProgress" place the time within the entry by the value's fraction; keys on
    // "CurrentAnimation" restart the entry's clock at the last key before the time. fps is
    // the scene timeline's. False when the entry names no take.
    bool queryAnimationState(const AnimatedPropertySet* controls, float fps, float time, int& takeIndex,
                             float& takeTime, int index) const;
    // The take time at a fraction (0..1) of an entry; 0 for the base pose, bad entries
    // and clips that reach past take 0 (logged).
    float getAnimationTimeAtPercent(int index, float fraction) const;
    // The take time of an entry played for `time` seconds at |speed|, wrapped around its
    // length, backwards when the speed is negative.
    float getLoopedAnimationTime(int index, float time) const;
    // The length of an entry in seconds.
    float getAnimationLength(int index) const;
    // Each clip's length: its frames over (fps x |speed|); 0 when it is empty or the
    // speed or fps is 0.
    void refreshAnimationLengths(float fps);

    // Takes read from another file of the same model join the set: each take's records are
    // put in the order of take 0's, matched by part name and node kind (first unused
    // match), take the node index and deformer of take 0's record and their parents' index
    // among take 0's records (0 when the parent matches none); take 0's records without a
    // match get a "None" placeholder; unmatched file records are dropped. A file of one take
    // names it after the file (`path` without folder and extension). The last new take is
    // selected and the world caches rebuilt; the panel's list is the caller's to refresh.
    // Nothing without take 0 or without takes in `file`. Returns how many takes joined;
    // the file set keeps the rest.
    uint32_t appendMatchedTakes(ImportedAnimationSet& file, const std::string& path);

    // The range of the owner's "CurrentAnimation" in `controls`: 0 to the last list index
    // (takes + clips). Nothing without takes or without that property.
    void setUILimits(AnimatedPropertySet* controls) const;

    // The list's entries: the take names, "Base Pose(None)", then the clip names.
    std::vector<std::string> listNames() const;
    // Appends "Custom #<count>" covering frames 0 to 0.
    void addCustomAnimation();
    // Erases clip k (later ones move up); false for a bad k.
    bool deleteCustomAnimation(uint32_t k);

    // ---- The model's animation panel (AnimationSetPanel.cpp) ----
    // What the owner does for the panel: pose every part again at the timeline's time
    // (keepKeys: each part below the owner first takes its existing keys from the scene,
    // as a new selection asks; else the owner is posed too), the timeline's frames per
    // second, and importing takes from another file.
    struct PanelHooks {
        Function<void(bool keepKeys)> repose;
        Function<float()> fps;
        Function<void()> importTakes;
        // The owner's animated properties, for setUILimits.
        AnimatedPropertySet* controls = nullptr;
        // The object that holds the set: every control of the panel holds it, so a
        // handler never runs on a set that was freed with its object. Not held here.
        SmartReferenceObject* owner = nullptr;
    };
    // Without takes nothing. Else "Current Animation:" and the entry list, the "Playback
    // Speed" spinner and a text box on the speed, the "Loop" check box.
    void placeGUIHeader(AutoWindow* window, const PanelHooks& hooks);
    // Without takes nothing. Else the clip table in `panel`: a header row, one row per clip
    // (name, first and last frame, length, delete), "Add New Set" and "Import From Model".
    void placeGUIPanel(AutoWindow* panel);
    // The list's names and the table again (after clips or takes changed).
    void refreshAnimationList();
    void refreshAnimationListNames();
    // refreshAnimationLengths at the timeline's rate, and each length text.
    void refreshAnimationLengthTexts();
    // The handlers; the user pointer is the set.
    static void onSelectAnimation(Control* control, void* set);
    static void onChangeSpeed(Control* control, void* set);
    static void onChangeLoop(Control* control, void* set);
    static void onAddCustomAnimation(Control* control, void* set);
    static void onDeleteCustomAnimation(Control* control, void* set);
    static void onEditAnimationFrames(Control* control, void* set);
    static void onEditAnimationName(Control* control, void* set);
    static void onImportAnimationData(Control* control, void* set);
    // The entry list and the clip table while the panel exists (not owned; placing the
    // panel again replaces them).
    ListBox* animationList = nullptr;
    AutoWindow* panel = nullptr;
    PanelHooks panelHooks;

    bool lookupPartsByName = false;
    uint32_t selectedAnimation = 0;
    // The selected entry's length in seconds, refreshed when the list selects one.
    float selectedLength = 0.0f;
    float speed = 1.0f;
    bool loop = true;
    std::vector<CustomAnimationEntry> customClips;
    ImportedAnimationSet importedAnimation;

private:
    uint32_t takeCount() const { return importedAnimation.getNumAnimations(); }
    int resolve(int index) const { return index < 0 ? int(selectedAnimation) : index; }
    // Clip k's start, end and length in seconds of take 0; false without take 0, a bad k
    // or take 0 without a frame rate.
    bool clipSpan(int k, double& a, double& b) const;
};

}  // namespace qorv
