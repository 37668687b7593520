// The panels of the transform, sub-mesh and document objects. Each control is bound
// to the same setting of every selected object: it shows the first object's value or
// the mixed state, and an edit lands in all of them.

#include "core/StringFormat.h"
#include "core/Units.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <cstdio>

namespace qorv {

namespace {

// The drawers get the addresses of these flags. At file scope they outlive any one panel, and all
// objects of a kind share the same open state.
bool sTransformOpen = false;
bool sSubMeshOpen = true;
bool sSubMeshStatsOpen = true;
bool sScaleOpenClose = true;

constexpr float kRowLabelWidth = 50.0f;

// One row of the transform panel.
struct TransformRow {
    const char* label;
    // A pointer to member, so one loop can build all four rows and pick the vector to edit per
    // object.
    vec3 SceneTransform::Components::*component;
    const char* tooltips[3];
    float dragFactor;
    // Selects what follows an edit: onEditPivot when true, notifyTransformHierarchy when false.
    bool pivot;
};

const TransformRow kTransformRows[] = {
    {"Position", &SceneTransform::Components::translation,
     {"objecttransform_position_x", "objecttransform_position_y", "objecttransform_position_z"}, 0.1f, false},
    {"Scale", &SceneTransform::Components::scale,
     {"objecttransform_scale_x", "objecttransform_scale_y", "objecttransform_scale_z"}, 0.01f, false},
    {"Rotation", &SceneTransform::Components::rotation,
     {"objecttransform_rotation_x", "objecttransform_rotation_y", "objecttransform_rotation_z"}, 0.1f, false},
    {"Pivot", &SceneTransform::Components::pivot,
     {"objectpivot_position_x", "objectpivot_position_y", "objectpivot_position_z"}, 0.1f, true},
};

// Returns a reference, so the getter and the setter of a control share it. An axis other than 0 or
// 1 yields z.
float& panelAxisOf(vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// ---- Transform ------------------------------------------------------------------

void TransformSceneObject::placeGUI(AutoWindow* window)
{
    // A single object is handled as a selection of one, so both cases run through the same code.
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

// Every entry of the selection must be a TransformSceneObject, since the cast below is unchecked.
// The base section is placed for this object before the early return, so it appears even with no
// drawer or an empty selection.
void TransformSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    SceneObject::placeGUI(window);
    AutoWindow* drawer = placeGUIDrawer(window, "Transform", &sTransformOpen, false, nullptr);
    if (!drawer || selection.empty())
        return;
    auto* first = static_cast<TransformSceneObject*>(selection.front());

    // Bound to the first object alone, unlike the rows below: the camera holds a single target id.
    auto* target = drawer->emplaceElement<CheckBox>("Camera Target");
    target->trackLambda<bool>(
        [first]() {
            const CameraSceneObject* camera = first->scene ? first->scene->camera : nullptr;
            // An id of 0 never counts as the target, so an object with id 0 stays unticked even
            // while lookAtTargetId is 0. A missing scene or camera also reads as unticked.
            return camera && camera->lookAtTargetId == first->id && first->id != 0;
        },
        [first](bool on) {
            // The handler takes no argument, so the new state is stored in the field before the
            // call.
            first->setCameraTarget = on;
            first->onToggleSetCameraTarget();
        });
    target->setTooltip("scene_transform_camtarget", false);
    drawer->addStretchSpace();
    drawer->addReturn(1);

    for (const TransformRow& row : kTransformRows) {
        auto* label = drawer->emplaceElement<Text>(row.label);
        label->setFixedWidth(kRowLabelWidth);
        drawer->addStretchSpace();
        for (int axis = 0; axis < 3; ++axis) {
            drawer->emplaceElement<Text>(axis == 0 ? "X" : axis == 1 ? "Y" : "Z");
            auto* field = drawer->emplaceElement<TextBox>();
            auto* spinner = drawer->emplaceElement<Spinner>(nullptr);
            spinner->setDrag(row.dragFactor, false);
            spinner->setDragExponent(2.0f);
            // Copied into locals so the lambdas capture plain values; they are called after this
            // loop and its row reference are gone.
            const auto member = row.component;
            const bool pivot = row.pivot;
            // The casts give both pointers one type for the list. Text box and spinner get
            // identical accessors, so both read and write the same float.
            for (ValueTracker* control : {(ValueTracker*)field, (ValueTracker*)spinner}) {
                control->trackMulti<TransformSceneObject, float>(
                    selection,
                    [member, axis](TransformSceneObject* o) { return panelAxisOf(o->localTransform.components.*member, axis); },
                    [member, axis, pivot](TransformSceneObject* o, float v) {
                        // Only one component is written. Entering 5 for Position Y sets
                        // translation.y to 5 in each selected object, and their differing x and z
                        // stay as they were.
                        panelAxisOf(o->localTransform.components.*member, axis) = v;
                        if (pivot) {
                            History::setUndoHint("Modify Pivot");
                            o->onEditPivot();
                        } else {
                            o->notifyTransformHierarchy();
                        }
                    });
                control->setTooltip(row.tooltips[axis], false);
            }
            if (axis < 2)
                drawer->addStretchSpace();
        }
        drawer->addReturn(1);
    }
}

// ---- Sub-mesh -------------------------------------------------------------------

void SubMeshSceneObject::placeGUI(AutoWindow* window)
{
    // The Info drawer nests inside the Submesh drawer, so it is requested only when the outer one
    // exists; the labels need both.
    AutoWindow* drawer = placeGUIDrawer(window, "Submesh", &sSubMeshOpen, false, nullptr);
    AutoWindow* info = drawer ? placeGUIDrawer(drawer, "Info", &sSubMeshStatsOpen, false, nullptr) : nullptr;
    if (!drawer || !info)
        return;
    const SubMeshIndexRange& range = getIndexRange();
    char count[32], text[128];
    // Three indices make a triangle: 36 indices print as 12. The integer division drops an
    // incomplete remainder.
    StringFormat::printPrettyInt(count, sizeof count, range.indexCount / 3);
    std::snprintf(text, sizeof text, "Triangles: %s", count);
    auto* triangles = info->emplaceElement<Text>(text);
    triangles->setColor(Theme::textDisabledColor);
    info->addReturn(1);
    // The printed range is inclusive: first 300 with 36 indices gives 300 - 335. An empty range
    // repeats firstIndex, because subtracting 1 from a first index of 0 would wrap to 4294967295.
    const uint32_t last = range.indexCount ? range.firstIndex + range.indexCount - 1 : range.firstIndex;
    std::snprintf(text, sizeof text, "Indices: %u - %u", range.firstIndex, last);
    auto* indices = info->emplaceElement<Text>(text);
    indices->setColor(Theme::textDisabledColor);
    info->addReturn(1);
}

// ---- Document -------------------------------------------------------------------

void DocumentSceneObject::placeGUI(AutoWindow* window)
{
    SceneObject::placeGUI(window);
    AutoWindow* drawer = placeGUIDrawer(window, "Scale & Units", &sScaleOpenClose, false, nullptr);
    if (!drawer)
        return;
    auto* sceneUnitList = drawer->emplaceElement<ListBox>("Scene");
    // Items are added in unit order, so a row number in the list is also the unit's index, which
    // the accessors below rely on.
    for (uint32_t i = 0; i < Units::kCount; ++i)
        sceneUnitList->addItem(Units::getName(i));
    sceneUnitList->trackLambda<int>([this]() { return (int)sceneUnits; },
                                    [this](int v) {
                                        // The sign is tested before the cast to unsigned, so a
                                        // negative row is ignored, as is one past the last unit.
                                        // Picking the current unit again does not call the
                                        // handler.
                                        if (v >= 0 && v < (int)Units::kCount && (uint32_t)v != sceneUnits)
                                            onChangeSceneUnits((uint32_t)v);
                                    });
    sceneUnitList->setTooltip("scene_document_sceneUnits", false);
    drawer->addStretchSpace();
    drawer->emplaceElement<Text>("Scale:");
    // The text box reads scaleEntry, not globalScale, so the current scale is copied in whenever
    // the panel is built. Edits go to onChangeGlobalScale instead of being written to either field
    // here.
    scaleEntry = globalScale;
    auto* scale = drawer->emplaceElement<TextBox>();
    scale->trackLambda<float>([this]() { return scaleEntry; }, [this](float v) { onChangeGlobalScale(v); });
    scale->setTooltip("scene_document_scale", false);
    drawer->addReturn(1);

    auto* importList = drawer->emplaceElement<ListBox>("Imported");
    for (uint32_t i = 0; i < Units::kCount; ++i)
        importList->addItem(Units::getName(i));
    importList->trackLambda<int>([this]() { return (int)importUnits; },
                                 [this](int v) {
                                     // Same guard as the scene list, compared against importUnits,
                                     // so the two unit settings change independently from this
                                     // panel.
                                     if (v >= 0 && v < (int)Units::kCount && (uint32_t)v != importUnits)
                                         onChangeImportUnits((uint32_t)v);
                                 });
    importList->setTooltip("scene_document_importUnits", false);
    drawer->addStretchSpace();
    auto* fileUnits = drawer->emplaceElement<CheckBox>("Use File Units");
    // Ticking this only stores the flag; unlike the two lists, it calls no change handler.
    fileUnits->trackLambda<bool>([this]() { return useFileUnits; }, [this](bool v) { useFileUnits = v; });
    fileUnits->setTooltip("scene_document_useFileUnits", false);
    drawer->addReturn(1);
}

}  // namespace qorv
