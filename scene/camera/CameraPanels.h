#pragma once

// The camera panel's shared pieces: the selection bindings every section uses, the
// sections built after "Limits", and the lens dials' tick lists. Internal to the
// camera panel sources and their tests.

#include "core/Function.h"
#include "gui/Dial.h"
#include "gui/ValueTracker.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qorv {

class AutoWindow;
class CameraSceneObject;
class SceneObject;
class Slider;
class TextBox;
class ValueTracker;

using CameraSelection = std::vector<SceneObject*>;
using CameraFloatGet = Function<float(CameraSceneObject*)>;
using CameraFloatSet = Function<void(CameraSceneObject*, float)>;

// Binds the control to one setting of every selected camera and gives it the tooltip
// key (null: none).
template <class T>
void bindCameraValue(ValueTracker* control, const CameraSelection& selection,
                     const Function<T(CameraSceneObject*)>& get, const Function<void(CameraSceneObject*, T)>& set,
                     const char* tooltip)
{
    control->trackMulti<CameraSceneObject, T>(selection, get, set);
    if (tooltip)
        control->setTooltip(tooltip, false);
}

// Binds the control to one float setting of every selected camera.
void bindCameraFloat(ValueTracker* control, const CameraSelection& selection, const CameraFloatGet& get,
                     const CameraFloatSet& set);
// A slider labelled `label` with the range and logarithmic exponent, then a text box,
// both bound to the setting and given the tooltip key (null: none). Quiet rows edit
// post-processing values: their changes do not restart the viewports' accumulation.
std::pair<Slider*, TextBox*> addCameraFloatRow(AutoWindow* drawer, const char* label, const char* tooltip, float low,
                                               float high, float exponent, const CameraSelection& selection,
                                               const CameraFloatGet& get, const CameraFloatSet& set,
                                               bool quiet = false);

// The "Lens" drawer and the drawers inside it.
void placeCameraLensGUI(AutoWindow* window, const CameraSelection& selection, CameraSceneObject* camera);
// The "Post Effect" drawer.
void placeCameraPostGUI(AutoWindow* window, const CameraSelection& selection, CameraSceneObject* camera);

// f/362 down to f/0.044 in thirds of a stop, the whole stops labelled.
std::vector<Dial::Tick> cameraFStopTicks();
// 1/8000 s up to 16 s in thirds of a stop.
std::vector<Dial::Tick> cameraShutterTicks();
// After a step of the samples spinner: the power of two in the step's direction, 1 to 65536.
uint32_t snapSampleCount(uint32_t count, bool up);

}  // namespace qorv
