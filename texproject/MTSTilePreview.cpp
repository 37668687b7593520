#include "texproject/MTSTilePreview.h"

#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintingTile.h"

namespace qorv {

namespace {

// The meshes drawn for the tile: those of its material when it names one.
std::vector<SubMeshSceneObject*> mtsPreviewMeshes(LayerProject& project, const PaintingTileDesc& tile)
{
    std::vector<SubMeshSceneObject*> meshes = LinkedMeshes::getPaintableMeshes(project);
    if (tile.matname.empty())
        return meshes;
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    const Material* material = scene ? scene->materials.get(tile.matname.c_str()) : nullptr;
    std::erase_if(meshes, [material](const SubMeshSceneObject* subMesh) {
        return !material || !subMesh || subMesh->getEffectiveMaterial() != material;
    });
    return meshes;
}

// The UV layout of the meshes as lines over a 128 x 128 picture, shifted by the tile's
// (u, v) when the vertex shader takes "uTile".
SmartReference<TextureResource> renderTileLayout(const std::vector<SubMeshSceneObject*>& meshes, const char* vertex,
                                                 const char* fragment, const PaintingTileDesc& tile)
{
    // Made per picture rather than kept by the row: a row lives until the panel is
    // rebuilt, and nothing of the device should outlive the draw in it.
    SmartReference<ShaderResource> shader = ShaderResource::create(vertex, fragment, ShaderResourceDesc());
    if (!shader || !shader->finalize())
        return nullptr;
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kMTSTilePreviewSize);
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = false;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> picture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    rux::Output output;
    if (!picture || !output.create(&picture->getTexture(), nullptr))
        return nullptr;
    // Lines, both windings, whatever the GUI or a caller left bound.
    rux::BlendState blend;
    rux::RasterState raster;
    rux::DepthStencilState depth;
    rux::RasterStateDesc rasterDesc;
    rasterDesc.fillMode = 0;
    rasterDesc.cullMode = 0;
    rux::DepthStencilStateDesc depthDesc;
    depthDesc.depthWrite = 0;
    depthDesc.depthTest = 0;
    if (!blend.create(rux::BlendStateDesc()) || !raster.create(rasterDesc) || !depth.create(depthDesc))
        return nullptr;

    // The row may be built inside the GUI's pass (a panel rebuilt from a click): what it
    // has bound comes back after the draw.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    const rux::Rect scissor = rux::Render::getScissorRect();
    rux::VertexLayout* layout = rux::Render::getVertexLayout();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::pushBlendState(&blend);
    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depth);
    rux::Render::setShader(&shader->getShader());
    const float level = tile.active ? 1.0f : 0.5f;
    const float color[3] = {level, level, level};
    rux::Render::setParam3f(RUX_PARAM("uColor"), color);
    const float offset[2] = {float(tile.tile.u), float(tile.tile.v)};
    rux::Render::setParam2f(RUX_PARAM("uTile"), offset);
    for (SubMeshSceneObject* subMesh : meshes) {
        MeshSceneObject* parent = subMesh->getParentMesh();
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || subMesh->getIndexRange().indexCount == 0 || !buffer->bindPulled())
            continue;
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(subMesh->getIndexRange().indexCount, subMesh->getIndexRange().firstIndex);
    }
    rux::Render::setShader(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(view);
    rux::Render::setScissorRect(scissor);
    rux::Render::setVertexLayout(layout);
    return picture;
}

}  // namespace

SmartReference<TextureResource> renderMTSTilePreview(LayerProject* project, const PaintingTileDesc& tile)
{
    if (!project || !rux::Render::getInitialized())
        return nullptr;
    // A tile's own texture set covers the whole UV square: no shift.
    PaintingTileDesc unshifted = tile;
    unshifted.tile = UDIMTile{0, 0};
    return renderTileLayout(mtsPreviewMeshes(*project, tile), "data/shader/paint/ui/tiles/mtspreview.vert",
                            "data/shader/paint/ui/tiles/mtspreview.frag", unshifted);
}

SmartReference<TextureResource> renderUDIMTilePreview(LayerProject* project, const PaintingTileDesc& tile)
{
    if (!project || !rux::Render::getInitialized())
        return nullptr;
    return renderTileLayout(LinkedMeshes::getPaintableMeshes(*project), "data/shader/paint/ui/tiles/udimpreview.vert",
                            "data/shader/paint/ui/tiles/udimpreview.frag", tile);
}

}  // namespace qorv
