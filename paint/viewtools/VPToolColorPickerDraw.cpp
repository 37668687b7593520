// The colour picker's map previewer: a UDIM texture set drawn on a texture project's
// meshes. The picker shows the map it picks from this way, and a material dragged over
// the meshes shows the ID map it would be masked by.
#include "paint/viewtools/VPToolColorPicker.h"

#include "core/Log.h"
#include "paint/UDIMSampleParams.h"
#include "rux/src/Render.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/ShaderParam.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/VPGuideTexturePreviewDraw.h"

#include <memory>

namespace qorv {

using namespace rux::literals;

namespace {

// Made on the first draw and let go with the device.
struct ColorPickerMapDrawing;

}  // namespace

bool VPToolColorPicker::drawPreviewMesh(LayerProject* project, const TextureResourceSet& set)
{
    if (!project) {
        Log::warning("VPToolColorPicker::drawPreviewMesh !lp");
        return false;
    }
    std::unique_ptr<TexturePreviewDrawing>& drawing =
        deviceResidentSlot<ColorPickerMapDrawing, 1, std::unique_ptr<TexturePreviewDrawing>>();
    if (!drawing) {
        drawing = std::make_unique<TexturePreviewDrawing>();
        if (!drawing->prepare("data/shader/ui/maprender.vert", "data/shader/ui/maprender.frag", true))
            Log::warning("VPToolColorPicker::drawMaterialIDs - !mapPreviewShader");
    }
    if (!drawing->prepare("data/shader/ui/maprender.vert", "data/shader/ui/maprender.frag", true))
        return false;

    drawing->pushStates();
    // Kept until the draws below are recorded.
    [[maybe_unused]] const rux::GlobalBindingSet textures = shader::bindUDIMSampleParams(&set, false);
    const std::vector<const Material*>& materials = project->getLinkedMaterials();
    float scaleBias[4], rotation[2];
    TexturePreviewTargets::uvTransform(materials.empty() ? nullptr : materials.front(), scaleBias, rotation);
    rux::Render::setParam4f("uMaterialUvScaleBias"_sp, scaleBias);
    rux::Render::setParam2f("uMaterialUvRotation"_sp, rotation);
    // With one texture set per material the meshes' UVs all lie in the unit square: each
    // is moved onto its material's tile. In the other layouts the UVs say the tile.
    const bool perMaterial = project->options.tmode == LayerProject::kTileModeMultipleSets;
    for (const auto& [tile, meshes] : project->linkedMeshes.tileMeshes) {
        const float at[2] = {perMaterial ? float(tile.u) : 0.0f, perMaterial ? float(tile.v) : 0.0f};
        rux::Render::setParam2f("uUDIMTile"_sp, at);
        for (const SubMeshSceneObject* subMesh : meshes)
            if (TexturePreviewTargets::shown(subMesh) && TexturePreviewTargets::drawable(subMesh))
                TexturePreviewTargets::drawSubMesh(*subMesh);
    }
    drawing->popStates();
    return true;
}

bool VPToolColorPicker::interfaceNeedsAccurateDepth(const VPDrawParams&) const
{
    return active && project && textureMap;
}

void VPToolColorPicker::drawInterface(const VPDrawParams&)
{
    if (active && project && textureMap)
        drawPreviewMesh(project, *textureMap);
}

}  // namespace qorv
