// The 3D viewport's display settings and its workspace state.
#include "viewport/ViewportScene.h"

#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "core/AxisBounds.h"
#include "gui/UIFrame.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "viewport/ViewportSettingsWindow.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// A list box whose value is an int of the settings; a change restarts rendering.
ListBox* settingsList(AutoWindow* window, ViewportScene* v, const char* label,
                      std::initializer_list<const char*> items, int ViewportScene::Settings::*field,
                      const char* tooltip)
{
    ListBox* list = window->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    // The lambdas copy the viewport pointer and the member pointer, since both run long after this
    // function has returned. The pointer does not keep the viewport alive, so the viewport has to
    // outlast the list's use of it.
    list->trackLambda<int>([v, field] { return v->getSettings().*field; },
                           [v, field](int value) {
                               v->getSettings().*field = value;
                               v->restartRendering();
                           });
    list->setTooltip(tooltip, false);
    return list;
}

// The bool counterpart of settingsList. With syncViews a change goes to independentTransformCheck
// with empty-argument bounds in place of the restart; the two independent settings use that path.
CheckBox* settingsCheck(AutoWindow* window, ViewportScene* v, const char* label, bool ViewportScene::Settings::*field,
                        const char* tooltip, bool syncViews)
{
    CheckBox* box = window->emplaceElement<CheckBox>(label);
    box->trackLambda<bool>([v, field] { return v->getSettings().*field; },
                           [v, field, syncViews](bool value) {
                               v->getSettings().*field = value;
                               if (syncViews)
                                   v->independentTransformCheck(AxisBounds());
                               else
                                   v->restartRendering();
                           });
    box->setTooltip(tooltip, false);
    return box;
}

}  // namespace

// Counts as a change of the scene itself, which is what makes a finished picture render again. The
// same counter feeds the scene key of the pick image, so that image also becomes out of date.
// Without a scene this does nothing.
void ViewportScene::restartRendering()
{
    if (Scene* s = scene())
        ++s->changeCount;
}

void ViewportScene::openSettingsWindow(AutoWindow* window)
{
    if (!window)
        return;
    // Emptied first, so opening the window again rebuilds the controls and does not add a second
    // set.
    window->clearElements();
    using S = Settings;
    AutoWindow* quality = window->placeGUIDrawer("Quality", nullptr, nullptr, nullptr);
    window->addReturn();
    // The order of the items is the stored value: 0 halves the size in adjustView, 1 leaves it
    // alone and 2 applies the main frame's multiplier. Reordering them would change the meaning of
    // saved workspaces.
    settingsList(quality, this, "Resolution", {"Low", "Standard", "High DPI"}, &S::resolution, "render_viewport_res");
    quality->addReturn();
    ListBox* upscale = quality->emplaceElement<ListBox>("Upscaling Mode");
    for (const char* item : {"Off", "On (Nvidia DLSS)", "Auto (Nvidia DLSS)"})
        upscale->addItem(item);
    // Bound by hand because the mode is in mUpscale and not in Settings; unlike settingsList, it
    // does not restart rendering.
    upscale->trackLambda<int>([this] { return int(mUpscale.mode); }, [this](int v) { mUpscale.mode = uint32_t(v); });
    upscale->setTooltip("render_viewport_upscaling_mode", false);
    // No upscaler exists here: the choice is only kept.
    upscale->setEnabled(false);
    quality->addStretchSpace();
    quality->addReturn();
    // deserialize clamps this value to 0 to 1, so another item here needs a wider range there.
    settingsList(quality, this, "Anti-aliasing", {"None", "Temporal"}, &S::antiAliasing, "render_viewport_aa");

    AutoWindow* visibility = window->placeGUIDrawer("Visibility", nullptr, nullptr, nullptr);
    window->addReturn();
    settingsCheck(visibility, this, "Wireframe", &S::wireframe, "render_scene_wireframe", false);
    ViewportSettingsWindow::addWireframeControls(visibility, this);
    visibility->addReturn();
    settingsCheck(visibility, this, "Show Scale Reference", &S::showScaleReference, "render_scaleref_show", false);
    visibility->addStretchSpace();
    ViewportSettingsWindow::addScaleReferenceColor(visibility, this);
    visibility->addReturn();
    settingsCheck(visibility, this, "Show Guides", &S::showGuides, "render_visibility_guides", false);
    visibility->addReturn();
    // Three items, matching the range 0 to 2 that deserialize accepts.
    settingsList(visibility, this, "Selection Behavior", {"None", "Fade", "Always On"}, &S::selectionBehavior,
                 "viewport_selection_behavior");

    AutoWindow* behavior = window->placeGUIDrawer("Behavior", nullptr, nullptr, nullptr);
    window->addReturn();
    // The last argument selects the syncViews path for this box and the next one.
    settingsCheck(behavior, this, "Independent Center", &S::independentCenter, "viewport_settings_independentcenter",
                  true);
    settingsCheck(behavior, this, "Independent Scale", &S::independentScale, "viewport_settings_independentscale",
                  true);
}

// Returns the factor that adjustView applies and stores as pixelScale, so the two have to change
// together. With High DPI and a multiplier of 1.5, a viewport 800 points wide is rendered 1200
// pixels wide.
float ViewportScene::getPixelScale() const
{
    switch (mSettings.resolution) {
    case 0: return 0.5f;
    case 2: {
        const UIFrame* frame = UIFrame::getMainFrame();
        return frame ? frame->getPointToPixelMultiplier() : 1.0f;
    }
    default: return 1.0f;
    }
}

// Without a current camera the descriptor is left untouched, settings included.
void ViewportScene::serialize(Workspace::ViewportNodeDesc* desc) const
{
    const CameraSceneObject* camera = getCurrentCamera();
    if (!desc || !camera)
        return;
    desc->isCanvas = false;
    // A tracked object's ID comes first, then 0 for a virtual camera that tracks nothing, then the
    // camera's own ID. deserialize relies on the 0 to look up a cardinal direction by the virtual
    // camera's name.
    desc->cameraID = mTrackedObjectID != 0 ? mTrackedObjectID : mVirtualCamera ? 0 : camera->id;
    desc->cameraName = camera->name;
    desc->virtualCamera = mVirtualCamera ? mVirtualCamera->name : std::string();
    const matrix m = camera->getWorldTransform();
    desc->camX = m.m[12], desc->camY = m.m[13], desc->camZ = m.m[14];
    const vec4 r = camera->getEulerRotation();
    desc->camRotateX = r.x, desc->camRotateY = r.y, desc->camRotateZ = r.z;
    desc->camOrthoScale = camera->orthographicScale;
    desc->camOrbitRadius = camera->getOrbitRadius();
    desc->resolutionMode = mSettings.resolution;
    desc->antiAliasing = mSettings.antiAliasing;
    desc->wireframe = mSettings.wireframe;
    desc->wireframeR = mSettings.wireframeColor[0], desc->wireframeG = mSettings.wireframeColor[1];
    desc->wireframeB = mSettings.wireframeColor[2], desc->wireframeA = mSettings.wireframeColor[3];
    desc->selectionMode = mSettings.selectionBehavior;
    desc->showGuides = mSettings.showGuides;
    desc->showScaleRef = mSettings.showScaleReference;
    desc->scaleRefR = mSettings.scaleReferenceColor[0], desc->scaleRefG = mSettings.scaleReferenceColor[1];
    desc->scaleRefB = mSettings.scaleReferenceColor[2], desc->scaleRefA = mSettings.scaleReferenceColor[3];
    desc->renderPass = mViewportMode;
    // A channel outside -1 to 23 is written as 0xBEEF, itself outside that range, so deserialize
    // turns it back into kNoChannel.
    desc->channelID = mPaintingChannel >= -1 && mPaintingChannel <= 23 ? mPaintingChannel : 0xBEEF;
    desc->showComposite = mShowComposite;
    desc->bakerPreviewMap = mBakerPreviewMap;
    desc->independentCenter = mSettings.independentCenter;
    desc->independentScale = mSettings.independentScale;
    desc->imageUpscaleAdaptiveResolution = int(mUpscale.mode);
    desc->imageUpscaleAlgorithm = int(mUpscale.algorithm);
}

// Restores the camera first, then the settings, and last the texts of the lists, which show the
// result of both. A null descriptor changes nothing.
void ViewportScene::deserialize(const Workspace::ViewportNodeDesc* desc)
{
    if (!desc)
        return;
    Scene* s = scene();
    // Counted as a scene change, so the restored camera and settings are rendered and not hidden
    // behind a finished picture.
    if (s)
        ++s->changeCount;
    mWorkspaceCameraID = desc->cameraID;
    mWorkspaceCameraName = desc->cameraName;
    // Replaces NaN and infinity before a value is used. Clamping alone would not do, since a NaN
    // compares false with both limits.
    const auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // A nonzero ID is resolved in one of three ways: as the object a virtual camera tracks, as a
    // camera with that ID, or as a camera with the saved name.
    if (desc->cameraID != 0) {
        SceneObject* object = s ? s->findObjectByID(desc->cameraID) : nullptr;
        if (!desc->virtualCamera.empty()) {
            // The cast gives null for a missing object as well as for one without a transform, and
            // the current camera then stays.
            if (auto* t = dynamic_cast<TransformSceneObject*>(object))
                setVirtualCamera(t);
        } else if (object && object->getType() == CameraSceneObject::kType) {
            setCurrentCamera(static_cast<CameraSceneObject*>(object));
        } else if (s) {
            // Reached when the ID is gone or belongs to something that is not a camera. The first
            // camera with the saved name wins, and with no match the current one stays.
            CameraSceneObject* named = nullptr;
            s->forObjectType<CameraSceneObject>([&](CameraSceneObject* c) {
                if (!named && c->name == desc->cameraName)
                    named = c;
            });
            if (named)
                setCurrentCamera(named);
        }
    } else {
        // 7 means that no name matched, as the valid directions are 0 to 6. An unknown name
        // therefore leaves the camera as it is.
        uint32_t direction = 7;
        for (uint32_t i = 0; i < 7; ++i)
            if (desc->virtualCamera == cardinalName(i))
                direction = i;
        if (direction < 7) {
            setVirtualCamera(CardinalDirection(direction), false);
            CameraSceneObject* camera = getCurrentCamera();
            matrix m = camera->getWorldTransform();
            // Only the perspective camera takes the saved rotation and orbit radius; the other
            // directions take just the position and orthographic scale.
            if (direction == Perspective) {
                camera->setEulerRotation(vec4(finite(desc->camRotateX, 0.0f), finite(desc->camRotateY, -45.0f),
                                              finite(desc->camRotateZ, 0.0f), 0.0f));
                // Read again because the rotation has just changed the transform. Writing back the
                // matrix fetched earlier would undo it.
                m = camera->getWorldTransform();
                camera->setOrbitRadius(desc->camOrbitRadius);
            }
            m.m[12] = finite(desc->camX, 0.0f), m.m[13] = finite(desc->camY, 0.0f), m.m[14] = finite(desc->camZ, 0.0f);
            camera->setWorldTransform(m);
            // An infinite scale becomes 1 and not the upper limit, because finite runs before the
            // clamp; a saved 0 becomes 0.001.
            camera->orthographicScale = std::clamp(finite(desc->camOrthoScale, 1.0f), 0.001f, 100000.0f);
        }
    }
    // Values out of range (a hand-edited file) fall back to the nearest valid one.
    mViewportMode = std::clamp(desc->renderPass, 0, kModeCount - 1);
    mSettings.resolution = std::clamp(desc->resolutionMode, 0, 2);
    mSettings.antiAliasing = std::clamp(desc->antiAliasing, 0, 1);
    mSettings.wireframe = desc->wireframe;
    const float wire[4] = {desc->wireframeR, desc->wireframeG, desc->wireframeB, desc->wireframeA};
    const float scale[4] = {desc->scaleRefR, desc->scaleRefG, desc->scaleRefB, desc->scaleRefA};
    for (int i = 0; i < 4; ++i) {
        // A broken component is replaced on its own, and the other components keep their saved
        // values.
        mSettings.wireframeColor[i] = finite(wire[i], 0.902f);
        mSettings.scaleReferenceColor[i] = finite(scale[i], 1.0f);
    }
    mSettings.selectionBehavior = std::clamp(desc->selectionMode, 0, 2);
    mSettings.showGuides = desc->showGuides;
    mSettings.showScaleReference = desc->showScaleRef;
    mSettings.independentCenter = desc->independentCenter;
    mSettings.independentScale = desc->independentScale;
    mUpscale.mode = uint32_t(std::clamp(desc->imageUpscaleAdaptiveResolution, 0, 2));
    // Only the lower end is limited: -3 becomes 0, while a large value is kept.
    mUpscale.algorithm = uint32_t(std::max(desc->imageUpscaleAlgorithm, 0));
    // -1 is a valid channel and is kept; a value such as 24 becomes kNoChannel, not the nearest
    // channel.
    mPaintingChannel = desc->channelID >= -1 && desc->channelID <= 23 ? desc->channelID : kNoChannel;
    mShowComposite = desc->showComposite;
    mBakerPreviewMap = desc->bakerPreviewMap;
    // Either list may be absent, in which case only the state is restored.
    if (ListBox* list = getViewModeList())
        list->setText(modeName(mViewportMode));
    // Asked for again here because the branches above may have switched the current camera.
    if (const CameraSceneObject* camera = getCurrentCamera())
        if (ListBox* list = getCameraList())
            list->setText(camera->name.c_str());
}

}  // namespace qorv
