/*
 * Connects the transform gizmo to a texture projector's placement, held either in a Projector or
 * in a material's own floats. A target builds a matrix from translation, rotation and scale,
 * shifted by the centre of the meshes it covers; setTransform() takes the same centre off again
 * before storing. The tool leaves the mouse work to VPToolTransform, runs its own callbacks
 * afterwards and draws a yellow box around the bounds. Drawing refreshes the target's bounds
 * before the gizmo and the box use them.
 */
#include "viewport/VPProjectorTools.h"

#include "app/Input.h"
#include "core/TransformComponents.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/Projector.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qorv {

namespace {

// A view of the three floats, or of none when fewer are given (they would be read past
// their end).
Slice<float> projectorTriple(Slice<float> floats)
{
    return floats.data && floats.count >= 3 ? floats : Slice<float>();
}

// The slice must hold at least three floats when its data is not null, since the count is not
// checked here.
vec3 projectorTripleOr(const Slice<float>& floats, const vec3& fallback)
{
    return floats.data ? vec3(floats.data[0], floats.data[1], floats.data[2]) : fallback;
}

void projectorUndoName(const char* text, const char* suffix)
{
    History::setUndoHint((std::string(text ? text : "") + suffix).c_str());
}

}  // namespace

// ---- Targets -------------------------------------------------------------------------

matrix ToolTargetProjectorBase::buildTransform(int scaleMode)
{
    const vec4 c = getBoundsCenter(), e = getBoundsExtents();
    const vec3 t = projectorTripleOr(getTranslation(), vec3(0, 0, 0));
    const vec3 r = projectorTripleOr(getRotation(), vec3(0, 0, 0));
    const vec3 s = projectorTripleOr(getScale(), vec3(1, 1, 1));
    matrix m;
    m.m[12] = t.x + c.x;
    m.m[13] = t.y + c.y;
    m.m[14] = t.z + c.z;
    m.rotate(r.y, 1);
    m.rotate(r.x, 0);
    m.rotate(r.z, 2);
    // The extents are full sizes, hence the half: an extent of 4 with scale 1 gives a factor of 2,
    // and the box from -1 to 1 becomes 4 wide.
    if (scaleMode == 1)
        m.scale(vec3(s.x * e.x * 0.5f, s.y * e.y * 0.5f, s.z * e.z * 0.5f));
    else if (scaleMode == 2)
        m.scale(s);
    return m;
}

matrix ToolTargetProjectorBase::getTransform(bool) { return buildTransform(0); }

matrix ToolTargetProjectorBase::getBoundsTransform() { return buildTransform(1); }

void ToolTargetProjectorBase::multiply(const matrix& m, bool local, bool, bool, const char* text)
{
    // Mode 2 is needed because setTransform() stores the scale it finds in the matrix. Mode 0
    // would lose the stored scale, and mode 1 would multiply the extents into it at each step.
    const matrix p = buildTransform(2);
    setTransform(local ? p.mul44(m) : m.mul44(p), text);
}

namespace {

// The selected project's box of meshes; false without a project or while it has no mesh
// (its box is then empty, the maximum below the minimum).
bool selectedProjectBox(vec3& min, vec3& max)
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    min = project->linkedMeshes.boundsMin;
    max = project->linkedMeshes.boundsMax;
    return max.x >= min.x && max.y >= min.y && max.z >= min.z;
}

}  // namespace

// Without a usable box the centre is the origin, so the gizmo sits at the bare translation.
vec4 ToolTargetLayerProjectProjector::getBoundsCenter()
{
    vec3 min, max;
    if (!selectedProjectBox(min, max))
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const vec3 c = (min + max) * 0.5f;
    return {c.x, c.y, c.z, 1.0f};
}

vec4 ToolTargetLayerProjectProjector::getBoundsExtents()
{
    vec3 min, max;
    if (!selectedProjectBox(min, max))
        return {1.0f, 1.0f, 1.0f, 0.0f};
    const vec3 e = max - min;
    return {e.x, e.y, e.z, 0.0f};
}

// Returns a view of the projector's own floats, not a copy. mayStandFor() relies on this when it
// compares addresses.
Slice<float> ToolTargetLayerProjectProjector::getTranslation()
{
    return mProjector ? Slice<float>(&mProjector->translation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetLayerProjectProjector::getRotation()
{
    return mProjector ? Slice<float>(&mProjector->rotation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetLayerProjectProjector::getScale()
{
    return mProjector ? Slice<float>(&mProjector->scale.x, 3) : Slice<float>();
}

void ToolTargetLayerProjectProjector::setTransform(const matrix& m, const char* text)
{
    if (!mProjector)
        return;
    // Takes off the centre that buildTransform() added. With the centre at x = 3 and a translation
    // of 1, the matrix holds 4 and 1 is stored again; without this the projector would jump by the
    // centre at each edit.
    const vec4 c = getBoundsCenter();
    matrix placed = m;
    placed.m[12] -= c.x;
    placed.m[13] -= c.y;
    placed.m[14] -= c.z;
    mProjector->setTransform(placed);
    projectorUndoName(text, " Projector");
}

// The slices point at floats owned elsewhere, which must outlive this target because
// setTransform() writes through them. A slice of fewer than three floats becomes empty.
ToolTargetMaterialProjector::ToolTargetMaterialProjector(Slice<float> translation, Slice<float> rotation,
                                                         Slice<float> scale, Material* material)
    : mTranslation(projectorTriple(translation)), mRotation(projectorTriple(rotation)),
      mScale(projectorTriple(scale)), mMaterial(material)
{
}

void ToolTargetMaterialProjector::prepareForDrawOverlay()
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Starts as an inverted infinite box, so the first mesh sets both ends. If no submesh uses the
    // material it stays inverted, and the test below replaces it with a unit cube about the
    // origin.
    vec4 lo(kInf, kInf, kInf, 0.0f), hi(-kInf, -kInf, -kInf, 0.0f);
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (scene && scene->root && mMaterial)
        scene->forObjectType<SubMeshSceneObject>([&](SubMeshSceneObject* subMesh) {
            if (subMesh->getMaterial() == mMaterial)
                LinkedMeshes::updateBounds(subMesh, lo, hi);
        });
    if (!(hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z)) {
        lo = vec4(-0.5f, -0.5f, -0.5f, 0.0f);
        hi = vec4(0.5f, 0.5f, 0.5f, 0.0f);
    }
    // Kept until the next draw, so edits in between add and subtract the same centre.
    mBoundsMin = vec3(lo.x, lo.y, lo.z);
    mBoundsMax = vec3(hi.x, hi.y, hi.z);
}

vec4 ToolTargetMaterialProjector::getBoundsCenter()
{
    const vec3 c = (mBoundsMin + mBoundsMax) * 0.5f;
    return {c.x, c.y, c.z, 1.0f};
}

vec4 ToolTargetMaterialProjector::getBoundsExtents()
{
    const vec3 size = mBoundsMax - mBoundsMin;
    // The longest side is used on all three axes, so the box is a cube before the projector's
    // scale: bounds of 4 x 2 x 1 give 4, 4, 4.
    const float side = std::max(size.x, std::max(size.y, size.z));
    return {side, side, side, 0.0f};
}

void ToolTargetMaterialProjector::setTransform(const matrix& m, const char* text)
{
    if (empty())
        return;
    // The field's own values are the previous ones: the angles stay nearest them.
    vec3 translation, rotation = projectorTripleOr(mRotation, vec3(0, 0, 0));
    vec3 scale = projectorTripleOr(mScale, vec3(1, 1, 1));
    // Works on local values, so a matrix that cannot be taken apart leaves the material's floats
    // and the undo hint untouched.
    if (!extractTransformComponents(m, translation, rotation, scale, vec3(0, 0, 0)))
        return;
    const vec4 c = getBoundsCenter();
    const float t[3] = {translation.x - c.x, translation.y - c.y, translation.z - c.z};
    const float r[3] = {rotation.x, rotation.y, rotation.z};
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int a = 0; a < 3; ++a) {
        mTranslation.data[a] = t[a];
        mRotation.data[a] = r[a];
        mScale.data[a] = s[a];
    }
    projectorUndoName(text, " Triplanar Material Projector");
}

// ---- Tools ---------------------------------------------------------------------------

VPToolProjectorBase::VPToolProjectorBase(ToolTargetProjectorBase* target, uint32_t modeFlags, uint32_t type,
                                         const char* name)
    : VPToolTransform(target, modeFlags, type, name)
{
    loadSettings();
    // Comes after loading, so a loaded setting cannot turn selection back on.
    settings().selectionEnabled = false;
}

LineRender::MeshDesc VPToolProjectorBase::buildLines(float k)
{
    LineRender::MeshDesc desc;
    // Bits 0, 1 and 2 of the index choose the positive side in x, y and z: corner 5 is (1, -1, 1).
    const auto corner = [](int i) { return vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f); };
    // Corners i and i + step differ on one axis: the twelve edges.
    for (int axis = 0; axis < 3; ++axis) {
        const int step = 1 << axis;
        for (int i = 0; i < 8; ++i) {
            // Starting only from corners whose bit is clear gives four edges per axis and none
            // twice. On axis 1 the step is 2, so corner 1 joins corner 3 and corner 3 is skipped.
            if (i & step)
                continue;
            LineRender::Vertex a, b;
            const vec3 from = corner(i), to = corner(i + step);
            for (int c = 0; c < 3; ++c) {
                a.position[c] = (&from.x)[c];
                b.position[c] = (&to.x)[c];
                a.tangent[c] = b.tangent[c] = c == axis ? 1.0f : 0.0f;
            }
            a.width = b.width = 0.025f * k;
            const uint8_t yellow[4] = {255, 255, 0, 255};
            std::copy(yellow, yellow + 4, a.color);
            std::copy(yellow, yellow + 4, b.color);
            desc.addSegment(a, b);
        }
    }
    return desc;
}

void VPToolProjectorBase::setActive(bool active)
{
    // Read before the base call changes it, so the callback runs on a real change from active to
    // inactive and not on a repeated deactivation.
    const bool wasActive = isActive();
    VPToolTransform::setActive(active);
    if (wasActive && !active && mOnDeactivate)
        mOnDeactivate();
}

void VPToolProjectorBase::mouseUp(const VPInputParams& params)
{
    VPToolTransform::mouseUp(params);
    if (mOnMouseUp)
        mOnMouseUp();
}

void VPToolProjectorBase::drag(const View& view, const vec4& previousOrigin, const vec4& origin,
                               const vec4& previousDirection, const vec4& direction)
{
    // Read before the base class handles the drag, so the test below concerns the handle held when
    // this movement came in. The drag callback comes last and sees the finished placement.
    const SubHandle handle = getGrabbedHandle();
    VPToolTransform::drag(view, previousOrigin, origin, previousDirection, direction);
    if (handle == RotateX || handle == RotateY || handle == RotateZ)
        applyUserTransform(TypedGroup::Rotate);
    if (mOnDrag)
        mOnDrag();
}

bool VPToolProjectorBase::mayStandFor(const VPTool& offered) const
{
    const auto* other = dynamic_cast<const VPToolProjectorBase*>(&offered);
    ToolTargetProjectorBase* mine = getProjectorTarget();
    ToolTargetProjectorBase* theirs = other ? other->getProjectorTarget() : nullptr;
    // A tool of another class counts as having no target. If either target is missing, the answer
    // is true just when both are.
    if (!mine || !theirs)
        return mine == theirs;
    // The translation components are the placement's own storage.
    const Slice<float> a = mine->getTranslation(), b = theirs->getTranslation();
    // Equal addresses mean both tools edit the same placement, even through different target
    // objects. Two empty translations also match.
    return a.size() == b.size() && (a.size() == 0 || &a[0] == &b[0]);
}

void VPToolProjectorBase::drawOverlay(const VPDrawParams& params)
{
    ToolTargetProjectorBase* target = getProjectorTarget();
    // Must come before the base draw, which would otherwise place the gizmo by the previous draw's
    // bounds.
    if (target && !target->empty())
        target->prepareForDrawOverlay();
    VPToolTransform::drawOverlay(params);
    if (!target || target->empty())
        return;
    View view = params.view;
    if (params.viewport) {
        // Clamped at zero first, because converting a negative float to an unsigned integer is
        // undefined.
        view.width = uint32_t(std::max(0.0f, params.viewport->getBounds().getWidth()));
        view.height = uint32_t(std::max(0.0f, params.viewport->getBounds().getHeight()));
    }
    const float k = getSize(view);
    // The scale is divided by k below, so zero, negative, infinite and NaN sizes end the draw
    // here; the negated comparison is what catches NaN.
    if (!(k > 0.0f) || !std::isfinite(k))
        return;
    // One shared mesh of the unit-width box drawn at scale k (its corners scaled back by
    // 1/k), rather than a mesh per gizmo size: the widths grow with k, the box does not.
    const SmartReference<LineRender::Mesh> box = getOrCreateMesh(buildLines(1.0f), "line.tga", false);
    if (!box)
        return;
    matrix model = target->getBoundsTransform();
    // With k = 2 the corners shrink to 0.5 here and drawMesh() brings them back to 1, while the
    // line width grows from 0.025 to 0.05.
    model.scale(vec3(1.0f / k, 1.0f / k, 1.0f / k));
    LineRender& lines = lineRenderer();
    lines.begin(false);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(model.m);
    lines.drawMesh(*box, k);
    rux::Mat::pop();
    lines.end();
}

void VPToolProjectorMaterialTransform::globalInputKey(const Input& input)
{
    VPToolProjectorBase::globalInputKey(input);
    // The base class handles the key first. The active check keeps Escape from switching tools on
    // behalf of a tool that is not in use.
    if (input.keys[Input::Escape].pressed && isActive())
        ToolState::editor().restoreActiveTool();
}

}  // namespace qorv
