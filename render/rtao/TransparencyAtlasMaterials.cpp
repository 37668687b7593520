/*
 * Lets the transparency atlas read materials through a table of plain functions, so that the atlas
 * calls them by pointer. They keep no state of their own: each takes the material and a layer or
 * tile and looks up the transparency or texture subroutine or the layer compositor afresh. Where
 * that source is absent, sizes and grids come back as zero and the bind, draw and projector calls
 * return false. Nothing here is reached until the register function has stored the table's address
 * in TransparencyAtlas::materials.
 */
#include "render/rtao/TransparencyAtlasMaterials.h"

#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTexture.h"
#include "material/subroutines/SRTransparency.h"
#include "render/TransparencyAtlas.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

void atlasMaterialLayout(const Material* material, TransparencyAtlas::MaterialLayout& out)
{
    out.layerCount = material->getLayerCount();
    // The caller may pass a layout filled before, so old layers must go before the push_back
    // calls.
    out.visibleLayers.clear();
    for (uint32_t layer = 0; layer < out.layerCount; ++layer)
        if (material->getLayerVisibility(layer))
            out.visibleLayers.push_back(layer);
    out.uvChannels = material->getUVChannels();
    out.udim = material->getTextureMode() == MaterialTextureMode::UDIM;
    out.triplanar = material->getTextureMode() == MaterialTextureMode::Triplanar;
}

TransparencyDesc atlasMaterialDesc(const Material* material, uint32_t layer, uint32_t layerCount, uint32_t visible,
                                   uint32_t step, uint32_t textureIndex, uint32_t compositorIndex,
                                   uint32_t uvChannels, uint32_t rows, uint32_t columns)
{
    TransparencyDesc d;
    d.textureIndex = textureIndex;
    d.udimRows = rows;
    d.udimColumns = columns;
    d.layer = layer;
    d.layerStep = step;
    d.layerCount = layerCount;
    d.visibleLayerCount = visible;
    const MaterialLayerCompositor* compositor = material->getCompositor();
    d.layeringMode = compositor ? uint32_t(compositor->getCompositionMode()) : 0u;
    if (const MaterialSubroutine* sub = material->getSubroutine(SlotTransparency)) {
        // The kind is read from layer 0 whichever layer is described, so all layers of a material
        // share it. IDs above 2 count as 2.
        if (const auto* data = dynamic_cast<const SRTransparencyData*>(sub->getLayerData(0)))
            d.kind = std::min<uint32_t>(data->getTransparencySubroutineID(), 2);
        // Unlike the kind, the cutoff is the layer's own. A threshold of 1.7 becomes 1, and NaN or
        // infinity becomes 0.5, since clamp would let NaN through.
        if (d.kind == 1)
            if (const auto* data = dynamic_cast<const SRTransparencyAlphaTestData*>(sub->getLayerData(layer)))
                d.cutoff = std::isfinite(data->threshold) ? std::clamp(data->threshold, 0.0f, 1.0f) : 0.5f;
        d.blendMode = uint32_t(sub->getBlendMode(layer));
    }
    // Clamped while still signed: a channel of -1 would otherwise turn into 4294967295.
    d.uvChannel = uint32_t(std::max(material->getUVChannel(layer), 0));
    if (material->getTextureMode() == MaterialTextureMode::Triplanar) {
        d.triplanar = true;
        d.wrap = TransparencyDesc::WrapRepeat;
    }
    // Stands after the triplanar case so that a tile grid has the last word on wrapping.
    if (rows || columns)
        d.wrap = TransparencyDesc::WrapClamp;
    // The compositor's channel entries start at the first layer above the base, so layer 2 reads
    // entry 1. Layer 0 must stay out of this branch, as layer - 1 would wrap around.
    if (layer != 0) {
        d.compositorTextureIndex = compositorIndex;
        if (compositor) {
            d.maskUVChannel = uint32_t(std::max(compositor->getUVChannel(layer - 1), 0));
            d.vertexColorChannel = uint32_t(std::max(compositor->getChannel(layer - 1), 0));
        }
    } else {
        d.uvChannels = uvChannels;
    }
    return d;
}

void atlasMaterialTiles(const Material* material, uint32_t layer, uint32_t& rows, uint32_t& columns)
{
    rows = columns = 0;
    MaterialSubroutine* sub = material->getSubroutine(SlotTransparency);
    if (!sub)
        return;
    std::vector<MaterialSubroutine::RenderToTextureShape> shapes;
    sub->getRenderToTextureShapes(layer, shapes);
    for (const auto& shape : shapes) {
        // The grid covers the largest extent in each direction: shapes of 1 x 4 and 3 x 2 give 3
        // rows and 4 columns.
        rows = std::max(rows, uint32_t(std::max(shape.rows, 0)));
        columns = std::max(columns, uint32_t(std::max(shape.columns, 0)));
    }
}

void atlasMaterialSize(const Material* material, uint32_t layer, int32_t row, int32_t column, uint32_t& width,
                       uint32_t& height)
{
    width = height = 0;
    MaterialSubroutine* sub = material->getSubroutine(SlotTransparency);
    if (!sub)
        return;
    std::vector<uint32_t> sizes;
    sub->getRenderToTextureSizes(layer, sizes, row, column);
    for (uint32_t size : sizes) {
        // Each size packs the width in the low 16 bits and the height in the high 16: 0x02000400
        // is 1024 wide and 512 high. The maxima are independent, so the result may match no single
        // texture.
        width = std::max(width, size & 0xFFFFu);
        height = std::max(height, size >> 16);
    }
}

bool atlasMaterialBind(const Material* material, uint32_t layer, bool test, int32_t row, int32_t column)
{
    MaterialSubroutine* sub = material->getSubroutine(SlotTransparency);
    ShaderResource* program = sub ? sub->getRenderToTextureShader() : nullptr;
    if (!program || !program->finalize())
        return false;
    rux::Render::setShader(&program->getShader());
    // A null subroutine leaves program null and has already returned above, so sub is valid here.
    sub->bindRenderToTexture(layer, test, row, column);
    return true;
}

void atlasCompositorSize(const Material* material, uint32_t layer, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    if (const MaterialLayerCompositor* compositor = material->getCompositor())
        if (SmartReference<TextureResource> texture = compositor->getRenderToTextureResource(layer)) {
            width = texture->getDesc().width;
            height = texture->getDesc().height;
        }
}

bool atlasCompositorDraw(const Material* material, uint32_t layer)
{
    const MaterialLayerCompositor* compositor = material->getCompositor();
    return compositor && compositor->drawRenderToTexture(layer);
}

// On false, fromWorld is left untouched; this happens when the layer's texture data is not
// triplanar.
bool atlasTriplanarProjector(const Material* material, uint32_t layer, const AxisBounds& bounds,
                             TriplanarProjector& fromWorld)
{
    const MaterialSubroutine* sub = material->getSubroutine(SlotTexture);
    const auto* data = sub ? dynamic_cast<const SRTextureTriplanarData*>(sub->getLayerData(layer)) : nullptr;
    if (!data)
        return false;
    // The data gives projector to world, while the trace needs the opposite direction, hence the
    // inversion.
    matrix w = data->calculateProjectorToWorldTransform(bounds);
    if (!w.invertAffine())
        w = matrix();  // a zero scale projects nothing sensible; keep the frame finite
    fromWorld.worldToProjector = w;
    // Normals turn with the frame alone: no translation, unit axes.
    matrix r = w;
    r[12] = r[13] = r[14] = 0.0f;
    r.setScale(1.0f, 1.0f, 1.0f);
    fromWorld.normalTransform = r;
    const float fade = std::isfinite(data->edgeFade) ? std::clamp(data->edgeFade, 0.0f, 1.0f) : 0.5f;
    // A narrower fade gives a sharper blend: 0 yields about 133, 0.5 yields 2 / 0.64 = 3.125 and 1
    // about 1.58. The 0.015 keeps the divisor above zero.
    fromWorld.blend = 2.0f / (fade * 1.25f + 0.015f);
    return true;
}

// Entries are matched to the members by position. atlasMaterialTiles and atlasCompositorSize have
// the same signature, so swapping them would still compile.
const TransparencyAtlas::MaterialAccess kAtlasMaterialAccess = {
    atlasMaterialLayout, atlasMaterialDesc,   atlasMaterialTiles,  atlasMaterialSize,
    atlasMaterialBind,   atlasCompositorSize, atlasCompositorDraw, atlasTriplanarProjector,
};

}  // namespace

// The table has static storage, so the stored pointer stays valid, and a repeated call just stores
// it again.
void registerTransparencyAtlasMaterials() { TransparencyAtlas::materials = &kAtlasMaterialAccess; }

}  // namespace qorv
