/*
 * Takes a projector from storage to shader for effects laid over a mesh. Writing and reading both
 * put the base effect's data first and the projector's block second. For drawing, the meshes'
 * bounds and the projector give one box; the placement's axes and the transform stage are both
 * derived from it, so the two describe the same frame. The texture helpers write and read
 * consecutive blocks whose order has to match on both sides.
 */
#include "effects/Effect3D.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr uint32_t kEffect3DNormalInputMap = 2;

} // namespace

uint64_t Effect3D::getHash(uint32_t channel, const UDIMTile& tile) const
{
    // The base hash seeds the projector's, so one value covers both. A null project or input map
    // mixes in nothing, and a projector in UV mode keeps its hash when the normals change.
    Hash h(projector.getHash(Effect::getHash(channel, tile)));
    if (projector.isMeshDependent())
        if (LayerProject* project = getProject())
            if (const InputMap* normal = project->getInputMap(kEffect3DNormalInputMap, false))
                h.mix(normal->getTileHash(tile));
    return h.value;
}

void Effect3D::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("Ef3D", serializer);
    projector.write(block);
    block.commit();
}

void Effect3D::read(Serializer& serializer)
{
    Effect::read(serializer);
    // The name is tested before the block is opened, so data without it stays in place for the
    // next reader.
    if (!serializer.nextBlockIs("Ef3D"))
        return;
    ReadBlock block("Ef3D", serializer);
    if (block.found())
        projector.read(block);
}

Effect3D::Placement Effect3D::getPlacement() const { return placementOf(projector, getAxisBounds()); }

matrix Effect3D::placementBox(const Projector& projector, const AxisBounds& bounds)
{
    // The translation counts from the middle of the bounds: (-1.5, 0.25, 2) to (3, 1.75, 2.5) have
    // centre (0.75, 1, 2.25), so a translation of (1, 1, 1) puts the box at (1.75, 2, 3.25).
    const vec3 centre = (bounds.min + bounds.max) * 0.5f;
    const vec3 at = projector.translation + centre;
    return projector.getOrientation(vec4(at.x, at.y, at.z, 1.0f),
                                    vec4(projector.scale.x, projector.scale.y, projector.scale.z, 0.0f));
}

Effect3D::Placement Effect3D::placementOf(const Projector& projector, const AxisBounds& bounds)
{
    Placement placed;
    placed.uv = projector.getUVScaleBias();
    // Exactly (1, 0) for no rotation, so the shader keeps the tile coordinate bit for bit.
    const float r = std::fmod(projector.uvRotation, 360.0f);
    // An infinite angle makes fmod return NaN, which passes the comparison with 0 and is stopped
    // by isfinite, so the default (1, 0) stays.
    if (r != 0.0f && std::isfinite(r)) {
        const vec4 f = projector.getUVRotationFunctions();
        placed.uvRotation = vec2(f.x, f.y);
    }
    matrix box = placementBox(projector, bounds);
    // A box squashed flat has no frame: the pattern stays where the surface is.
    if (!box.invertAffine())
        return placed;
    // The box has been inverted in place and now takes surface points into the pattern's frame.
    // Mapping the origin and the three unit vectors through it reads out that transform's columns.
    placed.origin = box.mulPoint(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    placed.origin.w = 0.0f;
    placed.axisX = box.mulVector(vec4(1.0f, 0.0f, 0.0f, 0.0f));
    placed.axisY = box.mulVector(vec4(0.0f, 1.0f, 0.0f, 0.0f));
    placed.axisZ = box.mulVector(vec4(0.0f, 0.0f, 1.0f, 0.0f));
    return placed;
}

void Effect3D::placeTransform(LayerRenderConfig& config, const Projector& projector, const AxisBounds& bounds)
{
    config.transformStage.setViewMatrix(placementBox(projector, bounds), vec3(0.0f, 0.0f, 0.0f),
                                        vec3(2.0f, 2.0f, 2.0f));
    config.transformStage.setModelMatrix(matrix());
}

void Effect3D::bindPlacementParams(const LayerRenderConfig& config) const
{
    bindPlacementParams(getPlacement(), config, projector);
}

void Effect3D::bindPlacementParams(const Placement& placed, const LayerRenderConfig& config,
                                   const Projector& projector)
{
    // The address of the first component is passed and the others are read after it, so the
    // components must stay adjacent floats.
    rux::Render::setParam4f(RUX_PARAM("uPlacementUV"), &placed.uv.x);
    rux::Render::setParam2f(RUX_PARAM("uPlacementUVRotation"), &placed.uvRotation.x);
    config.transformStage.bindShaderParams(projector);
}

AxisBounds Effect3D::getAxisBounds() const { return axisBoundsOf(getProject()); }

AxisBounds Effect3D::axisBoundsOf(const LayerProject* project)
{
    // A zero box has its centre at the origin, so placementBox then uses the projector's
    // translation unchanged.
    AxisBounds box;
    box.min = vec3(0.0f, 0.0f, 0.0f);
    box.max = vec3(0.0f, 0.0f, 0.0f);
    if (!project)
        return box;
    const std::vector<SubMeshSceneObject*>& meshes = project->linkedMeshes.meshes;
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (!meshes[i])
            continue;
        const MeshSceneObject* parent = meshes[i]->getParentMesh();
        if (!parent || !parent->getMesh())
            continue;
        const AxisBounds& local = parent->getRenderable().localBounds;
        if (i == 0) {
            box = local;
            continue;
        }
        box.min = vec3(std::min(box.min.x, local.min.x), std::min(box.min.y, local.min.y),
                       std::min(box.min.z, local.min.z));
        box.max = vec3(std::max(box.max.x, local.max.x), std::max(box.max.y, local.max.y),
                       std::max(box.max.z, local.max.z));
    }
    return box;
}

void Effect3D::emulateMatSurfTextureWrite(const TextureResource* texture, const char* label,
                                          Serializer& serializer) const
{
    {
        // The inner scope ends this block before the next one opens, which makes the two siblings
        // and not nested.
        WriteBlock block(label, serializer);
        if (texture)
            block.write("tex", texture->toStringDesc(true));
        block.commit();
    }
    WriteBlock parameters("ChParams", serializer);
    parameters.commit();
}

SmartReference<TextureResource> Effect3D::emulateMatSurfTextureRead(const char* label, Serializer& serializer) const
{
    SmartReference<TextureResource> texture;
    {
        ReadBlock block(label, serializer);
        std::string desc;
        if (block.read("tex", &desc)) {
            if (serializer.hint == Serializer::HintSceneFile) {
                const size_t at = desc.find("mip 0");
                // A match at 20 has its digit at 24, and that character becomes '1'. Text without
                // a match is used as it stands.
                if (at != std::string::npos)
                    desc[at + 4] = '1';
            }
            texture = TextureResource::createFromDesc(desc.c_str(), rux::TextureDesc(), 0, nullptr, false);
        }
    }
    ReadBlock parameters("ChParams", serializer);
    // Stays 0 when the field is absent, as in the blocks emulateMatSurfTextureWrite makes, so the
    // loop skips nothing.
    uint32_t count = 0;
    parameters.read("pCount", &count);
    // The parameter blocks follow directly; a count past them stops here instead of
    // searching the rest of the stream billions of times.
    for (uint32_t i = 0; i < count && serializer.nextBlockIs("ChParam"); ++i)
        ReadBlock skipped("ChParam", serializer);
    return texture;
}

// The configuration is copied and the handles are moved, so the payload does not rely on the
// caller's configuration when the pass runs.
EffectPayload::EffectPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
    : config(c), input(std::move(i)), output(std::move(o))
{
}

Effect3DPayload::Effect3DPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o,
                                 const rux::Shader* s)
    : EffectPayload(c, std::move(i), std::move(o)), shader(s)
{
}

} // namespace qorv
