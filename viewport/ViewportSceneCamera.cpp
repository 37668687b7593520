// The 3D viewport's cameras (scene cameras, its own axis views and a camera that follows
// another object), the synchronisation of orthographic views, the view-mode list and the
// render-pass cycle.
#include "viewport/ViewportScene.h"

#include "app/UserKeys.h"
#include "core/AxisBounds.h"
#include "geometry/Vec4Math.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/UserKeysEditor.h"
#include "viewport/ViewportNode.h"
#include "render/ComponentView.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "texproject/LayerProject.h"
#include "render/VPGuides.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

// One scene shared by the viewports as a home for their virtual cameras, null until one of the
// setVirtualCamera overloads first needs it. Because it is separate from a viewport's own scene,
// these cameras do not appear in the "Cameras" submenu.
Scene* gVirtualCameras = nullptr;

// One row per CardinalDirection value, so the rows must stay in the enum's order. The angles are
// degrees applied to an unrotated camera.
struct Cardinal {
    const char* name;
    float pitch, yaw;
    bool ortho;
};
constexpr Cardinal kCardinal[7] = {{"Perspective", -45, 0, false}, {"Front", 0, 0, true}, {"Back", 0, 180, true},
                                   {"Right", 0, 90, true},          {"Left", 0, -90, true}, {"Top", -90, 0, true},
                                   {"Bottom", 90, 0, true}};

// Cycle position -> mode: 0 to 12, then the lighting passes 21 to 29, then 13 to 20.
constexpr int32_t kCycle[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 21, 22,
                                23, 24, 25, 26, 27, 28, 29, 13, 14, 15, 16, 17, 18, 19, 20};

// Indexed by mode number, not by cycle position. The text is also part of the hotkey id, so
// changing a name changes the id under which a user's key is registered.
constexpr const char* kModeNames[31] = {
    "Full Quality", "Draft Quality", "Gray", "Untextured", "Wireframe", "Alpha Mask", "Depth", "Incidence",
    "Normals", "Position", "Velocity", "Material ID", "Object ID", "Albedo", "Displacement", "Emissive", "Gloss",
    "Metalness", "Reflectivity", "Roughness", "Transparency", "Ambient Occlusion", "Lighting (Direct)",
    "Lighting (Indirect)", "Diffuse (Complete)", "Diffuse (Direct)", "Diffuse (Indirect)", "Specular (Complete)",
    "Specular (Direct)", "Specular (Indirect)", "Spatial Hash"};

// The render-pass hotkey of a mode: the command "view_renderpass_" followed by the
// mode's name. Menu items and the binding tables keep the id's text by pointer, so the
// ids are made once and live for the process.
KeyBind renderPassKeyBind(int32_t mode)
{
    static const std::string* ids = [] {
        auto* made = new std::string[31];
        for (int32_t m = 0; m < 31; ++m)
            made[m] = std::string("view_renderpass_") + kModeNames[m];
        return made;
    }();
    // A mode outside the table yields an empty KeyBind instead of reading past the ids.
    return mode >= 0 && mode < 31 ? KeyBind(ids[mode].c_str()) : KeyBind();
}

// No default key: the user gives one in the hotkey editor if wanted.
void registerRenderPassHotkey(int32_t mode)
{
    // The mode indexes kModeNames without a check here, so callers must pass 0 to 30.
    InputCommandMetadata metadata;
    metadata.userEditable = true;
    metadata.externalHotkey = true;
    metadata.name = kModeNames[mode];
    metadata.category = "View/Viewport Render Pass";
    UserKeys::setDefaultHotkey(renderPassKeyBind(mode), InputCommand(), metadata);
}

template <typename F>
ControlCallback cameraMenuAct(F f)
{
    ControlCallback c;
    c = std::move(f);
    return c;
}

// Every mark of the menu and its submenus.
void uncheckAll(Menu* menu)
{
    // Null ends the recursion, so a caller can pass a list's menu without testing it first.
    if (!menu)
        return;
    menu->uncheckAll();
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        if (Menu::MenuItem* item = menu->getItem(int(i)); item && item->submenu)
            uncheckAll(item->submenu.get());
}

// A null object counts as unlocked, which lets callers pass the result of a failed lookup
// directly.
bool cameraLocked(const SceneObject* object) { return object && (object->flags & SceneObject::FlagLocked) != 0; }

// Rows 0 to 2 of a transform are the object's axes and elements 12 to 14 its position. For a
// camera, row 2 points away from what it looks at, so the view direction is minus row 2.
vec4 row(const matrix& m, int r) { return vec4(m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2], 0.0f); }

// Component-wise product, used to mask a position by axis: (3, 4, 5) times (1, 1, 0) leaves (3, 4,
// 0).
vec4 mulc(const vec4& a, const vec4& b) { return vec4(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f); }

vec4 abs3(const vec4& v) { return vec4(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f); }

// Replaces the translation and leaves the rotation as it is.
void placeAt(CameraSceneObject* camera, const vec4& p)
{
    matrix m = camera->getWorldTransform();
    m.m[12] = p.x, m.m[13] = p.y, m.m[14] = p.z;
    camera->setWorldTransform(m);
}

}  // namespace

const char* ViewportScene::cardinalName(uint32_t direction) { return direction < 7 ? kCardinal[direction].name : ""; }

int32_t ViewportScene::cycleMode(uint32_t position) { return position < 30 ? kCycle[position] : 0; }

// Inverse of cycleMode: mode 21 is at position 13 and mode 13 at position 22. A mode outside the
// cycle, such as 30, gives 31, which the stepping methods treat as "not found".
uint32_t ViewportScene::cyclePosition(int32_t mode)
{
    for (uint32_t i = 0; i < 30; ++i)
        if (kCycle[i] == mode)
            return i;
    return 31;
}

// The bound is kModeCount, so that constant must not exceed the 31 entries of kModeNames.
const char* ViewportScene::modeName(int32_t mode) { return mode >= 0 && mode < kModeCount ? kModeNames[mode] : ""; }

CameraSceneObject* ViewportScene::getVirtualCamera() const { return mVirtualCamera.get(); }

// Resolves in order: the virtual camera, the scene camera with id mCameraID, then the scene's main
// camera. The id is looked up on each call, so a deleted camera falls through to the main one.
// Null is possible, for instance without a scene or a virtual camera.
CameraSceneObject* ViewportScene::getCurrentCamera() const
{
    if (mVirtualCamera)
        return mVirtualCamera.get();
    Scene* s = scene();
    if (!s)
        return nullptr;
    if (mCameraID != 0)
        if (SceneObject* o = s->findObjectByID(mCameraID); o && o->getType() == CameraSceneObject::kType)
            return static_cast<CameraSceneObject*>(o);
    return s->camera;
}

// Makes a camera current, either by reference (virtual) or by id (scene camera). A null camera
// just ends the virtual view, and getCurrentCamera then falls back to mCameraID or the main
// camera.
void ViewportScene::setCurrentCamera(CameraSceneObject* camera, bool isVirtual, TransformSceneObject* lookThrough)
{
    // The old state is dropped before the argument is looked at. When camera is the one
    // mVirtualCamera holds, as in both setVirtualCamera overloads, another reference must keep it
    // alive until it is assigned again below.
    mVirtualCamera = nullptr;
    mTrackedObjectID = 0;
    if (!camera)
        return;
    if (isVirtual) {
        mVirtualCamera = camera;
        mCameraID = 0;
    } else {
        mCameraID = camera->id;
    }
    if (ListBox* list = getCameraList())
        list->setText(camera->name.c_str());
    // The tracked id is what separates a following camera from an axis view. Name and world
    // transform are copied after the list text was set, so a caller that passes lookThrough must
    // set the text again.
    if (lookThrough) {
        mTrackedObjectID = lookThrough->id;
        camera->name = lookThrough->name;
        camera->setWorldTransform(lookThrough->getWorldTransform());
    }
    if (Scene* s = scene())
        ++s->changeCount;
}

std::vector<CameraSceneObject*> ViewportScene::getVirtualCameras()
{
    std::vector<CameraSceneObject*> out;
    if (!gVirtualCameras)
        return out;
    // The filter goes by name, so a camera in this scene that is called "Main Camera" is left out
    // whoever made it.
    gVirtualCameras->forObjectType<CameraSceneObject>([&](CameraSceneObject* c) {
        if (c->name != "Main Camera")
            out.push_back(c);
    });
    return out;
}

// Turns the viewport to one of the fixed views, reusing its virtual camera if it has one. With
// frame set, the view is then fitted to the bounds of the whole scene.
void ViewportScene::setVirtualCamera(CardinalDirection direction, bool frame)
{
    // Read before anything changes: the previous camera may be the very object that is renamed and
    // turned below, and its orthographic size has to carry over to the new view.
    CameraSceneObject* previous = getCurrentCamera();
    const float orthoSize = previous ? previous->orthographicScale : 1.0f;
    // An unknown direction becomes an unnamed, unrotated orthographic view.
    const Cardinal c = direction < 7 ? kCardinal[direction] : Cardinal{"", 0, 0, true};
    if (!gVirtualCameras) {
        gVirtualCameras = new Scene(nullptr, false);
        gVirtualCameras->setPath("QUORVANE://cameras");
    }
    if (!mVirtualCamera) {
        SmartReference<CameraSceneObject> camera(new CameraSceneObject(gVirtualCameras));
        // It starts where the viewport looked from.
        if (previous) {
            camera->setWorldTransform(previous->getWorldTransform());
            camera->setOrbitRadius(previous->getOrbitRadius());
            camera->fieldOfView = previous->fieldOfView;
        }
        gVirtualCameras->addObject(SmartReference<SceneObject>(camera.get()));
        setCurrentCamera(camera.get(), true, nullptr);
    } else {
        // Setting the same camera again clears mTrackedObjectID, so a camera that followed an
        // object becomes a plain axis view.
        setCurrentCamera(mVirtualCamera.get(), true, nullptr);
    }
    CameraSceneObject* camera = mVirtualCamera.get();
    // The name is more than a label: isOrthoCardinalCamera compares it with "Perspective" to tell
    // the two kinds of view apart.
    camera->name = c.name;
    if (ListBox* list = getCameraList())
        list->setText(c.name);
    const float r = camera->getOrbitRadius();
    const matrix before = camera->getLocalTransform();
    const vec4 p(before.m[12], before.m[13], before.m[14], 0.0f);
    // Both cases use the transform from before the reset. An orthographic view masks the position
    // with the old screen axes: from an unrotated camera at (3, 4, 5) it keeps (3, 4, 0).
    // Perspective takes the old orbit centre: position (0, 0, 10), row 2 (0, 0, 1) and radius 10
    // give the origin.
    const vec4 position = c.ortho ? mulc(p, row(before, 0) + row(before, 1)) : p - row(before, 2) * r;
    // Starting from identity makes the table's angles absolute instead of adding them to the old
    // rotation. The position is written after the rotations, so whatever they do to the
    // translation is overwritten.
    camera->setWorldTransform(matrix());
    camera->pitch(c.pitch);
    camera->yaw(c.yaw);
    camera->roll(0.0f);
    placeAt(camera, position);
    camera->getView().projection = c.ortho ? View::kOrthographic : View::kPerspective;
    camera->orthographicScale = orthoSize;
    if (c.ortho) {
        // The planes are fitted on a copy, so the camera's own view keeps its planes and just the
        // orbit radius is taken from the result: a far plane of 700 gives a radius of 200.
        View v = camera->getView();
        if (Scene* s = scene())
            s->findOptimalZPlanes(v);
        camera->setOrbitRadius(v.farPlane / 3.5f);
    }
    // Default bounds hold no box to frame, so other orthographic views just take over this centre
    // and scale. For "Perspective" the call returns early.
    independentTransformCheck(AxisBounds());
    if (frame)
        if (Scene* s = scene()) {
            AxisBounds bounds;
            s->findBounds(bounds);
            camera->frameBounds(bounds);
        }
}

// Looks through a scene object, such as a light, with a perspective virtual camera that takes the
// object's name and place. A null object leaves the viewport unchanged.
void ViewportScene::setVirtualCamera(TransformSceneObject* object)
{
    if (!object)
        return;
    if (!gVirtualCameras) {
        gVirtualCameras = new Scene(nullptr, false);
        gVirtualCameras->setPath("QUORVANE://cameras");
    }
    if (!mVirtualCamera) {
        SmartReference<CameraSceneObject> camera(new CameraSceneObject(gVirtualCameras));
        gVirtualCameras->addObject(SmartReference<SceneObject>(camera.get()));
        mVirtualCamera = camera;
    }
    CameraSceneObject* camera = mVirtualCamera.get();
    setCurrentCamera(camera, true, object);
    camera->getView().projection = View::kPerspective;
    const matrix& local = object->getLocalTransform();
    // The orbit radius is the length of the object's local translation: an offset of (3, 4, 0)
    // gives 5.
    camera->setOrbitRadius(std::sqrt(local.m[12] * local.m[12] + local.m[13] * local.m[13] + local.m[14] * local.m[14]));
    // setCurrentCamera put the camera's former name in the list before copying the object's, so
    // the text is set again.
    if (ListBox* list = getCameraList())
        list->setText(object->name.c_str());
}

// Having no camera counts as locked, so a caller that tests this before moving the view needs no
// null check of its own. For a following camera the lock of the tracked object counts as well, and
// a tracked object that no longer exists counts as unlocked.
bool ViewportScene::isCameraLocked() const
{
    const CameraSceneObject* camera = getCurrentCamera();
    if (!camera || cameraLocked(camera))
        return true;
    if (mTrackedObjectID != 0)
        if (Scene* s = scene())
            return cameraLocked(s->findObjectByID(mTrackedObjectID));
    return false;
}

// A virtual camera that tracks nothing is one of the fixed views.
bool ViewportScene::isCardinalCamera() const { return mVirtualCamera && mTrackedObjectID == 0; }

bool ViewportScene::isOrthoCardinalCamera() const { return isCardinalCamera() && mVirtualCamera->name != "Perspective"; }

// Remembers the camera by name, because handleEvent looks it up by name when a scene change
// arrives. If mCameraID does not lead to a camera, the former name stays.
void ViewportScene::updateDefaultCameraName()
{
    if (Scene* s = scene())
        if (SceneObject* o = s->findObjectByID(mCameraID); o && o->getType() == CameraSceneObject::kType)
            mWorkspaceCameraName = o->name;
}

// Pushes this view's centre and scale to the other orthographic axis views in the editor. Valid
// bounds additionally move those views to frame that box.
void ViewportScene::independentTransformCheck(const AxisBounds& bounds)
{
    if (mSettings.independentCenter && mSettings.independentScale)
        return;
    if (!Editor::Main || !isOrthoCardinalCamera() || isCameraLocked())
        return;
    for (const auto& [id, window] : Editor::Main->getWindowMap()) {
        auto* other = dynamic_cast<ViewportScene*>(window.get());
        if (!other || other == this || !other->isOrthoCardinalCamera() || other->isCameraLocked())
            continue;
        // Centre and scale are shared separately, and each needs both viewports to have left it
        // dependent.
        const bool syncCenter = !mSettings.independentCenter && !other->mSettings.independentCenter;
        const bool syncScale = !mSettings.independentScale && !other->mSettings.independentScale;
        CameraSceneObject* self = getCurrentCamera();
        CameraSceneObject* cam = other->getCurrentCamera();
        bool changed = false;
        if (syncCenter) {
            const matrix& mt = self->getView().transform;
            const matrix& mo = cam->getView().transform;
            const vec4 Pt(mt.m[12], mt.m[13], mt.m[14], 0.0f), Ft = geom::normalize3(row(mt, 2));
            const vec4 Po(mo.m[12], mo.m[13], mo.m[14], 0.0f), Fo = geom::normalize3(row(mo, 2));
            const vec4 A0 = abs3(geom::normalize3(row(mo, 0))), A1 = abs3(geom::normalize3(row(mo, 1)));
            // This view's position without its depth, since an orthographic view says nothing
            // useful about the axis it looks along.
            const vec4 c = Pt - Ft * geom::dot3(Pt, Ft);
            const vec4 cp = c - mulc(c, Fo);
            const float d = geom::dot3(Po, Fo);
            const vec4 p = Po - Fo * d;
            // For axis-aligned views each factor is 1 if that screen axis of the other view is
            // this view's depth axis, otherwise 0. Where it is 1, the other view keeps its own
            // coordinate.
            const float s0 = std::fabs(geom::dot3(Ft, A0)), s1 = std::fabs(geom::dot3(Ft, A1));
            // Example: this view at (3, 4, 10) with depth axis Z, the other at (7, 50, 8) with
            // depth axis Y. X comes from this view (3), Z is unknown here and stays 8, and the
            // other's depth stays 50, giving (3, 50, 8).
            const vec4 np = mulc(cp, A0 + A1) + mulc(A0, p) * s0 + mulc(A1, p) * s1 + Fo * d;
            placeAt(cam, np);
            changed = true;
        }
        if (syncScale && cam->orthographicScale != self->orthographicScale) {
            cam->orthographicScale = self->orthographicScale;
            changed = true;
        }
        // A box that is flat in one direction is skipped, as its smallest extent must be above
        // zero.
        if (bounds.isValid() && std::fmin(bounds.max.x - bounds.min.x,
                                          std::fmin(bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z)) > 0.0f) {
            const vec3 c3 = bounds.getCenter();
            const vec3 dg = bounds.max - bounds.min;
            // The diagonal serves as both distance and scale: a box of 2 by 3 by 6 gives 7. These
            // values replace the centre and scale copied above.
            const float D = std::sqrt(dot(dg, dg));
            if (syncCenter)
                placeAt(cam, vec4(c3.x, c3.y, c3.z, 0.0f) + geom::normalize3(row(cam->getView().transform, 2)) * D);
            if (syncScale)
                cam->orthographicScale = D;
            changed = true;
        }
        // Storing the new key means the other viewport's record already accounts for a move it did
        // not make itself.
        if (changed)
            other->mViewChangeKey = other->viewChangeKey();
    }
}

void ViewportScene::onBuildCameraList()
{
    ListBox* list = getCameraList();
    Scene* s = scene();
    if (!list || !s)
        return;
    // The followed object was deleted, so the viewport drops the virtual camera before the current
    // one is read for the list text and the marks.
    if (mVirtualCamera && mTrackedObjectID != 0 && !s->findObjectByID(mTrackedObjectID)) {
        mVirtualCamera = nullptr;
        mTrackedObjectID = 0;
    }
    std::vector<SceneObject*> cameras, lights;
    s->findObjectsByType(cameras, CameraSceneObject::kType);
    s->findObjectsByType(lights, LightSceneObject::kType);
    list->clearItems();
    const CameraSceneObject* current = getCurrentCamera();
    if (current)
        list->setText(current->name.c_str());
    Menu* menu = list->getMenu().get();
    Menu* cameraMenu = menu->addSubmenu("Cameras");
    for (SceneObject* o : cameras) {
        // The callback keeps the id, not the pointer, because the object may be gone when the item
        // is clicked. It then looks the object up again and checks its type before the cast.
        const uint64_t id = o->id;
        const unsigned item = cameraMenu->addItem(o->name.c_str(), cameraMenuAct([this, id] {
            if (Scene* sc = scene())
                if (SceneObject* c = sc->findObjectByID(id); c && c->getType() == CameraSceneObject::kType)
                    setCurrentCamera(static_cast<CameraSceneObject*>(c));
        }));
        // While a virtual camera is in use no scene camera gets a mark, since current is then an
        // object of another scene.
        cameraMenu->checkItem(int(item), o == current);
    }
    cameraMenu->addSeparator();
    cameraMenu->addItem("New Camera", cameraMenuAct([this] { newCamera(); }));
    if (!lights.empty()) {
        Menu* lightMenu = menu->addSubmenu("Lights");
        for (SceneObject* o : lights) {
            const uint64_t id = o->id;
            const unsigned item = lightMenu->addItem(o->name.c_str(), cameraMenuAct([this, id] {
                if (Scene* sc = scene())
                    if (auto* t = dynamic_cast<TransformSceneObject*>(sc->findObjectByID(id)))
                        setVirtualCamera(t);
            }));
            lightMenu->checkItem(int(item), id == mTrackedObjectID);
        }
    }
    menu->addItem("Canvas", cameraMenuAct([this] {
        // Without both a handler and a factory the click does nothing.
        if (setViewportHandler && ViewportNode::CanvasFactory)
            setViewportHandler(ViewportNode::CanvasFactory());
    }));
    // Perspective frames the whole scene, while the axis views below keep the centre and size of
    // the view before them.
    menu->addItem("Perspective", cameraMenuAct([this] { setVirtualCamera(Perspective, true); }));
    for (CardinalDirection d : {Top, Bottom, Left, Right, Front, Back})
        menu->addItem(cardinalName(d), cameraMenuAct([this, d] { setVirtualCamera(d, false); }));
}

// Adds a scene camera that starts from the present view, virtual or not, then makes it current and
// selects it. Returns null without a scene.
CameraSceneObject* ViewportScene::newCamera()
{
    Scene* s = scene();
    if (!s)
        return nullptr;
    std::vector<SceneObject*> cameras;
    // Counted before the new camera is added, so a scene with one camera gets "Camera 1".
    s->findObjectsByType(cameras, CameraSceneObject::kType);
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(s));
    camera->name = "Camera " + std::to_string(cameras.size());
    s->addObject(SmartReference<SceneObject>(camera.get()));
    // Must run before setCurrentCamera below, or the new camera would copy from itself.
    if (const CameraSceneObject* current = getCurrentCamera()) {
        camera->fieldOfView = current->fieldOfView;
        camera->setWorldTransform(current->getWorldTransform());
        camera->setOrbitRadius(current->getOrbitRadius());
    }
    setCurrentCamera(camera.get());
    selectInSceneOutline(camera.get());
    return camera.get();
}

void ViewportScene::selectInSceneOutline(SceneObject* object)
{
    // Selected through the outline, so its settings show in the properties and the row
    // comes into view.
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    // With no scene window or no outline in it, the selection goes straight to the editor.
    if (SceneOutline* outline = window ? window->getOutline() : nullptr) {
        outline->select(object, false, false);
        outline->scrollToSelection();
    } else if (Editor::Main) {
        Editor::Main->selectObject(object, false);
    }
}

void ViewportScene::onBuildComponentViewList()
{
    ListBox* list = getViewModeList();
    if (!list)
        return;
    list->clearItems();
    Menu* menu = list->getMenu().get();
    menu->setCheckMarkMode(Menu::Independent);
    // Adds one mode with its hotkey and mark. A mode is marked while no texture channel is shown,
    // and the top-level modes additionally need the baked-map preview to be off.
    const auto item = [this](Menu* m, int32_t mode, bool topLevel) {
        registerRenderPassHotkey(mode);
        const unsigned i =
            m->addItem(modeName(mode), cameraMenuAct([this, mode] { setViewportMode(mode); }), renderPassKeyBind(mode));
        m->checkItem(int(i), mode == mViewportMode && mPaintingChannel == kNoChannel &&
                                 (!topLevel || mBakerPreviewMap.empty()));
    };
    for (int32_t mode = 0; mode <= 4; ++mode)
        item(menu, mode, true);
    Menu* passes = menu->addSubmenu("Render Passes");
    struct Group {
        const char* name;
        std::initializer_list<int32_t> modes;
    };
    // With the five modes above, these groups cover 0 to 29 except 10, which the cycle reaches but
    // which gets no item or hotkey here.
    const Group groups[] = {{"Geometry", {5, 6, 7, 8, 9}},
                            {"IDs", {11, 12}},
                            {"Lighting", {21, 22, 23, 24, 25, 26, 27, 28, 29}},
                            {"Material Values", {13, 14, 15, 16, 17, 18, 19, 20}}};
    for (const Group& g : groups) {
        Menu* sub = passes->addSubmenu(g.name);
        for (int32_t mode : g.modes)
            item(sub, mode, false);
    }
    if (const LayerProject* project = LayerProject::selected) {
        Menu* painting = menu->addSubmenu("Texture Project");
        // Channel -1 stands for the project's current map, as distinct from kNoChannel, which
        // means no painting view.
        const unsigned current = painting->addItem("Current Map", cameraMenuAct([this] { setViewportModeForPainting(-1); }));
        painting->checkItem(int(current), mPaintingChannel == -1);
        // A copy, so that adding channel 0 to the menu does not change the project's own mask.
        ChannelBitmask channels = project->channels;
        channels.set(0);
        for (int32_t c = channels.firstOrdered(); c != kChannelCount; c = channels.nextOrdered(c)) {
            const unsigned i = painting->addItem(getChannelName(c), cameraMenuAct([this, c] { setViewportModeForPainting(c); }));
            painting->checkItem(int(i), mPaintingChannel == c);
        }
        painting->addSeparator();
        const unsigned layer = painting->addItem("Selected Layer", cameraMenuAct([this] {
            // The flag is set first, then the same channel is applied again so that the view takes
            // it up.
            mShowComposite = false;
            setViewportModeForPainting(mPaintingChannel);
        }));
        const unsigned composite = painting->addItem("Composite", cameraMenuAct([this] {
            mShowComposite = true;
            setViewportModeForPainting(mPaintingChannel);
        }));
        painting->checkItem(int(layer), !mShowComposite);
        painting->checkItem(int(composite), mShowComposite);
    }
    Menu* baking = menu->addSubmenu("Bake Project");
    std::vector<std::string> maps;
    buildBakerMapList(maps);
    for (const std::string& name : maps) {
        // The name is captured by value, because maps is gone by the time the item is clicked.
        const unsigned i = baking->addItem(name, cameraMenuAct([this, name] { setViewportModeForBaking(name); }));
        baking->checkItem(int(i), name == mBakerPreviewMap);
    }
    menu->autoSize();
    updateViewportModeText();
    // The list has just registered its hotkeys: an open hotkey editor lists them.
    UserKeysEditor::refreshIfOpen();
}

// Passes the event to the base class, then tests for the types it handles; each cast gives null
// for other events.
void ViewportScene::handleEvent(const Event* event)
{
    Viewport::handleEvent(event);
    Scene* s = scene();
    if (auto* request = dynamic_cast<const EventLayerProjectRequest*>(event))
        handleLayerProjectRequest(*request);
    if (auto* change = dynamic_cast<const EventSceneChange*>(event)) {
        // A looked-through object may be gone with the old scene.
        if (mTrackedObjectID != 0) {
            // Cleared before the camera choice below, so a following view can give way to the
            // loaded scene's camera, while an axis view blocks the choice by name.
            mTrackedObjectID = 0;
            mVirtualCamera = nullptr;
        }
        SceneObject* named = s && !mWorkspaceCameraName.empty() ? s->findObjectByName(mWorkspaceCameraName.c_str()) : nullptr;
        // If the remembered name exists in the scene, the main camera is not used as a fallback,
        // even when the named object is not a camera or is passed over.
        if (named) {
            if (named->getType() == CameraSceneObject::kType && !mVirtualCamera && change->loadedFromFile)
                setCurrentCamera(static_cast<CameraSceneObject*>(named));
        } else if (change->loadedFromFile && s && s->camera) {
            setCurrentCamera(s->camera);
        }
        sceneChanged();
        // Rebuilt last, so that text and marks show the camera just chosen.
        onBuildCameraList();
    }
    if (auto* rename = dynamic_cast<const EventObjectRename*>(event); rename && rename->object) {
        SceneObject* object = rename->object.get();
        // Renamed before the list is rebuilt, as the list text comes from the current camera's
        // name.
        if (mVirtualCamera && object->id == mTrackedObjectID)
            mVirtualCamera->name = object->name;
        if (object->getType() == CameraSceneObject::kType || object->id == mTrackedObjectID)
            onBuildCameraList();
    }
    if (auto* mesh = dynamic_cast<const EventMeshChange*>(event); mesh && mesh->replaced)
        meshChanged();
}

// Switches to a render pass and leaves any texture-channel or baked-map view. A mode out of range
// becomes 0.
void ViewportScene::setViewportMode(int32_t mode)
{
    mViewportMode = mode >= 0 && mode < kModeCount ? mode : 0;
    mPaintingChannel = kNoChannel;
    releaseDisplayTexture();
    mBakerPreviewMap.clear();
    mTextureSetPreview->clearPreview(false);
    if (ListBox* list = getViewModeList()) {
        list->setText(modeName(mViewportMode));
        // Marks are cleared here and not set for the new mode; onBuildComponentViewList sets them
        // when it fills the menu.
        uncheckAll(list->getMenu().get());
    }
    if (Scene* s = scene())
        ++s->changeCount;
}

void ViewportScene::setNextViewportMode()
{
    // While a painting or baking view takes the step, the render pass stays as it is.
    if (stepPainting(true) || stepBaking(true))
        return;
    // Stepping goes through positions, not mode numbers: mode 12 is followed by 21, mode 29 by 13,
    // and mode 20, the last position, by 0.
    const uint32_t i = cyclePosition(mViewportMode);
    // "Spatial Hash" is outside the cycle: forward goes back to the start.
    setViewportMode(i >= 29 ? cycleMode(0) : cycleMode(i + 1));
}

void ViewportScene::setPreviousViewportMode()
{
    if (stepPainting(false) || stepBaking(false))
        return;
    // Position 0 is tested because subtracting one from an unsigned 0 would wrap, and cycleMode
    // would answer 0 again. Instead it goes to position 29, which is mode 20.
    const uint32_t i = cyclePosition(mViewportMode);
    // A mode outside the cycle goes to the start, the same as when stepping forward.
    if (i == 31)
        setViewportMode(0);
    else
        setViewportMode(cycleMode(i == 0 ? 29 : i - 1));
}

}  // namespace qorv
