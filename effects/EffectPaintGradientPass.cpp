/*
 * Draws one tile's share of a gradient into one channel of a paint compositor, rasterising the
 * tile's meshes with either a UV program or a view-plane program. The call first gathers programs,
 * output, copy and selection and gives up if they do not fit. It then sets the render state,
 * uploads the step as shader parameters and issues one draw per usable submesh. Shading reads the
 * compositor's copy while writing its output, so that copy must already hold the channel as it was
 * before the gradient. The programs are shared by all calls through a device-resident slot.
 */
#include "effects/EffectPaintGradientPass.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "paint/StencilWidget.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/PaintCompositor.h"

#include <cmath>
#include <memory>

namespace qorv {

namespace {

// Both programs and both states stand or fall together: `usable` is set only when all four were
// made, so one failed shader turns off UV and view gradients alike.
struct PaintGradientPrograms {
    SmartReference<ShaderResource> uv, view;
    rux::BlendState noBlend;
    rux::RasterState noCull;
    bool usable = false;
};

// Made on first use and kept until the device goes; null (reported once) when the
// device refuses them.
PaintGradientPrograms* paintGradientPrograms()
{
    PaintGradientPrograms* programs = DeviceResident<PaintGradientPrograms>::get([] {
        auto slot = std::make_unique<PaintGradientPrograms>();
        ShaderResourceDesc desc;
        // The same `desc` serves both programs and its defines accumulate: the UV program gets
        // EFFECT_POSITIONAL alone, the view program that and EFFECT_TANGENTS. Reordering the two
        // creations would change what each is compiled with.
        desc.defines.emplace_back("EFFECT_POSITIONAL");
        slot->uv = ShaderResource::create("data/shader/paint/layer/effectbase.vert",
                                          "data/shader/paint/layerpaintgradient2D.frag", desc);
        desc.defines.emplace_back("EFFECT_TANGENTS");
        slot->view = ShaderResource::create("data/shader/paint/layer/effectbase.vert",
                                            "data/shader/paint/layerpaintgradient3D.frag", desc);
        // Blending is off because the result is worked out against the copy and replaces the
        // texel; blending it again would count the old paint twice. The mask 0x0F writes all four
        // components.
        rux::BlendStateDesc blend;
        blend.blendEnable = 0;
        blend.writeMask = 0x0F;
        rux::RasterStateDesc raster;
        raster.fillMode = 1;
        // A mesh laid flat in UV can have either winding, for instance where an island is
        // mirrored, so rasteriser culling would drop valid texels.
        raster.cullMode = 0;
        slot->usable = slot->uv && slot->view && slot->uv->finalize() && slot->view->finalize() &&
                       slot->noBlend.create(blend) && slot->noCull.create(raster);
        if (!slot->usable)
            Log::error("Gradient: the programs data/shader/paint/layerpaintgradient2D.frag and 3D.frag are not "
                       "usable; gradients are laid without the device");
        // A failed set is returned too, with `usable` false, so the refusal is remembered and the
        // build is not tried again at each drag step.
        return slot;
    });
    return programs->usable ? programs : nullptr;
}

// One or two channels: masks and grey levels, which have no alpha to lay paint over
// (as the paint compositor tells them).
bool paintGradientNarrowFormat(uint8_t format)
{
    // The ranges depend on the order of the pixel format enumerators: a wide format inserted
    // inside one of them would be taken for a narrow one.
    return format <= rux::PIXEL_FORMAT_RG8_SINT ||
           (format >= rux::PIXEL_FORMAT_R16 && format <= rux::PIXEL_FORMAT_RG_FLOAT16) ||
           (format >= rux::PIXEL_FORMAT_R32_UINT && format <= rux::PIXEL_FORMAT_RG_FLOAT32) ||
           format == rux::PIXEL_FORMAT_BC4 || format == rux::PIXEL_FORMAT_BC5;
}

// Gives the matrix that carries normals under `transform`. With a scale of 2 along x the x term
// becomes 0.5, which keeps normals perpendicular when the scale is uneven.
matrix paintGradientInverseTranspose(const matrix& transform)
{
    matrix inverse = transform;
    // A transform flattened to zero along an axis has no inverse; the default matrix then takes
    // its place, so the draw still gets defined values.
    if (!inverse.invertAffine())
        inverse = matrix();
    matrix out;
    // Swaps rows and columns: for c = 0 and r = 1, out.m[1] takes inverse.m[4].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.m[c * 4 + r] = inverse.m[r * 4 + c];
    return out;
}

void paintGradientParam3(uint64_t name, const vec4& v)
{
    const float f[3] = {v.x, v.y, v.z};
    rux::Render::setParam3f(name, f);
}

void paintGradientBindShape(const PaintGradientStep& step, const rux::Texture& target)
{
    rux::Render::setParam1i(RUX_PARAM("uGradientMode"), step.shape.mode);
    const float tiles[2] = {step.shape.scale, step.shape.scale};
    rux::Render::setParam2f(RUX_PARAM("uTileValues"), tiles);
    rux::Render::setParam1f(RUX_PARAM("uContrast"), step.shape.intensity);
    rux::Render::setParam1i(RUX_PARAM("uInvertEffect"), step.shape.invert ? 1 : 0);
    // 1: one channel; 2: two, a value and its alpha.
    const uint8_t format = target.getDesc().format;
    rux::Render::setParam1i(RUX_PARAM("uNarrowTarget"), !paintGradientNarrowFormat(format)                ? 0
                                                        : rux::TextureDesc::pixelFormatIsDualChannel(format) ? 2
                                                                                                            : 1);
    // Packs four floats per entry, so entry 3 fills table[12] to table[15]. Opacity comes from
    // `step.alpha`; the w of the colour is not used.
    float table[PaintGradientStep::kTable * 4];
    for (int i = 0; i < PaintGradientStep::kTable; ++i) {
        const vec4& c = step.colour[size_t(i)];
        table[i * 4] = c.x;
        table[i * 4 + 1] = c.y;
        table[i * 4 + 2] = c.z;
        table[i * 4 + 3] = step.alpha[size_t(i)];
    }
    rux::Render::setParam4f(RUX_PARAM("uGradientTable"), table, PaintGradientStep::kTable);
}

void paintGradientBindView(const PaintGradientStep& step)
{
    const GradientViewPlane& plane = step.plane;
    paintGradientParam3(RUX_PARAM("uPlaneOrigin"), plane.origin());
    paintGradientParam3(RUX_PARAM("uPlaneForward"), plane.forward());
    paintGradientParam3(RUX_PARAM("uPlaneRight"), plane.right());
    paintGradientParam3(RUX_PARAM("uPlaneUp"), plane.up());
    // Both ends share one vector: start in the first two components, end in the last two.
    const float ends[4] = {plane.start().x, plane.start().y, plane.end().x, plane.end().y};
    rux::Render::setParam4f(RUX_PARAM("uPlaneEnds"), ends);
    rux::Render::setParam1i(RUX_PARAM("uOrthoMode"), plane.orthographic() ? 1 : 0);
    paintGradientParam3(RUX_PARAM("uRayOrigin0"), step.rayOrigin);
    paintGradientParam3(RUX_PARAM("uRayDir0"), step.rayDir);
    // Keeps the count between 1 and kMaxCopies: 0 becomes 1, so the gradient itself is still laid,
    // and a larger count cannot index past the arrays below.
    const int32_t copies = step.copies < 1 ? 1 : step.copies > PaintGradientStep::kMaxCopies
                                                     ? PaintGradientStep::kMaxCopies
                                                     : step.copies;
    rux::Render::setParam1i(RUX_PARAM("uSymmetryCount"), copies);
    float inverse[PaintGradientStep::kMaxCopies * 16];
    float reference[PaintGradientStep::kMaxCopies * 4];
    // Runs over all kMaxCopies slots because the uploads below send the whole arrays; slots from
    // `copies` on get default values instead of uninitialised memory.
    for (int j = 0; j < PaintGradientStep::kMaxCopies; ++j) {
        const matrix m = j < copies ? step.inverse[size_t(j)] : matrix();
        for (int k = 0; k < 16; ++k)
            inverse[j * 16 + k] = m.m[k];
        const vec4 r = j < copies ? step.reference[size_t(j)] : vec4(0, 0, 0, 0);
        reference[j * 4] = r.x;
        reference[j * 4 + 1] = r.y;
        reference[j * 4 + 2] = r.z;
        reference[j * 4 + 3] = 0.0f;
    }
    rux::Render::setParam44f(RUX_PARAM("uSymmetryInverse"), inverse, PaintGradientStep::kMaxCopies);
    rux::Render::setParam4f(RUX_PARAM("uRefNormals"), reference, PaintGradientStep::kMaxCopies);
    rux::Render::setParam1f(RUX_PARAM("uMaxAngle"), step.maxAngle);
    rux::Render::setParam1f(RUX_PARAM("uFalloffAmount"), step.falloff);
}

// The 3D pass's normal map; without one the copy stands in for the texture, unread.
void paintGradientBindNormalMap(const PaintGradientStep& step, const rux::Texture& fallback)
{
    rux::Render::setParamTex(RUX_PARAM("tNormalMap"), step.normalMap ? step.normalMap : &fallback);
    rux::Render::setParam1i(RUX_PARAM("uUseNormalMap"), step.normalMap ? 1 : 0);
}

}  // namespace

// Every false return comes before the first render state change, so the caller can lay the tile
// another way without restoring anything.
bool drawPaintGradientOnDevice(const PaintGradientStep& step, const LayerProject& project,
                               const PaintingTile& painting, PaintCompositor& compositor, uint32_t channel,
                               const rux::Texture* selection)
{
    PaintGradientPrograms* programs = paintGradientPrograms();
    rux::Output* output = compositor.getChannelOutput(channel);
    rux::Texture* copy = compositor.getChannelTargetCopy(channel);
    if (!programs || !output || !copy || !output->valid(false))
        return false;
    const rux::Texture* target = output->getDesc().attachments[0].texture;
    if (!target)
        return false;
    const rux::TextureDesc& desc = target->getDesc();
    // Mask and layer must match texel for texel: a 1024 x 1024 selection on a 2048 x 2048 layer is
    // refused, not stretched.
    if (selection && (selection->getDesc().width != desc.width || selection->getDesc().height != desc.height)) {
        Log::warning("Gradient: the pixel selection of tile (%d, %d) is %u x %u, the layer %u x %u; the tile is "
                     "left as it was",
                     int(painting.tile.u), int(painting.tile.v), unsigned(selection->getDesc().width),
                     unsigned(selection->getDesc().height), unsigned(desc.width), unsigned(desc.height));
        return false;
    }
    ShaderResource& shader = step.is3D ? *programs->view : *programs->uv;

    // Output and view rectangle are kept here and put back at the end, since the caller may be in
    // the middle of its own drawing.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setOutput(output);
    rux::Render::setShader(&shader.getShader());
    rux::Render::pushBlendState(&programs->noBlend);
    rux::Render::pushRasterState(&programs->noCull);
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    paintGradientBindShape(step, *target);
    // The old paint is read from the copy because sampling the texture being drawn to gives
    // undefined results.
    rux::Render::setParamTex(RUX_PARAM("tTargetCopy"), copy);
    // Without a selection the copy stands in for the mask, which the program then ignores.
    rux::Render::setParamTex(RUX_PARAM("tSelectionMask"), selection ? selection : copy);
    rux::Render::setParam1i(RUX_PARAM("uHasSelection"), selection ? 1 : 0);
    rux::Render::setParam44f(RUX_PARAM("uViewProjectionMatrix"), step.viewProjection.m);
    StencilWidget::bindStencil(step.stencil, step.viewAspect, copy);
    if (step.is3D) {
        paintGradientBindView(step);
        paintGradientBindNormalMap(step, *copy);
    } else {
        const float range[4] = {step.startUV.x, step.startUV.y, step.endUV.x, step.endUV.y};
        rux::Render::setParam4f(RUX_PARAM("uUVRange"), range);
        // The offset for UV gradients comes from the UI tile, while `uTileCoords` below comes from
        // `painting.tile`; the two are not interchangeable.
        const UDIMTile ui = painting.getUITile();
        const float offset[2] = {float(ui.u), float(ui.v)};
        rux::Render::setParam2f(RUX_PARAM("uUIOffset"), offset);
    }
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uQuads"), whole, 1);
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), scaleBias);
    // In UDIM mode tile (2, 1) sends (2, 1); in other modes each tile sends (0, 0).
    const bool udim = project.options.tmode == LayerProject::kTileModeUDIM;
    const int32_t coords[2] = {udim ? int32_t(painting.tile.u) : 0, udim ? int32_t(painting.tile.v) : 0};
    rux::Render::setParam2i(RUX_PARAM("uTileCoords"), coords);
    rux::Render::setParam1i(RUX_PARAM("uLayerMeshDraw"), 1);
    rux::Render::setParam1i(RUX_PARAM("uLayerMeshIndex16"), 0);
    const LinkedMeshes& meshes = project.linkedMeshes;
    // Where submeshes overlap in UV the later draw replaces the earlier one. Both start from the
    // same copy, so the gradient does not build up there.
    for (const SubMeshSceneObject* sub : meshes.getTileMeshes(painting.tile)) {
        const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        const SubMeshIndexRange range = sub ? sub->getIndexRange() : SubMeshIndexRange();
        // The order of the tests matters: `bindPulled` runs only for a buffer with indices to
        // draw. A submesh that fails is skipped without failing the tile.
        if (!buffer || range.indexCount == 0 || !buffer->bindPulled())
            continue;
        const matrix transform = meshes.getCachedTransform(sub);
        rux::Render::setParam44f(RUX_PARAM("uMeshTransform"), transform.m);
        rux::Render::setParam44f(RUX_PARAM("uMeshTransformIT"), paintGradientInverseTranspose(transform).m);
        // No vertex layout is set, as the vertex program fetches its vertices from the buffer
        // bound by `bindPulled`.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        // Draws only this submesh's part of the shared index buffer: a count of 36 from index 120
        // covers indices 120 to 155, twelve triangles.
        rux::Render::draw(range.indexCount, range.firstIndex);
    }
    // Cleared so that a later draw reading this parameter does not take itself for a mesh draw.
    rux::Render::setParam1i(RUX_PARAM("uLayerMeshDraw"), 0);
    rux::Render::setViewRect(view);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    // True means the pass ran, even if every submesh was skipped and no texel changed.
    return true;
}

}  // namespace qorv
