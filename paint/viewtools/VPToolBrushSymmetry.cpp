/*
 * Turns pointer and key events into edits of the symmetry settings that a getter yields, while
 * another tool is suspended. startBrushSymmetryTool sets the getter and then swaps the tool in;
 * setActive takes the backup that quitTool may write back. In FineTune the events go to the
 * transform gizmo, whose steps reach the settings through TargetSymmetry::multiply. The other
 * modes look up the mesh under the pointer through the replaceable hooks of sampling(). A finished
 * click ends in restoreSuspended, and deactivation then fires mOnEnd.
 */
#include "paint/viewtools/VPToolBrushSymmetry.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "geometry/MeshEditor.h"
#include "geometry/subdivision/WireframeSubdivision.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/ViewportScene.h"

#include <algorithm>

namespace qorv {

namespace {

// Looks the object up in a freshly gathered list, so a change of the selected project counts at
// once. Null is answered before the list is built.
bool brushSymmetryIsClickable(const SceneObject* object)
{
    if (!object)
        return false;
    const std::vector<SubMeshSceneObject*> meshes = VPToolBrushSymmetry::getClickableObjects();
    return std::find(meshes.begin(), meshes.end(), object) != meshes.end();
}

// The clickable sub-mesh a viewport shows at viewport-local (x, y), with the sample.
SubMeshSceneObject* brushSymmetrySample(Viewport* viewport, float x, float y, Viewport::MouseOverSample& sample)
{
    auto* scene = dynamic_cast<ViewportScene*>(viewport);
    if (!scene)
        return nullptr;
    // Converts the local copies of x and y in place; samplePixel needs the converted pair, so the
    // order matters.
    scene->makeWorldSpace(x, y);
    sample = scene->samplePixel(x, y, false);
    auto* sub = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
    return brushSymmetryIsClickable(sub) ? sub : nullptr;
}

// Reads a vertex laid out as floats: position at 0 to 2, normal at 5 to 7, tangent at 8 to 10.
// Only the position takes the matrix's translation. The directions are not normalised here, so
// their length follows the matrix.
SymmetrySurfacePoint brushSymmetryWorldPoint(const matrix& world, const float* values)
{
    const vec4 p = world.mulPoint(vec4(values[0], values[1], values[2], 1.0f));
    const vec4 n = world.mulVector(vec4(values[5], values[6], values[7], 0.0f));
    const vec4 t = world.mulVector(vec4(values[8], values[9], values[10], 0.0f));
    return {vec3(p.x, p.y, p.z), vec3(n.x, n.y, n.z), vec3(t.x, t.y, t.z)};
}

// The surface point at a pixel and the outline of its polygon, both in world space.
SymmetryPixelSample brushSymmetrySurfaceAt(Viewport* viewport, int x, int y)
{
    SymmetryPixelSample out;
    Viewport::MouseOverSample sample;
    SubMeshSceneObject* sub = brushSymmetrySample(viewport, float(x), float(y), sample);
    const Mesh* mesh = sub ? sub->getMesh() : nullptr;
    if (!mesh || sample.triangle < 0)
        return out;
    // The sample counts triangles from the start of the sub-mesh, the mesh from the start of its
    // index buffer. With firstIndex 300 and sampled triangle 4 this is 100 + 4 = 104.
    const uint32_t triangle = sub->getIndexRange().firstIndex / 3 + uint32_t(sample.triangle);
    MeshEditor::Triangle corners;
    if (!MeshEditor::getTriangle(mesh, triangle, corners))
        return out;
    // Blends all 14 floats of the three corners by the barycentric weights; weights of 0.5, 0.5
    // and 0 give the mean of the first two corners.
    float values[14] = {};
    const float b[3] = {sample.barycentric.x, sample.barycentric.y, sample.barycentric.z};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 14; ++k)
            values[k] += b[c] * corners.corners[c].values[k];
    const matrix& world = sub->getWorldTransform();
    out.hit = true;
    out.point = brushSymmetryWorldPoint(world, values);

    const Mesh::PolyGroup group = MeshEditor::findPolygonGrouping(mesh, triangle);
    std::vector<uint32_t> outline;
    // Summed in 64 bits so that a large group cannot wrap round and pass the test. When the group
    // does not fit the index buffer the outline stays empty, but the hit and its point still
    // stand.
    if (mesh->indices && uint64_t(group.firstIndex) + uint64_t(group.triangleCount) * 3 <= mesh->indexCount)
        WireframeSubdivision::getPolygonIndices(outline, mesh->indices, group.firstIndex / 3, group.triangleCount,
                                                false);
    for (uint32_t vertex : outline) {
        MeshEditor::Vertex v;
        if (MeshEditor::getVertex(mesh, vertex, v))
            out.outline.push_back(brushSymmetryWorldPoint(world, v.values));
    }
    return out;
}

// Returns 0 on a miss and leaves `pivot` as it was, so callers must test the id before they use
// the frame.
uint64_t brushSymmetryObjectAt(Viewport* viewport, float x, float y, matrix& pivot)
{
    Viewport::MouseOverSample sample;
    SubMeshSceneObject* sub = brushSymmetrySample(viewport, x, y, sample);
    if (!sub)
        return 0;
    pivot = sub->getWorldTransformPivot();
    return sub->id;
}

// One instance shared by all tools without a getter, or whose getter yields null; their edits land
// here and last until the program ends.
BrushSymmetrySettings& brushSymmetryDefaultSettings()
{
    static BrushSymmetrySettings dummy;
    return dummy;
}

}  // namespace

// ---- TargetSymmetry ----

matrix TargetSymmetry::getLocalTransform() const { return mTool->getSymmetrySettings().getLocalTransform(); }

matrix TargetSymmetry::getTransform(bool)
{
    const BrushSymmetrySettings& s = mTool->getSymmetrySettings();
    return s.getTrackedTransform().mul44(s.getLocalTransform());
}

// Stores inverse(tracked) x moved, so that tracked x stored gives the moved frame again when
// getTransform next puts the two together. The pivot, scale and text arguments are ignored.
void TargetSymmetry::multiply(const matrix& m, bool local, bool, bool, const char*)
{
    BrushSymmetrySettings& s = mTool->getSymmetrySettings();
    const matrix tracked = s.getTrackedTransform();
    matrix inverse = tracked;
    // A tracked frame that cannot be inverted falls back to a default matrix in place of a
    // half-computed inverse.
    if (!inverse.invertAffine())
        inverse = matrix();
    // The gizmo hands local steps in the frame's own axes and world steps in the world's.
    const matrix frame = tracked.mul44(s.getLocalTransform());
    const matrix moved = local ? frame.mul44(m) : m.mul44(frame);
    s.attachment[s.activeSlot()] = inverse.mul44(moved);
    mTool->mOnChanged(nullptr);
}

// ---- VPToolBrushSymmetry ----

VPToolBrushSymmetry::Sampling& VPToolBrushSymmetry::sampling()
{
    // Returned by reference, so assigning a hook replaces it for all instances of the tool. Either
    // hook may be empty; the callers test for that.
    static Sampling sSampling{&brushSymmetrySurfaceAt, &brushSymmetryObjectAt};
    return sSampling;
}

VPToolBrushSymmetry::VPToolBrushSymmetry(ClickMode mode)
    : VPToolTransform(nullptr, kHandleFlags, kType, "Symmetry"), mClickMode(mode)
{
    mTarget = new TargetSymmetry(this);
    // Has to run before toolSettings(), which dereferences mToolSettings.
    loadSettings();
    // The gizmo never selects scene objects under this tool.
    toolSettings().selectionEnabled = false;
    // The getter is not set yet at this point, so this copies the shared defaults; setActive takes
    // the backup that counts.
    mBackup = getSymmetrySettings();
}

void VPToolBrushSymmetry::loadSettings() { _loadSettings<SymmetryToolSettings>(); }

VPToolBrushSymmetry::SymmetryToolSettings& VPToolBrushSymmetry::getSettings()
{
    // Made on first use. The cast below relies on nothing but a SymmetryToolSettings being stored
    // under kType.
    std::unique_ptr<Settings>& entry = Prefs[kType];
    if (!entry)
        entry = std::make_unique<SymmetryToolSettings>();
    return static_cast<SymmetryToolSettings&>(*entry);
}

VPToolBrushSymmetry::SymmetryToolSettings& VPToolBrushSymmetry::toolSettings()
{
    return static_cast<SymmetryToolSettings&>(*mToolSettings);
}

// Asks the getter anew at each call, so the owner may switch to other settings, or to null, while
// the tool runs.
BrushSymmetrySettings& VPToolBrushSymmetry::getSymmetrySettings()
{
    BrushSymmetrySettings* edited = mGetSettings ? mGetSettings() : nullptr;
    return edited ? *edited : brushSymmetryDefaultSettings();
}

std::vector<SubMeshSceneObject*> VPToolBrushSymmetry::getClickableObjects()
{
    if (!LayerProject::selected)
        return {};
    return LinkedMeshes::getPaintableMeshes(*LayerProject::selected);
}

void VPToolBrushSymmetry::setActive(bool active)
{
    ToolState& state = ToolState::editor();
    // Without a suspended tool behind it the flag stays false, and quitTool and restoreSuspended
    // do nothing.
    if (active)
        mSuspendedActivation = state.hasSuspendedTool() && state.getActiveTool() == this;
    VPToolTransform::setActive(active);
    if (!active && mSuspendedActivation) {
        // Cleared before the callback, so an owner that quits the tool from mOnEnd finds nothing
        // left to restore.
        mSuspendedActivation = false;
        WindowSystem::lockMouse(false);
        mOnEnd(nullptr);
    }
    // Taken on deactivation too, after mOnEnd has run.
    mBackup = getSymmetrySettings();
}

void VPToolBrushSymmetry::restoreSuspended()
{
    if (!mSuspendedActivation)
        return;
    // Keep this tool alive while the tool state lets go of it.
    SmartReference<VPTool> self(this);
    ToolState::editor().restoreActiveTool();
}

void VPToolBrushSymmetry::quitTool(bool keep)
{
    if (!mSuspendedActivation)
        return;
    // Goes to the getter itself rather than through getSymmetrySettings, so the shared defaults
    // are never overwritten with a backup. The write must come before restoreSuspended, because
    // deactivation retakes mBackup and fires mOnEnd.
    if (!keep && mGetSettings) {
        if (BrushSymmetrySettings* edited = mGetSettings())
            *edited = mBackup;
    }
    restoreSuspended();
}

void VPToolBrushSymmetry::animate()
{
    VPToolTransform::animate();
    if (!getSymmetrySettings().enabled)
        quitTool(false);
}

void VPToolBrushSymmetry::globalInputKey(const Input& input)
{
    VPTool::globalInputKey(input);
    if (input.keys[Input::Escape].pressed)
        quitTool(false);
}

bool VPToolBrushSymmetry::handleAvailable(SubHandle handle) const
{
    // Relies on the order of the SubHandle values: all those from TranslateX to RotateZ count as
    // plain moves and turns.
    if (handle >= TranslateX && handle <= RotateZ)
        return true;
    // Sliding a mirror within its own plane: the one disc that keeps the plane where it is.
    return handle == TranslateYZ && const_cast<VPToolBrushSymmetry*>(this)->getSymmetrySettings().type ==
                                        BrushSymmetrySettings::Mirror;
}

uint64_t VPToolBrushSymmetry::getObjectIDUnderMouse(const VPInputParams& params) const
{
    if (!params.viewport || !sampling().object)
        return 0;
    matrix pivot;
    return sampling().object(params.viewport, params.x, params.y, pivot);
}

bool VPToolBrushSymmetry::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    if (mClickMode == FineTune)
        return VPToolTransform::mouseDown(params);
    // Aligning to geometry places the symmetry on the press itself, and a press that misses the
    // meshes is declined.
    if (mClickMode == Align && toolSettings().alignment == AlignGeometry)
        return screenSelect(params, false);
    // A click with no move before it still finds what is under the pointer.
    mHoverObjectID = getObjectIDUnderMouse(params);
    mPressedObjectID = mHoverObjectID;
    return mPressedObjectID != 0;
}

// In Align each move writes straight to the edited settings, but mOnChanged waits for the release
// in mouseUp.
void VPToolBrushSymmetry::mouseMove(const VPInputParams& params)
{
    switch (mClickMode) {
    case Align:
        mHoverObjectID = getObjectIDUnderMouse(params);
        screenSelect(params, false);
        break;
    case PickObject:
        mHoverObjectID = getObjectIDUnderMouse(params);
        break;
    case FineTune:
        VPToolTransform::mouseMove(params);
        break;
    }
    // Kept for drawing: the wireframe hints and the polygon preview use the last pointer position
    // and its viewport.
    mLastInput = params;
}

void VPToolBrushSymmetry::mouseDrag(const VPInputParams& params)
{
    if (mClickMode == FineTune) {
        VPToolTransform::mouseDrag(params);
        mLastInput = params;
        return;
    }
    mouseMove(params);
}

void VPToolBrushSymmetry::mouseUp(const VPInputParams& params)
{
    if (mClickMode == FineTune) {
        VPToolTransform::mouseUp(params);
        return;
    }
    const uint64_t pressed = mPressedObjectID;
    // Cleared before the button test, so the release of another button also drops a pending pick.
    mPressedObjectID = 0;
    if (params.button != 1)
        return;
    if (mClickMode == PickObject) {
        // Press and release must be on the same object. Pressed on 5 and released over 7, nothing
        // is attached and the tool stays for another try.
        if (pressed == 0 || pressed != mHoverObjectID)
            return;
        getSymmetrySettings().objectId = pressed;
    } else {
        if (!screenSelect(params, false))
            return;
        // The owner hears of the change and the alignment while the tool is still in place; mOnEnd
        // follows when it is deactivated.
        mOnChanged(nullptr);
        mOnAligned(nullptr);
    }
    restoreSuspended();
}

// Forgets the whole input, whichever viewport goes, so that no raw pointer to a deleted one is
// left for drawing to compare or sample.
void VPToolBrushSymmetry::viewportGettingDeleted(Viewport*) { mLastInput = VPInputParams(); }

void VPToolBrushSymmetry::alignToPosition(const vec3& position, const vec3& normal, const vec3& tangent)
{
    symmetryAlignToPosition(getSymmetrySettings(), position, normal, tangent);
}

bool VPToolBrushSymmetry::screenSelect(const VPInputParams& params, bool preview)
{
    Viewport* viewport = params.viewport;
    if (toolSettings().alignment == AlignObject) {
        matrix pivot;
        const uint64_t id = sampling().object ? sampling().object(viewport, params.x, params.y, pivot) : 0;
        if (id == 0)
            return false;
        if (!preview)
            symmetryAlignToObject(getSymmetrySettings(), pivot);
        return true;
    }
    if (!sampling().surface)
        return false;
    const int x = int(params.x), y = int(params.y);
    // An exclusive or: with polygonSnap on, holding Shift gives the averaged surface, and with it
    // off, Shift gives the snap.
    const bool polygonMode = isShiftDown() != toolSettings().polygonSnap;
    const SymmetrySampler sample = [viewport](int px, int py) { return sampling().surface(viewport, px, py); };
    SymmetrySurfacePoint result;
    SymmetryPolygonSnap snap;
    const bool hit = symmetrySurfaceAlignment(x, y, int(params.viewWidth), int(params.viewHeight), polygonMode,
                                              sample, result, &snap);
    if (preview) {
        if (polygonMode && snap.kind != SymmetryPolygonSnap::None)
            drawPolygonPreview(sample(x, y), snap);
        // The polygon decides in polygon mode: a hit there is a hit even when it snaps to
        // nothing.
        return polygonMode ? snap.kind != SymmetryPolygonSnap::None : hit;
    }
    if (hit)
        alignToPosition(result.position, result.normal, result.tangent);
    return hit;
}

SmartReference<VPToolBrushSymmetry> startBrushSymmetryTool(VPToolBrushSymmetry::ClickMode mode,
                                                           Function<BrushSymmetrySettings*()> getter)
{
    // The getter must be set before the tool is suspended in, since activation takes its backup
    // through it. On refusal the local reference lets the new tool go.
    SmartReference<VPToolBrushSymmetry> tool(new VPToolBrushSymmetry(mode));
    tool->mGetSettings = std::move(getter);
    if (!ToolState::editor().suspendActiveTool(SmartReference<VPTool>(tool.get())))
        return nullptr;
    return tool;
}

}  // namespace qorv
