/*
 * Turns scene time into a rotation about the y axis. setTime asks spinTransformAt for a matrix and
 * stores it as the local transform; since the angle comes from the absolute time and not from the
 * previous angle, jumping back and forth on the timeline gives the same pose for the same time.
 * spinEnabled and spinRate are the shared state: the animated properties, the panel controls,
 * syncLoopSpeed and the saved block all work on these two fields.
 */
#include "scene/TurntableSceneObject.h"

#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <cmath>

namespace qorv {

bool TurntableSceneObject::sTurnTableControlsOpen = true;

TurntableSceneObject::TurntableSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    AnimatedPropertySet& set = animator->properties;
    set.registerAnimatedProperty("Enable Spin", spinEnabled, -1, nullptr);
    set.registerAnimatedProperty("Spin Rate", spinRate, -1, nullptr);
}

void TurntableSceneObject::setTime(float seconds) { setLocalTransform(spinTransformAt(seconds)); }

matrix TurntableSceneObject::spinTransformAt(float seconds) const
{
    // Worked in double and in radians: 2.5 s at 36 degrees per second is 90 degrees, about 1.571.
    // The angle is not wrapped, because sine and cosine repeat after each full turn.
    const double angle = spinEnabled ? double(seconds) * double(spinRate) * M_PI / 180.0 : 0.0;
    const float c = (float)std::cos(angle);
    const float s = (float)std::sin(angle);
    // Starting from the current matrix keeps the translation in elements 12 to 14. The three rows
    // written below have unit length, which is why an earlier scale ends up as 1. At 90 degrees (c
    // = 0, s = 1) the first row is (0, 0, -1) and the third (1, 0, 0).
    matrix m = getLocalTransform();
    m[0] = c, m[1] = 0.0f, m[2] = -s;
    m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
    m[8] = s, m[9] = 0.0f, m[10] = c;
    return m;
}

bool TurntableSceneObject::syncLoopSpeed(const std::vector<TurntableSceneObject*>& turntables)
{
    bool changed = false;
    for (TurntableSceneObject* turntable : turntables) {
        if (!turntable || !turntable->scene || !turntable->scene->timeline)
            continue;
        // Read per turntable, from its own scene. The negated comparison below also turns away
        // NaN, which `length <= 0` would let through.
        const float length = turntable->scene->timeline->length;
        // A rate from an empty timeline would be infinite and spin the children into NaN.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            Log::warning("TurntableSceneObject::syncLoopSpeed - timeline length %g, rate kept", (double)length);
            continue;
        }
        // A 4 s timeline gives 90 degrees per second, a 10 s one 36. The result is true once at
        // least one rate was set, even to the value it already had.
        turntable->spinRate = 360.0f / length;
        changed = true;
    }
    return changed;
}

void TurntableSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void TurntableSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    AutoWindow* drawer = placeGUIDrawer(window, "Turntable", &sTurnTableControlsOpen, false, nullptr);
    if (!drawer)
        return;
    // Two lists of the same objects: plain pointers for the controls' trackMulti, counted
    // references for the button's callback. The exact type check lets a mixed selection through
    // and makes the casts valid.
    std::vector<SceneObject*> turntables;
    std::vector<SmartReference<TurntableSceneObject>> typed;
    for (SceneObject* object : selection)
        if (object && object->getType() == kType) {
            turntables.push_back(object);
            typed.emplace_back(static_cast<TurntableSceneObject*>(object));
        }

    auto* enable = drawer->emplaceElement<CheckBox>("Enable");
    enable->trackMulti<TurntableSceneObject, bool>(
        turntables, [](TurntableSceneObject* o) { return o->spinEnabled; },
        [](TurntableSceneObject* o, bool v) { o->spinEnabled = v; });
    enable->setTooltip("scene_turntable_enable", false);
    drawer->addStretchSpace();
    auto* rate = drawer->emplaceElement<Spinner>("Spin Rate");
    rate->setIncrement(1.0f);
    auto* rateText = drawer->emplaceElement<TextBox>();
    // Spinner and text box track the same field, so either one edits the rate of all the selected
    // turntables.
    for (ValueTracker* control : {(ValueTracker*)rate, (ValueTracker*)rateText}) {
        control->trackMulti<TurntableSceneObject, float>(
            turntables, [](TurntableSceneObject* o) { return o->spinRate; },
            [](TurntableSceneObject* o, float v) { o->spinRate = v; });
        control->setTooltip("scene_turntable_rate", false);
    }
    drawer->addReturn();

    auto* sync = drawer->emplaceElement<Button>("Sync Loop Speed");
    sync->setTooltip("turntable_sync_loop_speed", false);
    // The selection as it was when the panel was built, held by count: the button can
    // outlive a deletion until the panel is rebuilt.
    sync->callback = [typed] {
        std::vector<TurntableSceneObject*> objects;
        for (const SmartReference<TurntableSceneObject>& t : typed)
            objects.push_back(t.get());
        syncLoopSpeed(objects);
    };
    drawer->addReturn();
}

void TurntableSceneObject::write(Serializer& serializer) const
{
    TransformSceneObject::write(serializer);
    WriteBlock block("TurnSO", serializer);
    block.write("enable", spinEnabled);
    block.write("rate", spinRate);
    block.commit();
}

void TurntableSceneObject::read(Serializer& serializer)
{
    TransformSceneObject::read(serializer);
    ReadBlock block("TurnSO", serializer);
    // A field absent from the block leaves the member as it was, so a new object keeps its
    // defaults. The names must match those in write, or saved values would be passed over.
    block.read("enable", &spinEnabled);
    block.read("rate", &spinRate);
}

}  // namespace qorv
