/*
 * Finds which point of the source meshes belongs to each texel of a bake and stores it as a 64-bit
 * record in a two-word integer texture held by BakerState. prepareIntersections runs first: it
 * numbers the source parts, picks the bit layout and makes the tables, shaders and meshes.
 * traceIntersections then fills the texture, with rays for high-to-low bakes or through
 * rasterIntersections otherwise, and reportIntersections reads it back to count covered and missed
 * texels. All three communicate through BakerState, and the latter two do nothing when the
 * records' output is not valid.
 */
#include "bake/engine/Baker.h"

#include "bake/engine/BakerDestinationMesh.h"
#include "bake/engine/BakerPacking.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassNormalHelper.h"
#include "bake/engine/BakerSamples.h"
#include "bake/engine/BakerSourceGeometry.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/Units.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/DocumentSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qorv {

namespace {

// Decides whether records are needed at all. Deferred passes count as much as the ordinary ones,
// and null entries in either list are skipped.
bool bakerAnyPassReadsIntersections(const BakerState& state) {
    for (const std::vector<BakerPass*>* list : {&state.passes, &state.deferredPasses})
        for (const BakerPass* pass : *list)
            if (pass && pass->readsIntersections())
                return true;
    return false;
}

// Used both when the trace shader is prepared and when the backend is bound for drawing. Keep the
// two on this one function, so the shader is built for the same features that are bound later.
RayTracingFeatures bakerIntersectFeatures(const BakerState& state) {
    RayTracingFeatures features;
    features.cullBackFaces = state.desc.ignoreBackFaces;
    return features;
}

// The destination's mask: its own entry (single and per-material sets), in UDIM mode the
// first mask made for the state's tile, else the fallback.
const rux::Texture* bakerDestinationMask(const std::vector<SmartReference<TextureResource>>& masks, size_t index,
                                         const BakerDesc& desc, const rux::Texture& fallback) {
    // Stays null when no mask applies. With three masks in the single or per-material modes,
    // destination 3 is past the end and gets the fallback.
    const TextureResource* mask = nullptr;
    if (desc.tileMode == BakerDesc::TileSingle || desc.tileMode == BakerDesc::TilePerMaterial) {
        mask = index < masks.size() ? masks[index].get() : nullptr;
    } else if (desc.tileMode == BakerDesc::TileUDIM) {
        // The destination's index plays no part here: the destinations of the group share the mask
        // whose tile matches the bake's, and with two matches the earlier one wins.
        for (const SmartReference<TextureResource>& entry : masks)
            if (entry && entry->getTile() == desc.tile.toUDIMIndex()) {
                mask = entry.get();
                break;
            }
    }
    // An entry whose texture is not valid is treated like a missing one, so the caller gets a
    // non-null pointer to bind in either case.
    if (mask && mask->getTexture().valid(false))
        return &mask->getTexture();
    return &fallback;
}

// Looks at whether the lists are empty, not at their entries: a list holding just a null pointer
// counts as a cage, and prepareCages skips the null later.
bool bakerAnyGroupHasCage(const BakerState& state) {
    for (const BakerGroup& group : state.groups)
        if (!group.cageMeshes.empty())
            return true;
    return false;
}

}  // namespace

void Baker::prepareCages(BakerState& state) const {
    const BakerDesc& desc = state.desc;
    // A single zero texel that traceIntersections binds as tCagePositions for groups without a
    // cage. It has to be made before the early return below, because a bake with no cage at all
    // still binds it.
    rux::TextureDesc none;
    none.width = none.height = 1;
    none.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    const float zero[4] = {0, 0, 0, 0};
    if (!state.noCagePositions.create(none, zero))
        Log::error("bake: the cage stand-in texture could not be made");
    if (!bakerAnyGroupHasCage(state))
        return;
    // The narrowing to 16 bits keeps the value, since prepareIntersections refuses sizes above
    // 16384 before it calls this method.
    rux::TextureDesc td;
    td.width = (uint16_t)desc.width;
    td.height = (uint16_t)desc.height;
    td.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    td.renderTarget = true;
    if (!state.cagePositions.create(td) || !state.cagePositionsOutput.create(&state.cagePositions, nullptr)) {
        Log::error("bake: no cage texture of %u x %u; groups with a cage trace nothing", desc.width, desc.height);
        state.cagePositions.destroy();
        return;
    }
    // The vertex shader is the one the trace uses. Together with the same uScaleBias this puts a
    // cage texel and a destination texel of equal UV at the same place in their textures, so
    // changing one vertex path without the other would break the match.
    state.cagePrepShader = ShaderResource::create("data/shader/bake/intersect.vert",
                                                  "data/shader/bake/cagePrep.frag", ShaderResourceDesc());
    state.cageMeshes.resize(state.groups.size());
    for (size_t g = 0; g < state.groups.size(); ++g)
        for (MeshSceneObject* cage : state.groups[g].cageMeshes) {
            if (!cage)
                continue;
            // A cage's sub-meshes are flattened into one list under the group's index, in child
            // order; children of other types are passed over. drawCage later looks the list up by
            // that same group index.
            for (const auto& child : cage->children)
                if (const auto* sub = dynamic_cast<const SubMeshSceneObject*>(child.get()))
                    state.cageMeshes[g].push_back(BakerDestinationMesh::build(*sub, desc.useTransforms,
                                                                              desc.tangentSpace));
        }
}

// Draws the group's cage meshes into cagePositions in the trace's layout; false when
// the group has no cage.
bool Baker::drawCage(BakerState& state, uint32_t group, const vec4& layout) const {
    // The size test comes first because cageMeshes is left empty when no group has a cage, and
    // indexing it would then run past its end.
    if (group >= state.cageMeshes.size() || state.groups[group].cageMeshes.empty())
        return false;
    if (!state.cagePositionsOutput.valid(false) || !state.cagePrepShader || !state.cagePrepShader->finalize())
        return true;  // the cage texture stays empty: the group's texels trace nothing
    // This leaves the cage texture as the current output, and the shader and uScaleBias are
    // replaced below as well. The caller therefore has to set its own output again after a true
    // result, and set its shader and parameters after this call rather than before it.
    rux::Render::setOutput(&state.cagePositionsOutput);
    // One cage texture serves the groups in turn. Without the clear, positions from the previous
    // group's cage would remain where this group's cage covers no texel.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setShader(&state.cagePrepShader->getShader());
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
    for (const std::unique_ptr<BakerDestinationMesh>& mesh : state.cageMeshes[group]) {
        if (!mesh)
            continue;
        rux::Render::setVertexLayout(&mesh->layout);
        rux::Render::drawIndexed((uint32_t)mesh->indices.size());
    }
    rux::Render::setVertexLayout(nullptr);
    return true;
}

// Makes the masks on first use and keeps them in the Baker, so later traces return at once. If
// either one is not valid, both are made again. It must succeed before the masks are handed to
// bakerDestinationMask as fallbacks.
bool Baker::ensureDefaultMasks() const {
    if (mDefaultOffsetMask.valid(false) && mDefaultDirectionMask.valid(false))
        return true;
    rux::TextureDesc td;
    td.width = td.height = 1;
    td.format = rux::PIXEL_FORMAT_R16;
    // One texel is enough, as it gives the same value at any UV. 32767 lies just below the middle
    // of the 16-bit range (32767 / 65535 = 0.49999) and 65535 is its top.
    const uint16_t offset = 32767, direction = 65535;
    if (!mDefaultOffsetMask.create(td, &offset) || !mDefaultDirectionMask.create(td, &direction)) {
        Log::error("bake: the default offset and direction masks could not be made");
        return false;
    }
    return true;
}

// Call this once for a state: the renderables, the groups' first indices and the destination
// meshes are appended to, so a second call would double them. False means there is no record
// texture, either because no pass reads one or because it could not be made. True promises the
// texture but not the tables, whose failures are logged while the preparation goes on.
bool Baker::prepareIntersections(BakerState& state) const {
    if (!bakerAnyPassReadsIntersections(state))
        return false;
    const BakerDesc& desc = state.desc;
    // Mesh structures made since the scene's last update are committed by this one.
    if (desc.traceScene && !desc.traceScene->update(false, false)) {
        Log::error("failed to update ray tracing data");
        desc.traceScene->clear();
    }
    // Records follow the traced geometry order: each group's sources, each one's parts.
    uint64_t maxTriangles = 0;
    // A group's first index is the table's size before its own sources are added. If group 0
    // brings parts of 2 and 3, group 1 starts at 5. A group without sources still gets an entry,
    // which keeps this list in step with the group index used by the trace.
    for (const BakerGroup& group : state.groups) {
        state.groupFirstRenderable.push_back((uint32_t)state.renderables.size());
        for (const TraceableMesh* source : group.sources) {
            if (!source)
                continue;
            // The triangle count below is that of the whole mesh, not of one part, and the largest
            // mesh decides. The bit layout has to fit the highest triangle number of any source.
            source->getSubmeshRenderables(state.renderables, false);
            if (const Mesh* mesh = source->getMesh())
                maxTriangles = std::max<uint64_t>(maxTriangles, mesh->triangleCount());
        }
    }
    // In "Low to Low" the sources are the destinations: one showing a result material
    // (the maps of the last bake) bakes from its source material.
    state.renderableMaterials.assign(state.renderables.size(), nullptr);
    if (desc.geometryMode == BakerDesc::GeometryLowToLow && desc.sourceMaterialOf)
        for (const BakerGroup& group : state.groups)
            for (const SubMeshSceneObject* destination : group.destinations) {
                // A null destination, or one that ownRenderable does not find in the table, gives
                // a negative index and leaves the null entries as they are.
                const int32_t own = destination ? state.ownRenderable(*destination) : -1;
                if (own >= 0)
                    state.renderableMaterials[(size_t)own] = SmartReference<Material>(desc.sourceMaterialOf(destination));
            }
    // The part count and the largest mesh must be final here. Part number, triangle number and
    // barycentric coordinates share the 64 bits of a record, so more parts or triangles leave
    // fewer bits for the coordinates.
    const BakerPacking packing = BakerPacking::compute(state.renderables.size(), maxTriangles);
    state.renderableBits = packing.renderableBits;
    state.triangleBits = packing.triangleBits;
    state.barycentricBits = packing.barycentricBits;
    state.barycentricScale = packing.barycentricScale;
    if (!packing.usable())
        Log::warn("bake: %zu source parts of up to %llu triangles leave %u bits a barycentric coordinate; "
                  "maps read from the hits lose precision",
                  state.renderables.size(), (unsigned long long)maxTriangles, packing.barycentricBits);

    // A surface with a ray-traced bevel lets material maps shade in tiles; the widths,
    // in scene units, a material in the source table's order.
    state.hasBevel = false;
    state.bevelWidths.clear();
    const uint32_t units = state.desc.scene ? (uint32_t)std::max(0, DocumentSceneObject::renderUnits(state.desc.scene)) : 2u;
    const float millimetres = Units::getConversionFactor(units, 0);
    std::set<const Material*> seen;
    // A material gets one width, at its first appearance: parts using A, B, A, C give three widths
    // in the order A, B, C. A null material counts as a material of its own with width 0, so the
    // order stays that of the distinct pointers.
    for (size_t i = 0; i < state.renderables.size(); ++i) {
        const Material* material = state.materialOf(i);
        if (!seen.insert(material).second)
            continue;
        const MaterialSubroutine* surface = material ? material->getSubroutine(SlotSurface) : nullptr;
        float width = 0.0f;
        // No surface, no such parameter and a value that is not finite all end as width 0, which
        // means no bevel.
        if (!surface || !surface->getValueFloat("Bevel Width (mm)", width, 0) || !std::isfinite(width))
            width = 0.0f;
        if (width != 0.0f)
            state.hasBevel = true;
        // The factor is millimetres per scene unit: with a factor of 10, a width of 5 mm becomes
        // 0.5 units. A factor that is not positive gives 0 instead of a division by zero, and the
        // check below catches a quotient that overflows.
        const float scene = millimetres > 0.0f ? width / millimetres : 0.0f;
        state.bevelWidths.push_back(std::isfinite(scene) ? scene : 0.0f);
    }
    rux::BufferDesc bevelDesc;
    bevelDesc.type = rux::BUFFER_SHADER_RAW;
    // The upload uses a padded copy of at least four floats, so the buffer is never empty. With
    // one material it holds 16 bytes, while state.bevelWidths keeps its true length of one.
    std::vector<float> bevels = state.bevelWidths;
    bevels.resize(std::max<size_t>(bevels.size(), 4), 0.0f);
    bevelDesc.data = bevels.data();
    bevelDesc.size = bevels.size() * sizeof(float);
    if (!state.bevelBuffer.create(bevelDesc))
        Log::error("bake: no bevel width table of %zu materials", state.bevelWidths.size());
    BakerPassNormalHelper::prepare(state);

    const std::vector<uint32_t> sources = BakerSourceGeometry::build(state);
    rux::BufferDesc sourceDesc;
    sourceDesc.type = rux::BUFFER_SHADER_RAW;
    sourceDesc.data = sources.data();
    sourceDesc.size = std::max<size_t>(sources.size(), 4) * sizeof(uint32_t);
    std::vector<uint32_t> empty(4, 0u);
    if (sources.empty())
        sourceDesc.data = empty.data();
    if (!state.sourceGeometry.create(sourceDesc))
        Log::error("bake: the source geometry of %zu parts (%zu bytes) could not be made; maps read from the hits "
                   "keep their background",
                   state.renderables.size(), sources.size() * sizeof(uint32_t));

    rux::BufferDesc raysDesc;
    raysDesc.type = rux::BUFFER_SHADER_RAW;
    raysDesc.data = BakerSamples::HemisphereRays;
    raysDesc.size = sizeof(BakerSamples::HemisphereRays);
    if (!state.hemisphereRays.create(raysDesc))
        Log::error("bake: the hemisphere directions could not be made");

    // Two unsigned 32-bit channels make one record. reportIntersections reads them back as two
    // words a texel, so the format and that loop must change together.
    rux::TextureDesc td;
    td.width = (uint16_t)desc.width;
    td.height = (uint16_t)desc.height;
    td.format = rux::PIXEL_FORMAT_RG32_UINT;
    td.renderTarget = true;
    // The size tests stand before the create calls so that these are not reached with a wrapped
    // size: 65540 cast to 16 bits above would otherwise make a texture 4 wide. A width of 0 is
    // refused too, and reportIntersections divides by the width.
    if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384 ||
        !state.intersections.create(td) || !state.intersectionsOutput.create(&state.intersections, nullptr)) {
        Log::error("bake: no intersections texture of %u x %u; maps read from the hits keep their background",
                   desc.width, desc.height);
        state.intersections.destroy();
        return false;
    }

    // The raster route needs neither the backend's shader additions nor cages. The trace route
    // lets the backend extend the shader description first, which has to happen before the shader
    // is created from it.
    if (desc.geometryMode != BakerDesc::GeometryHighToLow) {
        state.intersectShader = ShaderResource::create("data/shader/bake/intersectRaster.vert",
                                                       "data/shader/bake/intersectRaster.frag", ShaderResourceDesc());
        prepareRasterSources(state);
    } else {
        ShaderResourceDesc shaderDesc;
        if (TraceBackend* backend = desc.traceScene ? desc.traceScene->getBackend() : nullptr)
            backend->prepareShader(shaderDesc, bakerIntersectFeatures(state));
        state.intersectShader = ShaderResource::create("data/shader/bake/intersect.vert",
                                                       "data/shader/bake/intersectTrace.frag", shaderDesc);
        prepareCages(state);
    }

    // Rays leave along smoothed bake vectors with "Smooth Cage", else along the normals.
    const int32_t directions =
        desc.geometryMode == BakerDesc::GeometryHighToLow ? (desc.smoothCage ? 1 : 0) : -1;
    // A null destination keeps a null slot instead of being dropped. The trace uses the position
    // in this list to pick the offset and direction masks, so removing a slot would shift later
    // destinations onto their neighbours' masks.
    state.destinationMeshes.resize(state.groups.size());
    for (size_t g = 0; g < state.groups.size(); ++g)
        for (SubMeshSceneObject* destination : state.groups[g].destinations)
            state.destinationMeshes[g].push_back(destination ? BakerDestinationMesh::build(*destination,
                                                                                           desc.useTransforms,
                                                                                           desc.tangentSpace,
                                                                                           directions)
                                                             : nullptr);
    return true;
}

// Needs the state as prepareIntersections left it. A call redraws the whole texture from zero, so
// nothing of an earlier trace is kept.
void Baker::traceIntersections(BakerState& state) const {
    if (!state.intersectionsOutput.valid(false))
        return;
    if (state.desc.geometryMode != BakerDesc::GeometryHighToLow) {
        rasterIntersections(state);
        return;
    }
    rux::Render::setOutput(&state.intersectionsOutput);
    // Zero is the mark for a texel no destination covers. Groups skipped below, and the case where
    // the shader or backend is missing, leave it in place, and reportIntersections does not count
    // such texels.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr;
    // The masks are ensured here, before the draw loop takes references to them. If any of these
    // conditions fails nothing is drawn, but the cost is still taken from the budget below.
    if (backend && ensureDefaultMasks() && state.intersectShader && state.intersectShader->finalize()) {
        rux::Render::pushRasterState(&state.rasterState);
        rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        const RayTracingFeatures features = bakerIntersectFeatures(state);
        const vec4 layout = state.getLayout();
        for (uint32_t h = 0; h < state.groups.size(); ++h) {
            const BakerGroup& group = state.groups[h];
            // The rebuild is asked for last, so a group with no destinations or no sources does
            // not cost one. A failed rebuild skips this group alone and the loop goes on with the
            // next.
            if (group.destinations.empty() || group.sources.empty() || !state.rebuildRTScene(false, h))
                continue;
            // Drawn before the trace shader and its parameters are set, because drawCage replaces
            // them. The output is then put back without a clear, which would erase the records of
            // the groups already traced.
            const bool cage = drawCage(state, h, layout);
            if (cage)
                rux::Render::setOutput(&state.intersectionsOutput);
            rux::Render::setShader(&state.intersectShader->getShader());
            rux::Render::setParam1i(RUX_PARAM("uUseCage"), cage ? 1 : 0);
            // The shader's cage texture is bound in both cases; uUseCage tells it whether the
            // group has a cage.
            rux::Render::setParamTex(RUX_PARAM("tCagePositions"),
                                     cage && state.cagePositions.valid(false) ? &state.cagePositions
                                                                         : &state.noCagePositions);
            backend->bindRayTracing(features, rux::SHADER_PIXEL);
            rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
            const float range[2] = {group.offsetMin, group.offsetMax};
            rux::Render::setParam2f(RUX_PARAM("uTraceOffsetRange"), range);
            // The last value is the group's first index in the table of all parts. With groups of
            // 5 and 3 parts, the second group passes 5, which relates its own part numbers to the
            // whole table.
            const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                        (int32_t)state.barycentricBits, (int32_t)state.groupFirstRenderable[h]};
            rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
            const float tileOrigin[2] = {(float)state.desc.tile.u, (float)state.desc.tile.v};
            rux::Render::setParam2f(RUX_PARAM("uMaskTileOrigin"), tileOrigin);
            for (size_t i = 0; i < state.destinationMeshes[h].size(); ++i) {
                const std::unique_ptr<BakerDestinationMesh>& mesh = state.destinationMeshes[h][i];
                if (!mesh)
                    continue;
                rux::Render::setParamTex(RUX_PARAM("tTraceOffsetMask"),
                                         bakerDestinationMask(group.offsetMasks, i, state.desc, mDefaultOffsetMask));
                rux::Render::setParamTex(RUX_PARAM("tTraceDirectionMask"),
                                         bakerDestinationMask(group.directionMasks, i, state.desc,
                                                              mDefaultDirectionMask));
                rux::Render::setVertexLayout(&mesh->layout);
                rux::Render::drawIndexed((uint32_t)mesh->indices.size());
            }
            rux::Render::setVertexLayout(nullptr);
        }
        rux::Render::popBlendState();
        rux::Render::popRasterState();
    }
    // The cast comes before the multiplications so that they run in 64 bits. A costPerMap of 100
    // with a sampleStep of 4 takes 800 from the budget. The raster route has returned earlier and
    // is not charged here.
    state.budget -= 2 * (int64_t)state.costPerMap * state.sampleStep;
}

// Must follow the trace, since it reads the records from the texture. The results go into
// uncoveredUVs and unmetTexelShare, and at most one warning is logged.
void Baker::reportIntersections(BakerState& state) const {
    if (!state.intersectionsOutput.valid(false))
        return;
    // Set before the read-back, so it also holds when that fails and the two results below keep
    // their former values.
    state.intersectionsReported = true;
    const uint32_t width = state.desc.width, height = state.desc.height;
    // Selects the low bits that hold the part number: 3 bits give the mask 7. Shifting a 64-bit
    // value by 64 is undefined in C++, hence the separate case for a full-width field.
    const uint64_t renderableMask = state.renderableBits >= 64 ? ~0ull : (1ull << state.renderableBits) - 1ull;
    // Read in strips of about 8 MiB: a whole 16384^2 record map would be 2 GiB.
    const uint32_t rows = std::max<uint32_t>(1, std::min<uint32_t>(height, (8u << 20) / (width * 8u)));
    // A texel takes 8 bytes, so a map 4096 wide has rows of 32768 bytes and is read 256 rows at a
    // time, and one 16384 wide 64 at a time. Small maps are limited to their height, and the lower
    // bound of one row keeps the loop advancing.
    std::vector<uint32_t> words((size_t)width * rows * 2);
    uint64_t covered = 0, missed = 0;
    rux::Render::setOutput(&state.intersectionsOutput);
    for (uint32_t y = 0; y < height; y += rows) {
        // The last strip may be shorter: a height of 1000 in strips of 256 ends with 232 rows. The
        // texel loop uses this count too, so it does not count words left from the strip before.
        const uint32_t count = std::min(rows, height - y);
        if (!rux::Render::copyOutputToMemory(words.data(), rux::Rect{0, y, width, count},
                                             0)) {
            Log::warn("bake \"%s\": the traced texels could not be read back to count those that met no source",
                      state.desc.outputPath.c_str());
            return;
        }
        for (size_t t = 0; t < (size_t)width * count; ++t) {
            // The first word is the low half, which is where the part number sits. With 3 part
            // bits, record 0 is uncovered, record 8 is covered but has part bits 0 and so met no
            // source, and record 10 has part bits 2 and is a hit.
            const uint64_t record = (uint64_t)words[t * 2] | ((uint64_t)words[t * 2 + 1] << 32);
            if (record == 0)
                continue;
            ++covered;
            if ((record & renderableMask) == 0)
                ++missed;
        }
    }
    // Without a traced source nothing is drawn either: that is the cause to name, not
    // the UVs (the pairing has said which high meshes are missing).
    const bool sourceless = state.renderables.empty();
    state.uncoveredUVs = covered == 0 && !sourceless;
    // The share is of the covered texels, not of the whole map: 50 missed of 2000 covered gives
    // 0.025, logged as 2.5 %. With nothing covered it is 0 instead of a division by zero.
    state.unmetTexelShare = covered ? (double)missed / (double)covered : 0.0;
    if (covered == 0 && sourceless)
        Log::warn("bake \"%s\": no group has a traced high mesh; the map holds nothing baked",
                  state.desc.outputPath.c_str());
    else if (covered == 0)
        Log::warn("bake \"%s\": the low meshes' UVs cover no texel of the %u x %u map", state.desc.outputPath.c_str(),
                  width, height);
    else if (missed)
        Log::warn("bake \"%s\": %.1f %% of the covered texels (%llu of %llu) met no source in the offset range; "
                  "the cage or offset range does not enclose the high meshes there",
                  state.desc.outputPath.c_str(), 100.0 * state.unmetTexelShare, (unsigned long long)missed,
                  (unsigned long long)covered);
}

}  // namespace qorv
