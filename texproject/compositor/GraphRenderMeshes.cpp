// Composite geometry from the project's meshes: the tile's sub-meshes laid out in UV
// space (whole, or only the triangles near covered sectors), the flat square that
// stands in for a project without meshes, and the G-buffer binding of positional
// composites drawn as quads.
#include "texproject/compositor/GraphRender.h"

#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/SparseMesh.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/compositor/LayerShaderParams.h"

#include <cstring>
#include <memory>

namespace qorv {

namespace {

// The square drawn for projects without linked meshes: two triangles whose positions
// and texture coordinates both run over the unit square. Made on first use, released
// with the device.
struct GraphRenderFallbackSquare : SmartReferenceObject {
    // Keeps the buffer alive for as long as the slot holds the square.
    SmartReference<MeshBuffer> buffer;
};

// One slot for the whole program, handed out by reference so that both the builder and the release
// hook can assign to it.
SmartReference<GraphRenderFallbackSquare>& graphRenderFallbackSquareSlot()
{
    static SmartReference<GraphRenderFallbackSquare> sSquare;
    return sSquare;
}

// Builds the square on the first call and returns the same buffer afterwards. The pointer is
// borrowed from the slot: it ends with the device, so callers should ask again for each draw
// instead of keeping it.
MeshBuffer* graphRenderFallbackSquare()
{
    SmartReference<GraphRenderFallbackSquare>& slot = graphRenderFallbackSquareSlot();
    if (!slot) {
        MeshDesc desc;
        desc.vertexCount = 4;
        desc.indexCount = 6;
        desc.wireframeIndexCount = 8;
        SmartReference<Mesh> mesh(new Mesh(desc));
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < 4; ++v) {
            // Bit 0 of the vertex number is x and bit 1 is y, so vertices 0 to 3 lie at (0,0),
            // (1,0), (0,1) and (1,1).
            const float x = float(v & 1), y = float(v >> 1);
            p[3 * v] = uv[2 * v] = x;
            p[3 * v + 1] = uv[2 * v + 1] = y;
            p[3 * v + 2] = 0.0f;
            n[3 * v] = n[3 * v + 1] = 0.0f;
            n[3 * v + 2] = 1.0f;
        }
        // Both triangles share the diagonal from 0 to 3 and have the same winding. The line list
        // holds the four outer edges as pairs and leaves the diagonal out.
        const uint32_t triangles[6] = {0, 1, 3, 0, 3, 2};
        const uint32_t lines[8] = {0, 1, 1, 3, 3, 2, 2, 0};
        std::memcpy(mesh->indices, triangles, sizeof triangles);
        std::memcpy(mesh->wireframeIndices, lines, sizeof lines);
        // The slot is filled before the buffer is created because the create call takes the square
        // itself as an argument.
        slot = SmartReference<GraphRenderFallbackSquare>(new GraphRenderFallbackSquare());
        // The buffer carries a material only for its callers; the square's own entry is it.
        slot->buffer = MeshBuffer::create(mesh, slot.get());
        // Emptying the slot drops the buffer when the device goes. The next call then finds the
        // slot empty, builds a new square and registers a new hook.
        RenderDevice::addReleaseHook([] { graphRenderFallbackSquareSlot() = nullptr; });
    }
    return slot->buffer.get();
}

// Sub-meshes own no buffer: they are index ranges in the buffer of their parent mesh. A null
// sub-mesh or one without a parent gives null, which the callers take as a reason to skip it.
MeshBuffer* graphRenderSubMeshBuffer(const SubMeshSceneObject* subMesh)
{
    const MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
    return parent ? parent->getRenderable().meshBuffer.get() : nullptr;
}

bool graphRenderHasLinkedMeshes(const LayerProject* project)
{
    return project && !project->linkedMeshes.meshes.empty();
}

} // namespace

// The index width is reset together with the switch, in both directions. A flag left from a sparse
// index buffer would otherwise make the next mesh's own indices be read at the wrong width.
void GraphRender::setMeshDraw(bool meshes) const
{
    rux::Render::setParam1i(RUX_PARAM("uLayerMeshDraw"), meshes ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uLayerMeshIndex16"), 0);
}

// Draws from a mesh whose streams are already bound by bindPulled. The layout is null because the
// shader fetches the vertices itself. Both counters go up, so meshDrawCount is the share of
// drawCount that came from meshes.
void GraphRender::drawMeshRange(uint32_t count, uint32_t first) const
{
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(count, first);
    ++drawCount;
    ++meshDrawCount;
}

// Binds the transform and its inverse transpose, the matrix that keeps normals perpendicular under
// uneven scaling.
void GraphRender::bindMeshTransform(const matrix& transform) const
{
    matrix inverse = transform;
    // A transform that cannot be inverted, such as one with a zero scale, gets the identity for
    // its normals; the positions still use the transform as given.
    if (!inverse.invertAffine())
        inverse = matrix();
    matrix inverseTranspose;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            inverseTranspose.m[c * 4 + r] = inverse.m[r * 4 + c];
    rux::Render::setParam44f(RUX_PARAM("uMeshTransform"), transform.m);
    rux::Render::setParam44f(RUX_PARAM("uMeshTransformIT"), inverseTranspose.m);
    ++meshTransformBindCount;
}

void GraphRender::compositeMeshes(const LayerRenderConfig& config) const
{
    // Triangles of either winding must be drawn: a mirrored UV layout turns them round in UV
    // space, and culling would leave holes in the tile.
    rux::Render::pushRasterState(const_cast<rux::RasterState*>(&mNoCullState));
    config.bindShaderParamsNoTransform();
    bindCompositeViewportParams(config);
    bindTextureSamplerParams();
    setMeshDraw(true);
    if (!graphRenderHasLinkedMeshes(mProject)) {
        MeshBuffer* square = graphRenderFallbackSquare();
        if (square && square->bindPulled()) {
            bindMeshTransform(matrix());
            drawMeshRange(square->mIndexCount, 0);
        }
    } else {
        const LinkedMeshes& meshes = mProject->linkedMeshes;
        // Binding is skipped while neighbours in the list share a transform, so A, A, B costs two
        // binds and A, B, A three. The flag is needed because previous starts as a default matrix:
        // a first sub-mesh with that same matrix would otherwise go unbound.
        bool first = true;
        matrix previous;
        for (const SubMeshSceneObject* subMesh : meshes.getTileMeshes(config.tile.tile)) {
            MeshBuffer* buffer = graphRenderSubMeshBuffer(subMesh);
            const SubMeshIndexRange range = subMesh ? subMesh->getIndexRange() : SubMeshIndexRange();
            // Skipped sub-meshes leave previous alone, so it continues to name the transform that
            // is really bound.
            if (!buffer || range.indexCount == 0)
                continue;
            const matrix transform = meshes.getCachedTransform(subMesh);
            if (first || std::memcmp(transform.m, previous.m, sizeof transform.m) != 0)
                bindMeshTransform(transform);
            first = false;
            previous = transform;
            // A mesh whose streams cannot be pulled is left out (logged there).
            if (buffer->bindPulled())
                drawMeshRange(range.indexCount, range.firstIndex);
        }
    }
    // Quads drawn later with the same parameters must not be taken for mesh draws, so the switch
    // is turned off before leaving.
    setMeshDraw(false);
    rux::Render::popRasterState();
}

// Draws, for each sub-mesh on the tile, the triangles near covered sectors. Where that reduced
// index buffer is not ready the whole sub-mesh is drawn, which covers more of the tile than asked
// but leaves no gap.
void GraphRender::compositeSparseMeshes(const LayerRenderConfig& config) const
{
    if (!graphRenderHasLinkedMeshes(mProject) || !config.coverage.partial) {
        compositeMeshes(config);
        return;
    }
    const LinkedMeshes& meshes = mProject->linkedMeshes;
    const std::vector<SubMeshSceneObject*>& onTile = meshes.getTileMeshes(config.tile.tile);
    // Leaves before the raster state is pushed, so there is nothing to pop.
    if (onTile.empty())
        return;
    rux::Render::pushRasterState(const_cast<rux::RasterState*>(&mNoCullState));
    config.bindShaderParamsNoTransform();
    bindCompositeViewportParams(config);
    bindTextureSamplerParams();
    setMeshDraw(true);
    const uint64_t key = mProject->owner ? mProject->owner->id : 0;
    // The padding is given in texels and turned into a fraction of the tile: 4 texels on a tile
    // 1024 wide give 0.00390625. A tile without a width gets no margin instead of a division by
    // zero.
    const float margin = config.tile.width ? float(config.sparsePadding) / float(config.tile.width) : 0.0f;
    const uint32_t tileU = uint32_t(config.tile.tile.u), tileV = uint32_t(config.tile.tile.v);
    for (const SubMeshSceneObject* subMesh : onTile) {
        MeshBuffer* buffer = graphRenderSubMeshBuffer(subMesh);
        // A null sub-mesh yields a null buffer, so the first test also protects the dereference in
        // the second.
        if (!buffer || subMesh->getIndexRange().indexCount == 0)
            continue;
        const SubMeshIndexRange range = subMesh->getIndexRange();
        bindMeshTransform(meshes.getCachedTransform(subMesh));
        // A mesh that cannot be pulled is passed over before the sparse lookup, so no build is
        // queued for triangles that could not be drawn.
        if (!buffer->bindPulled())
            continue;
        const SparseMesh::Source source = subMesh->getSparseSource();
        // Null means that the buffer has not been built yet; the request is then queued and a
        // later composite can find it.
        const SmartReference<SparseMesh> sparse =
            SparseMesh::getOrQueueSparseBuffer(key, &source, config.coverage, tileU, tileV, margin);
        if (!sparse) {
            drawMeshRange(range.indexCount, range.firstIndex);
            continue;
        }
        // Built, but with no triangle near a covered sector. This has to be tested before the
        // buffer: an empty result without a valid buffer would otherwise be drawn as the whole
        // sub-mesh.
        if (sparse->triangleCount == 0)
            continue;
        if (!sparse->buffer.valid(false)) {
            drawMeshRange(range.indexCount, range.firstIndex);
            continue;
        }
        // The sparse buffer's indices name the same vertices as the mesh's own.
        rux::Render::setParamBuf(RUX_PARAM("bMeshIndices"), &sparse->buffer);
        rux::Render::setParam1i(RUX_PARAM("uLayerMeshIndex16"), sparse->indices16 ? 1 : 0);
        // Three indices per triangle from the start of the sparse buffer, not from the sub-mesh's
        // range: 16 triangles are 48 indices.
        drawMeshRange(3 * sparse->triangleCount, 0);
        // Reset inside the loop, because the next sub-mesh may be drawn from its own indices.
        rux::Render::setParam1i(RUX_PARAM("uLayerMeshIndex16"), 0);
    }
    setMeshDraw(false);
    rux::Render::popRasterState();
}

// Returns the tile's G-buffer, bound at the level matching the tile's size, or null if the shader
// generates its own geometry or there is no project or G-buffer. On null nothing has been bound.
// The pointer is borrowed from the project's linked meshes.
GBuffer* GraphRender::bindGBuffer(const LayerRenderConfig& config) const
{
    if (config.generateGeometry || !mProject)
        return nullptr;
    GBuffer* gbuffer = mProject->linkedMeshes.getGBuffer(config.tile.tile);
    if (!gbuffer)
        return nullptr;
    const uint32_t level = gbuffer->getLevel(config.tile.width, config.tile.height);
    gbuffer->bind(level);
    // Positional composites read positions and normals from it.
    gbuffer->bindSurface(level);
    return gbuffer;
}

// The quad counterpart of compositeSparseMeshes: surface data comes from the G-buffer, and the
// geometry is one quad per covered sector, or a single quad for full coverage.
void GraphRender::compositeSparseGBuffer(const LayerRenderConfig& config) const
{
    rux::Render::setVertexLayout(nullptr);
    bindGBuffer(config);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uQuad"), whole);
    config.bindShaderParamsNoTransform();
    // Without covered sectors there is no draw, though the G-buffer and the configuration's
    // parameters have been bound by now.
    if (config.coverage.bounds[2] == 0.0f)
        return;
    if (config.coverage.partial) {
        bindCompositeViewportRegionParams(whole, config);
        bindTextureSamplerParams();
        doSparseQuadRender(config.coverage);
    } else {
        compositeQuadSection(config, whole);
    }
}

} // namespace qorv
