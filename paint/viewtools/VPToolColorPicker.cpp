/*
 * Lets the user click a mesh and take the colour its texture map has under the pointer. A press
 * finds the submesh by ray, gets the UV by a surface cast, turns it by the material's texture
 * matrix, reads one texel and runs pickedCallback; release or Escape ends the pick through
 * finishedCallback. A map must be set before starting, since stopping drops it. The register
 * functions at the end connect the same sampling to the colour mask effect and to materials
 * dropped on a mesh, which call it through hooks.
 */
#include "paint/viewtools/VPToolColorPicker.h"

#include "app/Input.h"
#include "core/Log.h"
#include "effects/EffectColorMask.h"
#include "effects/EffectDecal.h"
#include "material/Material.h"
#include "material/subroutines/SRTexture.h"
#include "scene/Scene.h"
#include "render/ToolState.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/Layer.h"
#include "texproject/UDIMLayout.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/VPCast.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportScene.h"

#include <limits>

namespace qorv {

// When set, it replaces the viewport cast in sampleUV; a false result fails the sample, and its UV
// still goes through the texture matrix if that was asked for.
Function<bool(const VPInputParams& params, float& u, float& v)> VPToolColorPicker::SurfaceUVHook;

VPToolColorPicker::VPToolColorPicker() : VPToolTransform(new ToolTargetColorPicker(), 0, kType, "PickColor")
{
    loadSettings();
}

bool VPToolColorPicker::setProject(LayerProject* value)
{
    project = value;
    return true;
}

// A null or empty set is refused and the map set earlier stays in place.
bool VPToolColorPicker::setTextureMap(const SmartReference<TextureResourceSet>& set)
{
    if (!set || set->getEntries().empty()) {
        Log::warning("VPToolColorPicker::setTextureMap - !t");
        return false;
    }
    textureMap = set;
    return true;
}

// The tool goes active only once the tool state has accepted it, so a refusal leaves the flag as
// it was. The tool state is handed a counted reference, so the tool must live on the heap.
bool VPToolColorPicker::startVPColorPicker()
{
    if (!ToolState::editor().suspendActiveTool(SmartReference<VPTool>(this)))
        return false;
    active = true;
    return true;
}

bool VPToolColorPicker::stopVPColorPicker()
{
    // Keep this tool alive while the tool state lets go of it.
    SmartReference<VPTool> self(this);
    // Restores the suspended tool only while this one is still the active tool; if another has
    // taken over, that one is left running.
    if (active && ToolState::editor().getActiveTool() == this)
        ToolState::editor().restoreActiveTool();
    active = false;
    textureMap = nullptr;
    return true;
}

// Casts the pointer ray through the scene, starting from an infinite distance so no hit is too
// far. Hits that are not submeshes count as a miss. The returned pointer is borrowed: the counted
// reference ends with this call.
SubMeshSceneObject* VPToolColorPicker::getClickedObject(const VPInputParams& params) const
{
    if (!params.scene || !params.scene->root)
        return nullptr;
    float distance = std::numeric_limits<float>::infinity();
    const View& view = params.view;
    SmartReference<SceneObject> hit =
        params.scene->root->select(params.rayOrigin, params.rayDirection, distance, !params.guidesShown,
                                   view.isOrthographic() ? view.orthoHeight : view.fieldOfView, !view.isOrthographic());
    if (!hit || hit->getType() != SubMeshSceneObject::kType)
        return nullptr;
    return static_cast<SubMeshSceneObject*>(hit.get());
}

// Applies only the 2x2 part of the matrix; its translation is not read. With m[0] = 0, m[1] = 1,
// m[4] = -1 and m[5] = 0, a quarter turn, (1, 0) becomes (0, 1). Both results are computed before
// either is stored, because the second still needs the old u.
void VPToolColorPicker::turnUV(const matrix& m, float& u, float& v)
{
    const float tu = m[0] * u + m[4] * v;
    const float tv = m[1] * u + m[5] * v;
    u = tu;
    v = tv;
}

// Callers may rely on u and v only when this returns true.
bool VPToolColorPicker::sampleUV(const VPInputParams& params, const SubMeshSceneObject* subMesh, float& u, float& v,
                                 bool applyTextureMatrix) const
{
    if (!subMesh) {
        Log::warning("VPToolColorPicker::sampleUV - !smo");
        return false;
    }
    if (SurfaceUVHook) {
        if (!SurfaceUVHook(params, u, v))
            return false;
    } else {
        // The painted surface under the pointer, as the painting tools cast it.
        auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
        SurfaceContact contact;
        if (!viewport || !VPCast(viewport, params.x, params.y, contact, nullptr, false))
            return false;
        u = contact.uv.x;
        v = contact.uv.y;
    }
    // A missing material, texture subroutine or texture data is no failure: the UV is then
    // returned unturned.
    if (applyTextureMatrix) {
        const Material* material = subMesh->getMaterial();
        const MaterialSubroutine* texture = material ? material->getSubroutine(SlotTexture) : nullptr;
        if (const auto* data = texture ? dynamic_cast<const SRTextureData*>(texture->getLayerData(0)) : nullptr)
            turnUV(data->getTextureMatrix(), u, v);
    }
    return true;
}

vec4 VPToolColorPicker::sampleColor(const TextureResourceSet* set, float u, float v, const LayerProject*,
                                    const SubMeshSceneObject*)
{
    // One per pick: a sampler kept for the program's life would outlive the device.
    util::SingleSample sample;
    const float uv[2] = {u, v};
    float texel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A null set or a failed read gives opaque black. The map's own alpha is dropped in either
    // case, so the result's alpha is always 1.
    if (!set || !sample.execute(uv, set, false) || !sample.read(texel))
        return {0.0f, 0.0f, 0.0f, 1.0f};
    return {texel[0], texel[1], texel[2], 1.0f};
}

bool VPToolColorPicker::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    // An inactive tool still reports the left press as handled, but picks nothing.
    if (!active)
        return true;
    SubMeshSceneObject* subMesh = getClickedObject(params);
    float u = 0.0f, v = 0.0f;
    // The picked fields change together and only after a full hit; a miss leaves the previous
    // values. The callback below runs either way, so it has to tell the two apart itself.
    if (subMesh && textureMap && sampleUV(params, subMesh, u, v, true)) {
        pickedColor = sampleColor(textureMap.get(), u, v, project, subMesh);
        pickedUV[0] = u;
        pickedUV[1] = v;
        pickedSubMesh = subMesh;
    }
    // The callback may stop the tool: keep it alive until it returns.
    SmartReference<VPTool> self(this);
    const ControlCallback callback = pickedCallback;
    callback(nullptr);
    return true;
}

void VPToolColorPicker::mouseUp(const VPInputParams& params)
{
    // A release with this modifier bit set ends nothing, so the tool stays active and further
    // clicks keep picking.
    if (!active || (params.modifiers & 4u))
        return;
    SmartReference<VPTool> self(this);
    if (stopAfterPick)
        stopVPColorPicker();
    // Called through a copy because the callback may clear the member it came from, as the colour
    // mask's does; running the member directly would destroy the function in the middle of its own
    // call. The tool is stopped first, so the callback can already start another.
    const ControlCallback callback = finishedCallback;
    callback(nullptr);
}

// Escape stops the tool whatever stopAfterPick says. Colours already handed over stay, and
// finishedCallback still runs so that its owner can let go.
void VPToolColorPicker::globalInputKey(const Input& input)
{
    if (!active || !input.keys[Input::Escape].pressed)
        return;
    SmartReference<VPTool> self(this);
    stopVPColorPicker();
    const ControlCallback callback = finishedCallback;
    callback(nullptr);
}

namespace {

// Owns the picker between clicks. The callbacks capture the tool as a plain pointer, since a
// counted one stored inside the tool itself would keep it alive for good.
SmartReference<VPToolColorPicker> sColorMaskPicker;

}  // namespace

void registerColorMaskPicker()
{
    EffectColorMask::OpenPickerHook = [](EffectColorMask& effect, LayerProject& layerProject,
                                         const SmartReference<TextureResourceSet>& map) {
        // A picker that is still active is reused and pointed at the new effect; otherwise a fresh
        // one is made, free of settings left from the last pick.
        if (!sColorMaskPicker || !sColorMaskPicker->active)
            sColorMaskPicker = new VPToolColorPicker();
        VPToolColorPicker* tool = sColorMaskPicker.get();
        tool->setProject(&layerProject);
        if (!tool->setTextureMap(map))
            return false;
        // A miss leaves the last hit in place: clear it so only new hits add entries.
        tool->pickedSubMesh = nullptr;
        // The counted reference keeps the effect alive for as long as the callback is stored.
        SmartReference<EffectColorMask> mask(&effect);
        tool->pickedCallback = [tool, mask](Control*) {
            LayerProject* owner = mask->getProject();
            const SubMeshSceneObject* hit = tool->pickedSubMesh;
            tool->pickedSubMesh = nullptr;
            const bool onProjectMesh = hit && owner && owner->hasMesh(hit->id);
            // The palette of the tile under the click; in "Multiple Texture Sets" the
            // tile of the mesh's material.
            UDIMTile tile = UDIMLayout::convertUVToUDIM(tool->pickedUV[0], tool->pickedUV[1]);
            if (onProjectMesh && owner->options.tmode == LayerProject::kTileModeMultipleSets)
                if (const UDIMTile own = owner->getTileForMaterial(hit->getMaterial()); !(own == UDIMTile::npos))
                    tile = own;
            // The project is told of a change only when the mask accepted the colour, so a
            // rejected pick causes no update.
            if (mask->takePickedColor(tool->pickedColor, onProjectMesh, tile) && owner)
                owner->layerChanged(nullptr, "Color Selection pick"); // a mask: every channel
        };
        // The finished pick lets go of the layer (its callbacks held it).
        tool->finishedCallback = [tool](Control*) {
            tool->pickedCallback = {};
            tool->finishedCallback = {};
        };
        return tool->active || tool->startVPColorPicker();
    };
    // Switches a running picker to another project and map without restarting it; its callbacks
    // stay those of the effect that opened it. The type check is what makes the static cast below
    // valid.
    EffectColorMask::RetargetPickerHook = [](LayerProject& layerProject, const SmartReference<TextureResourceSet>& map) {
        VPTool* running = ToolState::editor().getActiveTool();
        if (!running || running->getType() != VPToolColorPicker::kType)
            return;
        auto* tool = static_cast<VPToolColorPicker*>(running);
        tool->setProject(&layerProject);
        tool->setTextureMap(map);
    };
}

void registerMaterialDropColorHooks()
{
    VPGuideDragMaterial::DrawPreviewMeshHook = &VPToolColorPicker::drawPreviewMesh;
    MaterialAssignment::hooks.sampleUV = [](const VPInputParams& params, const SubMeshSceneObject* subMesh, float& u,
                                            float& v) {
        // Made on the first call and never started: sampleUV needs neither the active flag nor a
        // texture map.
        static const SmartReference<VPToolColorPicker> sampler(new VPToolColorPicker());
        return sampler->sampleUV(params, subMesh, u, v, true);
    };
    MaterialAssignment::hooks.sampleColor = &VPToolColorPicker::sampleColor;
    MaterialAssignment::hooks.addDropColor = [](Layer& mask, const vec4& color, const SubMeshSceneObject*, float,
                                                float) {
        // A layer with no effect, or one of another type, yields null here and the drop reports
        // false.
        auto* effect = dynamic_cast<EffectColorMask*>(mask.effect.get());
        return effect && effect->addColor(color);
    };
    MaterialAssignment::hooks.sampleSurface = [](const VPInputParams& params, const SubMeshSceneObject* subMesh,
                                                 vec4& point, vec4& normal) {
        if (!subMesh) {
            Log::error("VPToolColorPicker::sampleSurface - !smo");
            return false;
        }
        auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
        SurfaceContact contact;
        // The cast must land on the submesh the caller named; otherwise the point and normal would
        // belong to a different mesh.
        if (!viewport || !VPCast(viewport, params.x, params.y, contact, nullptr, false) || contact.subMesh != subMesh)
            return false;
        point = contact.hitPos;
        normal = contact.normal;
        return true;
    };
    MaterialAssignment::hooks.placeDecal = [](Layer& layer, const vec4& point, const vec4& normal) {
        auto* decal = dynamic_cast<EffectDecal*>(layer.effect.get());
        if (!decal)
            return false;
        // Only the projector's transform is replaced, built from the hit point and normal; the
        // decal's other settings are not touched here.
        decal->surface.projector.setTransform(EffectDecal::computeTransformAtPoint(point, normal, false));
        return true;
    };
}

}  // namespace qorv
