/*
 * Finds the surface behind each map texel by drawing meshes into the intersections output instead
 * of tracing rays. prepareRasterSources builds the drawable parts per group and stores them in the
 * state; rasterIntersections then draws them, so it has to come second. The renderable number
 * given to a part in the first step is what the second step hands to the shader.
 */
#include "bake/engine/Baker.h"

#include "bake/engine/BakerRasterSource.h"
#include "bake/engine/BakerState.h"
#include "geometry/Mesh.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableMesh.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <string>

namespace qorv {

void Baker::prepareRasterSources(BakerState& state) const {
    // resize() keeps existing entries and the loops append, so a second call on the same state
    // would add the sources again.
    state.rasterSources.resize(state.groups.size());
    if (state.desc.geometryMode == BakerDesc::GeometryUVMatching) {
        // The sources in record order, as the record table lists them.
        uint32_t index = 0;
        for (size_t g = 0; g < state.groups.size(); ++g)
            for (const TraceableMesh* source : state.groups[g].sources) {
                // A null source takes no number, unlike a null part below.
                if (!source)
                    continue;
                std::vector<const SubMeshRenderable*> parts;
                source->getSubmeshRenderables(parts, false);
                const Mesh* mesh = source->getMesh();
                for (const SubMeshRenderable* part : parts) {
                    const std::string name = "source part " + std::to_string(index);
                    if (mesh && part)
                        state.rasterSources[g].push_back(
                            BakerRasterSource::build(*mesh, part->range, (int32_t)index, name.c_str()));
                    // Counts on even if no raster source was built for the part, so later numbers
                    // still match the record table: with parts 0, 1 and 2 and part 1 null, the
                    // sources get 0 and 2.
                    ++index;
                }
            }
        return;
    }
    // Low to Low: each destination part is its own source.
    for (size_t g = 0; g < state.groups.size(); ++g)
        for (SubMeshSceneObject* destination : state.groups[g].destinations) {
            const Mesh* mesh = destination ? destination->getMesh() : nullptr;
            if (!mesh)
                continue;
            const MeshSceneObject* parent = destination->getParentMesh();
            state.rasterSources[g].push_back(BakerRasterSource::build(*mesh, destination->getIndexRange(),
                                                                      state.ownRenderable(*destination),
                                                                      parent ? parent->name.c_str() : "low mesh"));
        }
}

void Baker::rasterIntersections(BakerState& state) const {
    rux::Render::setOutput(&state.intersectionsOutput);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    // Without a usable shader the output stays cleared to zero and nothing is drawn.
    if (state.intersectShader && state.intersectShader->finalize()) {
        rux::Render::pushRasterState(&state.rasterState);
        // The output receives packed bits, which blending would turn into other numbers. The cast
        // is needed because this method is const.
        rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::setShader(&state.intersectShader->getShader());
        const vec4 layout = state.getLayout();
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
        for (const std::vector<std::unique_ptr<BakerRasterSource>>& parts : state.rasterSources)
            for (const std::unique_ptr<BakerRasterSource>& part : parts) {
                if (!part)
                    continue;
                // Set per part, since the renderable number changes. Renderable 0 is passed as 1,
                // which keeps it apart from the zeros of the clear.
                const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                            (int32_t)state.barycentricBits, part->renderable + 1};
                rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
                rux::Render::setVertexLayout(&part->layout);
                rux::Render::drawIndexed((uint32_t)part->indices.size());
            }
        // The last layout belongs to a part in the state, so the renderer is not left pointing at
        // it.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::popBlendState();
        rux::Render::popRasterState();
    }
    // Charged even if nothing was drawn. The cast comes before the multiplication, so the product
    // is formed in 64 bits.
    state.budget -= (int64_t)state.costPerMap * state.sampleStep;
}

}  // namespace qorv
