/*
 * Keeps a camera's state consistent across scene files, undo history, animation and the viewport,
 * and answers the lens and post effect panel. The stored state has two parts: the track (view,
 * angles, orbit distance, speeds) and the settings. The main undo history carries just the
 * settings, the secondary history has a block of its own for the track, and other writes put both
 * into one block. After a read, readFinalize has to run, because it takes the view matrix from the
 * object's world transform. Between ticks noteViewChange gathers motion state, which update then
 * publishes and resets.
 */
#include "scene/camera/CameraSceneObject.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/SerializerWrite.h"
#include "gui/Dial.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "render/post/PostEffect.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/camera/VPToolCamera.h"

#include <sys/stat.h>

#include <cmath>

namespace qorv {

bool CameraSceneObject::sPreviewLimits = true;
std::vector<std::string> CameraSceneObject::sPresetApertures;

namespace {

constexpr int32_t kToneMapAgX = 4;

// Bounds of the values a file may hand the camera.
constexpr float kMinFov = 0.1f, kMaxFov = 150.0f;
constexpr float kMinOrthoSize = 0.001f, kMaxOrthoSize = 100000.0f;
constexpr uint32_t kMaxMotionBlurSamples = 65536;

// One NaN or infinity among the values rejects the whole array, so a damaged matrix is refused as
// a unit and not mixed with the old one.
bool finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

}  // namespace

CameraSceneObject::CameraSceneObject(Scene* scene) : TransformSceneObject(scene), mPostEffect(new PostEffect())
{
    mPostEffect->toneMap = kToneMapAgX;
    // Both views start out equal, so the camera shows no motion before its first change.
    previousView = view;
    moveSpeed = getMoveSpeed();
    panSpeed = getPanSpeed(true);
    // The post effect has to exist by now, since its fields are handed to the animator here.
    registerAnimatedProperties();
}

CameraSceneObject::~CameraSceneObject()
{
    // The scene holds a plain pointer to its active camera; left set, it would dangle once this
    // object is gone. Another active camera is left alone.
    if (scene && scene->camera == this)
        scene->camera = nullptr;
}

void CameraSceneObject::registerAnimatedProperties()
{
    AnimatedPropertySet& set = animator->properties;
    // The fields are registered by address, so this PostEffect must stay the same object for the
    // camera's lifetime; changes go into it and do not replace it.
    PostEffect& p = *mPostEffect;
    const int32_t dof = set.registerPropertyGroup("Depth Of Field");
    set.registerAnimatedProperty("Focus Distance", dofFocusDistance, dof, nullptr);
    set.registerAnimatedProperty("Aperture", dofAperture, dof, nullptr);
    set.registerAnimatedProperty("Anamorphic Ratio", dofRatio, dof, nullptr);
    set.registerAnimatedProperty("Rotation Degrees", aperture.rotation, dof, nullptr);
    const int32_t flare = set.registerPropertyGroup("Flare");
    set.registerAnimatedProperty("Strength", flareStrength, flare, nullptr);
    set.registerAnimatedProperty("Coating Color", flareCoating, flare, nullptr);
    set.registerAnimatedProperty("Size", flareSize, flare, nullptr);
    const int32_t grain = set.registerPropertyGroup("Grain");
    set.registerAnimatedProperty("Mode", p.filmGrainMode, grain, nullptr, 0, 2);
    set.registerAnimatedProperty("Intensity", p.filmGrainIntensity, grain, nullptr, 0.0f, 1.0f);
    set.registerAnimatedProperty("Scale", p.filmGrainTilingMode, grain, nullptr, 0, 2);
    set.registerAnimatedProperty("Dirt Intensity", p.filmGrainDirtIntensity, grain, nullptr, 0.0f, 1.0f);
    set.registerAnimatedProperty("Dirt Density", p.filmGrainDirtDensity, grain, nullptr, 0.0f, 100.0f);
    set.registerAnimatedProperty("Dirt Size", p.filmGrainDirtSize, grain, nullptr, 0.0f, 1.0f);
    const int32_t viewGroup = set.registerPropertyGroup("View");
    set.registerAnimatedProperty("Field Of View", view.fieldOfView, viewGroup, nullptr);
    const int32_t post = set.registerPropertyGroup("Post Effect");
    set.registerAnimatedVector("Brightness", &p.brightness.x, post, nullptr, true);
    set.registerAnimatedVector("Contrast", &p.contrast.x, post, nullptr, true);
    set.registerAnimatedVector("Bias", &p.bias.x, post, nullptr, true);
    set.registerAnimatedVector("Saturation", &p.saturation.x, post, nullptr, true);
    set.registerAnimatedVector("BloomColor", &p.bloomColor.x, post, nullptr, true);
    set.registerAnimatedVector("Vignette", &p.vignette.x, post, nullptr, true);
    set.registerAnimatedVector("Chromatic Aberration", &p.chromaticAberration.x, post, nullptr, true);
    // Passing the Post Effect group as the second argument places Misc beneath it, not beside it.
    const int32_t misc = set.registerPropertyGroup("Misc", post);
    set.registerAnimatedProperty("Sharpen", p.sharpen, misc, nullptr);
    set.registerAnimatedProperty("Sharpen Limit", p.sharpenLimit, misc, nullptr);
    set.registerAnimatedProperty("Bloom Size", p.bloomSize, misc, nullptr);
    set.registerAnimatedProperty("Vignette Curve", p.vignetteCurve, misc, nullptr);
    set.registerAnimatedProperty("Barrel", p.barrel, misc, nullptr);
}

void CameraSceneObject::setKeyFrameRecording(const char* property, bool record)
{
    // Recording is the inverse of the lock. A name that was not registered is silently ignored.
    if (AnimatedPropertySet::Property* p = animator->properties.findAnimatedProperty(property))
        p->locked = !record;
}

// ---- Motion hints ----

void CameraSceneObject::noteViewChange()
{
    // Copies the view just before the first change after an update. Later changes in the same tick
    // leave the copy alone: if a view moves from A to B to C, previousView stays A. Callers
    // therefore have to call this before they touch the view.
    if (mMotionHistory && !mViewChanged)
        previousView = view;
    mViewChanged = true;
}

void CameraSceneObject::update()
{
    // The per-tick follow step runs here, before the hints of the tick are published, so
    // a followed target's move shows in this tick's motion hints.
    checkFollowTarget();
    // previousView keeps the older view just when the view changed and history was intact.
    // Otherwise it catches up with the current view below: in the tick after a move, or after the
    // history was dropped, the two views are equal and imply no motion.
    const bool both = mViewChanged && mMotionHistory;
    mMotionHint = mViewChanged;
    mMotionHistoryHint = mMotionHistory;
    mViewChanged = false;
    // A dropped history lasts for one update: that tick publishes false, and the next publishes
    // true unless something clears it again.
    mMotionHistory = true;
    if (!both)
        previousView = view;
}

// ---- Files and history ----

void CameraSceneObject::writeCameraTrackBlock(Serializer::Hint, WriteBlock& block) const
{
    // The stored angles come from generateAngles, not from the angles member.
    float generated[3];
    generateAngles(generated);
    block.write("camFOV", view.fieldOfView);
    block.write("camOsca", view.orthoHeight);
    block.write("camMat", view.transform);
    block.write("angles", generated, 3);
    block.write("orbitR", orbitRadius);
    block.write("velMov", moveSpeed);
    block.write("velPan", panSpeed);
    block.write("panMult", panSpeedFactor);
    block.write("autoMov", autoMoveSpeed);
    block.write("autoPan", autoPanSpeed);
}

void CameraSceneObject::readCameraTrackBlock(Serializer::Hint hint, const ReadBlock& block)
{
    float value = 0.0f;
    // A missing key or a value that is not finite keeps the current field of view; others are
    // clamped, so 200 becomes 150 and 0 becomes 0.1.
    if (block.read("camFOV", &value) && std::isfinite(value))
        view.fieldOfView = std::fmin(std::fmax(value, kMinFov), kMaxFov);
    if (block.read("camOsca", &value) && std::isfinite(value))
        view.orthoHeight = std::fmin(std::fmax(value, kMinOrthoSize), kMaxOrthoSize);
    matrix m;
    if (block.read("camMat", &m) && finite(m.m, 16))
        view.transform = m;
    // NaN angles are let through here; readFinalize replaces them.
    block.read("angles", angles, 3);
    block.read("orbitR", &orbitRadius);
    block.read("velMov", &moveSpeed);
    block.read("velPan", &panSpeed);
    block.read("panMult", &panSpeedFactor);
    block.read("autoMov", &autoMoveSpeed);
    block.read("autoPan", &autoPanSpeed);
    // The history track holds no sticky distance, so it is worked out again from the restored
    // view: the vector from camera to focus point is projected on the backward axis and negated.
    // With the camera at z = 10, backward axis (0, 0, 1) and the focus point at the origin, d.z is
    // -10 and the distance is 10. This has to follow the matrix read above.
    if (hint == Serializer::HintSecondaryHistoryA && dofAutoFocus) {
        const vec4 d = dofFocusPoint - viewPosition();
        const vec4 axis = viewAxis();
        dofAutoFocusDistance = -(d.x * axis.x + d.y * axis.y + d.z * axis.z);
    }
}

void CameraSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    WriteBlock block("CamSO", serializer);
    // Leaving the track out keeps an undo of some other setting from moving the camera back;
    // navigation is undone through the CamSOSUB block.
    if (serializer.hint != Serializer::HintUndoHistory)
        writeCameraTrackBlock(serializer.hint, block);
    block.write("camMode", view.projection);
    block.write("camNear", view.nearScale);
    block.write("camFar", view.farPlane);
    block.write("sfFrame", safeFrame);
    block.write("sfAlpha", safeFrameAlpha);
    block.write("orbit", orbit);
    std::string pfx;
    mPostEffect->toString(pfx);
    block.write("pfx", pfx);
    block.write("dofMode", uint32_t(dofMode));
    block.write("dofRot", aperture.rotation);
    block.write("dofShape", dofShape);
    block.write("dofFauto", dofAutoFocus);
    if (serializer.hint == Serializer::HintSceneFile && dofAutoFocus) {
        // A file keeps the sticky distance and the point on the view axis it stands for.
        const float d = dofAutoFocusDistance;
        block.write("dofFdist", d);
        block.write("dofFpt", viewPosition() - viewAxis() * d);
    } else {
        // Outside scene files the manual distance and the focus point are stored as they are, so
        // undo brings back the exact point.
        block.write("dofFdist", dofFocusDistance);
        block.write("dofFpt", dofFocusPoint);
    }
    block.write("dofAper", dofAperture);
    block.write("dofRatio", dofRatio);
    block.write("lfStrth", flareStrength);
    block.write("lfCoat", flareCoating);
    block.write("lfSize", flareSize);
    block.write("mbEnable", motionBlur);
    block.write("mbbLoop", motionBlurLoop);
    block.write("mbSpeed", shutterTime);
    block.write("mbCount", motionBlurSamples);
    block.write("limUse", sPreviewLimits);
    block.write("limPanM", panLimitMode);
    block.write("limNear", limits.nearOn);
    block.write("limFar", limits.farOn);
    block.write("limMinR", limits.minRadius);
    block.write("limMaxR", limits.maxRadius);
    block.write("limAng", limits.angleOn, 3);
    block.write("limMinA", limits.minAngle, 3);
    block.write("limMaxA", limits.maxAngle, 3);
    block.write("limOffA", limits.offset, 3);
    block.write("lookAtID", lookAtTargetId);
    block.write("lookLag", lookLag);
    block.write("lookEnbl", followTarget);
    block.commit();
}

void CameraSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    // Set before the early return below, so a camera whose block is missing is movable too.
    flags |= FlagGizmoMovable;
    FindBlock block("CamSO", serializer);
    if (!block.found())
        return;
    // Has to run before the focus point fallback further down, which uses the view's position and
    // axis. In main undo data the track keys are absent, and the current view stays.
    readCameraTrackBlock(serializer.hint, block);

    uint32_t mode = 0;
    // Values above the last known projection become orthographic.
    if (block.read("camMode", &mode))
        view.projection = mode > View::kOrthographic ? View::kOrthographic : mode;
    block.read("camNear", &view.nearScale);
    block.read("camFar", &view.farPlane);
    block.read("sfFrame", &safeFrame);
    block.read("sfAlpha", &safeFrameAlpha);
    block.read("orbit", &orbit);

    uint32_t controlKind = 0;  // its value means nothing any more
    // Just the presence of either key matters: it marks the older layout, handled further down.
    const bool oldLayout = block.read("camCtl", &controlKind) || block.read("control", &controlKind);

    std::string pfx;
    if (block.read("pfx", &pfx))
        mPostEffect->fromString(pfx);

    bool dofOn = false;
    // The older on/off key takes precedence, and dofMode is looked up just when that key is
    // absent. Comparing as unsigned turns a stored negative mode into a large number, which is
    // capped at DofRayTraced.
    if (block.read("dofOn", &dofOn))
        dofMode = dofOn ? DofPostEffect : DofOff;
    else if (uint32_t m = 0; block.read("dofMode", &m))
        dofMode = int32_t(m > uint32_t(DofRayTraced) ? uint32_t(DofRayTraced) : m);

    block.read("dofFdist", &dofFocusDistance);
    // A scene file saved with sticky focus on keeps the sticky distance under this same key, so
    // both fields take it.
    dofAutoFocusDistance = dofFocusDistance;
    block.read("dofFauto", &dofAutoFocus);
    // Without a stored point, sticky focus gets one on the view axis. From z = 10 with backward
    // axis (0, 0, 1) and distance 4, the point is (0, 0, 6). The sticky flag has to be read before
    // this test.
    if (!block.read("dofFpt", &dofFocusPoint) && dofAutoFocus)
        dofFocusPoint = viewPosition() - viewAxis() * dofFocusDistance;
    block.read("dofAper", &dofAperture);
    block.read("dofRatio", &dofRatio);

    std::string shape;
    // A stored path that does not name a picture file is not opened; an empty path is passed in
    // its place. A missing or empty entry leaves the current aperture loaded.
    if (block.read("dofShape", &shape) && !shape.empty())
        loadApertureShape(isShapePicture(shape) ? shape : std::string(), true);

    // Read after the shape is loaded, so the stored rotation stands whatever loading did to the
    // aperture.
    block.read("dofRot", &aperture.rotation);
    block.read("lfStrth", &flareStrength);
    block.read("lfCoat", &flareCoating);
    block.read("lfSize", &flareSize);
    block.read("mbEnable", &motionBlur);
    block.read("mbbLoop", &motionBlurLoop);
    block.read("mbSpeed", &shutterTime);
    // Kept between 1 and 65536, so a stored 0 still gives one sample.
    if (uint32_t samples = 0; block.read("mbCount", &samples))
        motionBlurSamples = samples < 1 ? 1 : samples > kMaxMotionBlurSamples ? kMaxMotionBlurSamples : samples;
    // In the older layout the orbit distance sits in a separate block and the camera matrix is the
    // one to trust. It is pushed into the object's transform because readFinalize copies the other
    // way and would otherwise overwrite the view just read.
    if (oldLayout) {
        FindBlock control("CamSOCtl", serializer);
        control.read("radius", &orbitRadius);
        setWorldTransform(view.transform);
    }

    block.read("limUse", &sPreviewLimits);
    // An unknown mode falls back to no limit, not to the nearest known mode.
    if (uint32_t m = 0; block.read("limPanM", &m))
        panLimitMode = m > PanYOnly ? PanNone : m;
    // The per-axis pan locks are not stored, so they are brought in line with the mode just read.
    onChangePanMode(nullptr, this);
    block.read("limNear", &limits.nearOn);
    block.read("limFar", &limits.farOn);
    block.read("limMinR", &limits.minRadius);
    block.read("limMaxR", &limits.maxRadius);
    block.read("limAng", limits.angleOn, 3);
    block.read("limMinA", limits.minAngle, 3);
    block.read("limMaxA", limits.maxAngle, 3);
    block.read("limOffA", limits.offset, 3);

    block.read("lookAtID", &lookAtTargetId);
    block.read("lookLag", &lookLag);
    block.read("lookEnbl", &followTarget);
    // An id of 0 means no target, so nothing is left to resolve; any other id still awaits its
    // look-up.
    mTargetResolved = lookAtTargetId == 0;
}

void CameraSceneObject::writeHistoryExtra(Serializer& serializer) const
{
    SceneObject::writeHistoryExtra(serializer);
    // Just this history track carries the camera's movement; under other hints the base data is
    // all that is written.
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    WriteBlock block("CamSOSUB", serializer);
    writeCameraTrackBlock(serializer.hint, block);
    block.commit();
}

void CameraSceneObject::readHistoryExtra(Serializer& serializer)
{
    // The base reads under every track: left unread, its outline block would be taken
    // by the next object's look-up in the same state.
    SceneObject::readHistoryExtra(serializer);
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    FindBlock block("CamSOSUB", serializer);
    if (block.found())
        readCameraTrackBlock(Serializer::HintSecondaryHistoryA, block);
}

void CameraSceneObject::readFinalize(Serializer::Hint)
{
    // One NaN is enough to discard all three angles and derive them again.
    if (std::isnan(angles[0]) || std::isnan(angles[1]) || std::isnan(angles[2]))
        generateAngles(angles);
    // The object's transform decides where the camera is. Normalising the axes takes out any scale
    // or shear inherited from parents, so the view keeps unit, perpendicular axes.
    view.transform = getWorldTransform();
    view.transform.orthoNormalize();
    // The view may have jumped, so the next update reports no usable history.
    mMotionHistory = false;
}

// ---- Small operations ----

void CameraSceneObject::scaleUnits(float factor, bool importOnly)
{
    moveSpeed *= factor;
    panSpeed *= factor;
    orbitRadius *= factor;
    dofFocusPoint *= factor;
    dofFocusDistance *= factor;
    // The keys need the same factor, or playback would bring back focus distances in the old
    // units. The name has to match the one registered for this property.
    if (animator)
        animator->scaleKeyFrameValues("Focus Distance", factor);
    TransformSceneObject::scaleUnits(factor, importOnly);
    mMotionHistory = false;
}

bool CameraSceneObject::rayIntersect(const vec4& o, const vec4& d, float& distance, bool meshesOnly, float size,
                                     bool perspective) const
{
    if (meshesOnly)
        return false;
    // A ray that starts practically at the camera itself, as when looking through it, does not
    // pick it.
    const float originLengthSquared = o.x * o.x + o.y * o.y + o.z * o.z;
    if (originLengthSquared < 0.000001f)
        return false;
    const float along = o.x * d.x + o.y * d.y + o.z * d.z;
    // Negative means the ray heads towards the camera. The negated test also turns away NaN.
    if (!(along < 0.0f))
        return false;
    // Removing the part along the ray leaves the perpendicular from the camera to the ray, and its
    // length is the miss distance. This holds for a unit direction.
    const vec4 offset = o - d * along;
    const float miss = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // 0.382683 is sin 22.5°: the radius is 0.028 of the distance in a 45° view.
    const float radius = perspective
                             ? 0.028f * std::sqrt(originLengthSquared) * std::sin(size * 0.5f * 0.017453292f) / 0.382683f
                             : 0.028f * size;
    if (!(radius >= miss))
        return false;
    distance = miss;
    return true;
}

void CameraSceneObject::insertTools(std::vector<SmartReference<VPTool>>& tools, uint32_t afterType)
{
    SmartReference<VPTool> made[3] = {new VPToolCamera(id), new VPToolFocus(id), new VPToolCenterCamera(id)};
    // Starts at the end, so the tools are appended when no type matches.
    auto at = tools.end();
    for (auto it = tools.begin(); it != tools.end(); ++it)
        if (*it && (*it)->getType() == afterType) {
            // Stopping at the first match puts the three tools right behind it in their listed
            // order. The insertion waits until after the loop because it may invalidate the
            // iterators.
            at = it + 1;
            break;
        }
    tools.insert(at, std::begin(made), std::end(made));
}

void CameraSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools)
{
    const std::vector<uint32_t>& order = VPTool::getSortedSceneTransformTools();
    insertTools(tools, order.empty() ? 0u : order.back());
}

void CameraSceneObject::getBackdrops(std::vector<const Backdrop*>& list) const
{
    // Cleared first, so a camera without a scene yields an empty list and not stale pointers. The
    // pointers refer into the scene objects and are valid just as long as those live.
    list.clear();
    if (!scene || !scene->root)
        return;
    // An explicit stack: scene trees from files may be deeper than the call stack allows.
    std::vector<const SceneObject*> pending{scene->root.get()};
    while (!pending.empty()) {
        const SceneObject* o = pending.back();
        pending.pop_back();
        // A hidden backdrop is left out, yet its children are still visited below.
        if (o->getType() == BackdropSceneObject::kType && !o->hidden)
            list.push_back(&static_cast<const BackdropSceneObject*>(o)->backdrop);
        // Pushed in reverse so the first child is popped first: for children A and B, B goes on
        // the stack before A, and A's whole subtree comes out before B.
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
            if (*it)
                pending.push_back(it->get());
    }
}

// ---- Lens ----

void CameraSceneObject::onChangeFOV(Control*, CameraSceneObject* camera)
{
    if (camera)
        camera->focalLength = camera->view.getFocalLength(0.0f);
}

void CameraSceneObject::onChangeFocalLength(Control*, CameraSceneObject* camera)
{
    if (camera)
        camera->view.setFocalLength(camera->focalLength);
}

void CameraSceneObject::setFocalLength(float millimetres)
{
    // The negated comparison catches NaN along with zero and negative lengths; the second test
    // catches infinity.
    if (!(millimetres > 0.0f) || !std::isfinite(millimetres))
        return;
    focalLength = millimetres;
    view.setFocalLength(millimetres);
}

bool CameraSceneObject::isShapePicture(const std::string& path)
{
    struct stat info;
    // The extension is tested first, so other names never reach the disk. stat follows symbolic
    // links, so a link to a regular picture file passes.
    return FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL) && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

void CameraSceneObject::loadApertureShape(const std::string& path, bool fixLegacy)
{
    // Not even the circle could be read (no device, no data folder): the path still names
    // the circle, so a file written now does not lose which shape the camera uses.
    const std::string loaded = aperture.loadFromFile(path, fixLegacy);
    dofShape = loaded.empty() ? std::string(Aperture::DefaultPath) : loaded;
}

void CameraSceneObject::onChangeApertureShape(Control* control, CameraSceneObject* camera)
{
    if (!camera)
        return;
    const auto* list = dynamic_cast<const ListBox*>(control);
    // A control that is not a list box counts as having no selection. That case, and an index
    // beyond the presets, loads with an empty path.
    const int index = list ? list->getSelectedItem() : -1;
    const bool preset = index >= 0 && size_t(index) < sPresetApertures.size();
    camera->loadApertureShape(preset ? sPresetApertures[size_t(index)] : std::string(), false);
}

void CameraSceneObject::onCustomApertureShape(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, FileType::IMAGE_ALL) || chosen.empty())
        return;
    camera->loadApertureShape(chosen.front(), false);
    // A custom picture matches no preset, so the list must not go on showing one as chosen.
    // Cancelling returns earlier and keeps the selection.
    if (ListBox* list = camera->apertureList.get())
        list->selectNone();
}

uint64_t CameraSceneObject::getSelectedApertureTick() const
{
    const Dial* dial = fStopDial.get();
    // 0 stands both for the first tick and for a panel that is not open.
    return dial ? dial->getSelectedIndex() : 0;
}

void CameraSceneObject::setAperture(uint64_t tick)
{
    Dial* dial = fStopDial.get();
    // A tick past the end of the dial, or a closed panel, changes nothing. dofAperture is not
    // written here directly.
    if (dial && tick < dial->getTicks().size())
        dial->setTick(unsigned(tick));
}

// Copies into the existing object because the animated properties point at its fields; swapping in
// a new one would leave them dangling.
void CameraSceneObject::setPostEffect(const PostEffect& effect)
{
    // A plain copy: the curves are members, so the copy's curve links point at its own
    // splines, and the lookup textures are counted references.
    *mPostEffect = effect;
}

void CameraSceneObject::onLoadPost(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, FileType::TypeList(FileType::TYPE_LQPOST)) || chosen.empty())
        return;
    // Loads into the camera's own effect object, which keeps its animated fields in place.
    camera->getPostEffect().fromFile(chosen.front().c_str());
}

void CameraSceneObject::onSavePost(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    std::string path;
    if (!FileSystem::fileSave(path, FileType::TypeList(FileType::TYPE_LQPOST)) || path.empty())
        return;
    camera->getPostEffect().toFile(path.c_str());
}

}  // namespace qorv
