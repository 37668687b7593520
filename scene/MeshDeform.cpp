// The normal and seam passes of the GPU mesh deformation.

#include "scene/MeshDeform.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "material/Material.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SRTexture.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/MeshDeformRanges.h"
#include "scene/MeshDeformStaging.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <vector>

namespace qorv {

namespace {

constexpr const char* kDeformRestoreShaderPath = "data/shader/scene/meshNormalsRestore.comp";
constexpr uint32_t kDeformRestoreGroupSize = 64;  // RESTORE_GROUP_SIZE of the program
constexpr const char* kDeformNormalsShaderPath = "data/shader/scene/meshNormals.comp";
constexpr uint32_t kDeformNormalsGroupSize = 64;  // NORMALS_GROUP_SIZE of the program
constexpr const char* kDeformFuseShaderPath = "data/shader/scene/meshUVFuse.comp";
constexpr uint32_t kDeformFuseGroupSize = 64;  // FUSE_GROUP_SIZE of the program
// dispatchShape keeps the x count of a dispatch at or below this and carries the rest into y, so a
// large mesh still goes out in a single call.
constexpr uint32_t kDeformMaxGroupsPerDimension = 65535;
constexpr uint32_t kDeformPassGroupSize = 64;  // DEFORM_GROUP_SIZE of matDeform.comp
constexpr uint32_t kDeformMaterialPass = 18;   // the material's vertex deformation pass
// Slots the deformation pass leaves unbound: all but displacement, albedo and
// transparency (texture and merge bind always).
constexpr uint32_t kDeformExcludedSlots = 0xFFFFDFFAu;

// The renderable's transform on the model stack while the pass binds and runs, so the
// displacement works in world units.
class DeformModelScope {
public:
    // The mode in force is remembered before it is switched, and the matrix is pushed before the
    // load, so the caller's model matrix stays underneath and comes back with the pop.
    explicit DeformModelScope(const matrix& m) : mPrevious(rux::Mat::getMode())
    {
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push();
        rux::Mat::load(m.m);
    }
    ~DeformModelScope()
    {
        // Code run inside the scope may have left another mode selected. Selecting MODEL again
        // makes the pop hit the same stack that the constructor pushed to.
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::pop();
        rux::Mat::setMode(mPrevious);
    }
    // A copy would pop the model stack a second time for one push, so copying is ruled out.
    DeformModelScope(const DeformModelScope&) = delete;
    DeformModelScope& operator=(const DeformModelScope&) = delete;

private:
    int mPrevious;
};

// The resource cache keeps each variant once built (and lets the device's shutdown
// release it); a failed build is tried again on the next call.
SmartReference<ShaderResource> deformRestoreProgram(bool packed)
{
    ShaderResourceDesc desc;
    if (packed)
        desc.defines.emplace_back("MESHBUFFER_ATTRIBS_PACKED");
    SmartReference<ShaderResource> program = ShaderResource::create(kDeformRestoreShaderPath, desc);
    // A program that cannot be created and one that does not finalize both come back as null, so
    // callers have one failure to test.
    return program && program->finalize() ? program : nullptr;
}

SmartReference<ShaderResource> deformNormalsProgram(bool packed, bool triplanar)
{
    ShaderResourceDesc desc;
    // The triplanar variant goes with the uMaterialUvScaleBias, uMaterialUvRotation and
    // uMaterialTriplanarFade parameters, which computeNormals sets under the same condition that
    // selects it here.
    if (triplanar)
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_TRIPLANAR");
    if (packed)
        desc.defines.emplace_back("MESHBUFFER_ATTRIBS_PACKED");
    SmartReference<ShaderResource> program = ShaderResource::create(kDeformNormalsShaderPath, desc);
    return program && program->finalize() ? program : nullptr;
}

SmartReference<ShaderResource> deformFuseProgram()
{
    SmartReference<ShaderResource> program = ShaderResource::create(kDeformFuseShaderPath, ShaderResourceDesc());
    return program && program->finalize() ? program : nullptr;
}

MeshDeformRanges::Plan deformRangePlan(uint32_t vertexWords, uint32_t itemWords)
{
    const rux::Context& context = rux::Render::getContext();
    MeshDeformRanges::Plan plan;
    plan.limitBytes = context.maxStorageBufferRange;
    // Streams are measured in 32-bit words, so the alignment is never taken below 4 bytes, even on
    // a device that reports a smaller one.
    plan.alignBytes = std::max<uint64_t>(context.minStorageBufferOffsetAlignment, 4);
    // The widest stream read or written per vertex decides vertexWords, and itemWords is the size
    // of one list entry. Each is 0 when the pass has no such stream, as in the seam pass, which
    // passes 0 and 1.
    plan.vertexWords = vertexWords;
    plan.itemWords = itemWords;
    return plan;
}

// One range over every item and vertex, each gathered stream bound whole.
std::vector<MeshDeformRanges::Range> deformWholeRange(uint32_t items, uint32_t vertices, size_t gathered,
                                                      size_t windowed = 0)
{
    // The counts given for gathered and windowed must match the indices the caller later reads:
    // the seam pass uses gathered[0], gathered[1] and windowed[0], the normal pass windowed[0] to
    // windowed[3].
    MeshDeformRanges::Range range;
    range.items = items;
    range.vertices = vertices;
    range.gathered.assign(gathered, MeshDeformRanges::kWhole);
    range.windowed.assign(windowed, MeshDeformRanges::kWholeWindows);
    return {range};
}

// A windowed stream's windows: each bound to its own name, its base set beside it.
void deformBindWindows(const std::array<uint64_t, MeshDeformRanges::kWindows>& buffers,
                       const std::array<uint64_t, MeshDeformRanges::kWindows>& bases, const rux::Buffer& buffer,
                       const std::array<MeshDeformRanges::Part, MeshDeformRanges::kWindows>& windows)
{
    // All the windows are bound on each call, so none keeps the part or base of the range
    // dispatched before.
    for (uint32_t w = 0; w < MeshDeformRanges::kWindows; ++w) {
        rux::Render::setParam1i(bases[w], int32_t(MeshDeformRanges::windowBase(windows[w])));
        MeshDeformRanges::bindPart(buffers[w], buffer, windows[w]);
    }
}

bool deformFitsWhole(std::initializer_list<uint64_t> bindingBytes)
{
    // The limit holds for each binding on its own, not for their sum. A buffer of exactly the
    // limit still fits, and one larger buffer is enough to make the caller plan ranges.
    const uint64_t limit = rux::Render::getContext().maxStorageBufferRange;
    return std::all_of(bindingBytes.begin(), bindingBytes.end(), [limit](uint64_t b) { return b <= limit; });
}

}  // namespace


// Turns a count of items into group counts that cover at least that many. With 65 items in groups
// of 64 it gives 2 x 1. With 10,000,000 items there are 156,250 groups, so x is 65,535 and y is 3,
// which makes 196,605 groups: more than needed. The passes therefore also hand the shader the real
// count.
MeshDeform::DispatchShape MeshDeform::dispatchShape(uint64_t n, uint32_t groupSize)
{
    DispatchShape shape;
    // An x of 0 stands for no work, which renderComputeMeshWithin tests before it dispatches. The
    // test also keeps a group size of 0 from reaching the division below.
    if (n == 0 || groupSize == 0)
        return DispatchShape{0, 0, 1};
    const uint64_t groups = (n + groupSize - 1) / groupSize;
    shape.x = uint32_t(std::min<uint64_t>(groups, kDeformMaxGroupsPerDimension));
    shape.y = uint32_t((groups + kDeformMaxGroupsPerDimension - 1) / kDeformMaxGroupsPerDimension);
    return shape;
}

// Runs the seam program over the groups of duplicate vertices, writing to the drawn position
// stream. The map and the list of groups are built and uploaded on the first call and reused
// afterwards. A mesh without such groups counts as success, and nothing is dispatched for it.
bool MeshDeform::fuseUVSeams(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging)
{
    using namespace rux::literals;
    const SmartReference<ShaderResource> program = deformFuseProgram();
    if (!program) {
        Log::error("MeshDeform::fuseUVSeams - !fuseSeamsShader");
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    // The vertex count sizes the records and bounds the member indices used on the position
    // stream, so the mesh and the buffer must agree on it before anything is bound.
    if (buffer.mVertexCount != n) {
        Log::error("MeshDeform::fuseUVSeams - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount, n);
        return false;
    }
    // The validity of the map's buffer stands for both uploads, the map and the list, so they have
    // to succeed or fail together.
    if (!staging.duplicateVertexMap.valid(false)) {
        Array<uint32_t>& map = mesh.extras.duplicateVertexMap;
        if (map.empty() && !MeshEditor::generateDuplicateVertexMap(&mesh, map)) {
            Log::error("MeshDeform::fuseUVSeams - !generateDuplicateVertexMap");
            return false;
        }
        // The map opens with two words per vertex, a member count and an offset, and the member
        // lists follow from word 2n. The loop below reads a count for every vertex, so a shorter
        // map must be refused first. The 64-bit factor keeps 2n from wrapping.
        if (map.size() < 2ull * n) {
            Log::error("MeshDeform::fuseUVSeams - the duplicate vertex map is short");
            return false;
        }
        // Only vertices whose record counts two or more members enter the list, so the dispatch
        // grows with the seams and not with the whole mesh.
        std::vector<uint32_t> firsts;
        for (uint32_t v = 0; v < n; ++v)
            if (map[2ull * v] >= 2)
                firsts.push_back(v);
        if (!staging.setDuplicateVertexMap(map.data, map.size()) ||
            !staging.setDuplicateVertexList(firsts.data(), firsts.size())) {
            // If the list failed after the map was uploaded, a map left valid would make the next
            // call skip this block and run without a list. Destroying it makes that call try both
            // again.
            staging.duplicateVertexMap.destroy();
            return false;
        }
    }
    if (!staging.setupOutput(buffer))
        return false;
    // The real count: an empty list's buffer holds 4 zeros that name no group.
    const uint32_t entries = uint32_t(staging.duplicateListCount);
    if (entries == 0)
        return true;
    // Gathered: records, members; windowed: positions.
    std::vector<MeshDeformRanges::Range> ranges = deformWholeRange(entries, 0, 2, 1);
    if (!deformFitsWhole({staging.duplicateVertexMap.getDesc().size, staging.duplicateVertexList.getDesc().size,
                          buffer.mPositionBuffer.getDesc().size})) {
        // Past the binding range: ranges of the list over the map kept in the mesh, each
        // binding the groups' records, members and positions its entries touch; the
        // members of one group may lie far apart, so positions come through windows.
        const Array<uint32_t>& map = mesh.extras.duplicateVertexMap;
        // The list is built again because the uploaded one has no copy here. Scanning the vertices
        // in the same order with the same test puts entry e at the same place as in the uploaded
        // list, which the range offsets rely on.
        std::vector<uint32_t> firsts;
        for (uint32_t v = 0; v < n && 2ull * v < map.size(); ++v)
            if (map[2ull * v] >= 2)
                firsts.push_back(v);
        MeshDeformRanges::Plan plan = deformRangePlan(0, 1);
        // Gives the words of the map that hold one group's members, the end excluded. With n =
        // 100, map[14] = 3 and map[15] = 40, vertex 7 has its members in words 240 to 242. The end
        // is cut at the map's size, so a bad count cannot lead past it.
        const auto members = [&map, n](uint32_t first, uint64_t& lo, uint64_t& hi) {
            lo = 2ull * n + map[2ull * first + 1];
            hi = std::min<uint64_t>(lo + map[2ull * first], map.size());
        };
        // The record of an entry is the two words at twice its vertex number: vertex 7 needs words
        // 14 and 15. The order of these two gathers fixes what gathered[0] and gathered[1] mean at
        // the dispatch.
        plan.gathers.push_back([&firsts](uint32_t e, uint64_t& lo, uint64_t& hi) {
            lo = 2ull * firsts[e];
            hi = lo + 2;
        });
        plan.gathers.push_back([&](uint32_t e, uint64_t& lo, uint64_t& hi) { members(firsts[e], lo, hi); });
        // A position takes three words, so member 10 asks for words 30 to 32. Members outside the
        // mesh ask for nothing and do not stretch a window.
        plan.windowedGathers.push_back([&](uint32_t e, std::vector<MeshDeformRanges::Part>& runs) {
            uint64_t from = 0, to = 0;
            members(firsts[e], from, to);
            for (uint64_t i = from; i < to; ++i)
                if (map[i] < n)
                    runs.push_back(MeshDeformRanges::Part{3ull * map[i], 3});
        });
        // A list of another length than the uploaded one would give ranges that point at the wrong
        // entries. The comparison comes first, so no plan is made from such a list.
        if (firsts.size() != entries || !MeshDeformRanges::plan(entries, plan, ranges)) {
            Log::warn("MeshDeform::fuseUVSeams - a seam group reaches too far apart for the device's binding "
                      "range: the seams of %u vertices stay open",
                      n);
            return false;
        }
    }
    // The caller's shader and output are saved only after the last early return, so each path that
    // changes them also reaches the lines that put them back.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Fuse UV seams");
    rux::Render::setOutput(&staging.seamOutput);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uTotalVertices"_sp, int32_t(n));
    const std::array<uint64_t, MeshDeformRanges::kWindows> positionBases = {
        "uPositionBase"_sp, "uPositionBase1"_sp, "uPositionBase2"_sp, "uPositionBase3"_sp};
    for (const MeshDeformRanges::Range& range : ranges) {
        const DispatchShape shape = dispatchShape(range.items, kDeformFuseGroupSize);
        rux::Render::setParam1i("uNumPositions"_sp, int32_t(range.items));
        // Both bases come from word offsets in the same map buffer, which is bound under two names
        // so that records and members can lie in separate parts of it.
        rux::Render::setParam1i("uRecordBase"_sp, int32_t(range.gathered[0].first));
        rux::Render::setParam1i("uMemberBase"_sp, int32_t(range.gathered[1].first));
        MeshDeformRanges::bindPart("duplicateVertexMapIN"_sp, staging.duplicateVertexMap, range.gathered[0]);
        MeshDeformRanges::bindPart("duplicateVertexMembersIN"_sp, staging.duplicateVertexMap, range.gathered[1]);
        // The list holds one word per entry, so the range's first item and item count serve
        // directly as word offset and length.
        MeshDeformRanges::bindPart("duplicateVertexListIN"_sp, staging.duplicateVertexList,
                       ranges.size() == 1 ? MeshDeformRanges::kWhole : MeshDeformRanges::Part{range.firstItem, range.items});
        // The output's four slots hold the position stream: each narrowed to its window.
        for (uint32_t w = 0; w < MeshDeformRanges::kWindows; ++w) {
            rux::Render::setParam1i(positionBases[w], int32_t(MeshDeformRanges::windowBase(range.windowed[0][w])));
            MeshDeformRanges::narrowOutput(buffer.mPositionBuffer, range.windowed[0][w], w);
        }
        rux::Render::dispatch(shape.x, shape.y, shape.z);
    }
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    return true;
}

// Computes the normals of the deformed surface into the drawn attribute stream, using the
// triangles around each vertex. It builds or renews the inputs that are out of date, binds them
// whole or in ranges, and dispatches over the vertices. finalizeMeshBuffer answers a false result
// by switching the object's deformation off.
bool MeshDeform::computeNormals(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging, const Material* material)
{
    using namespace rux::literals;
    const bool packed = buffer.texCoordsPacked();
    // This stays null unless the material is in triplanar mode, has a texture subroutine, and that
    // subroutine's first layer holds triplanar data. The pointer then selects the program variant
    // and supplies its projection parameters, so the two cannot disagree.
    const auto* texture = material && material->getTextureMode() == TextureModeTriplanar
                              ? dynamic_cast<const SRTextureTriplanarData*>(
                                    material->getSubroutine(SlotTexture)
                                        ? material->getSubroutine(SlotTexture)->getLayerData(0)
                                        : nullptr)
                              : nullptr;
    const SmartReference<ShaderResource> program = deformNormalsProgram(packed, texture != nullptr);
    if (!program) {
        Log::error(texture ? "MeshDeform::computeNormals - !normalsShaderTriplanar"
                           : "MeshDeform::computeNormals - !normalsShader");
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    if (buffer.mVertexCount != n) {
        Log::error("MeshDeform::computeNormals - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount, n);
        return false;
    }
    // renderComputeMeshWithin sets this flag from the displacement's deformNormals, so a
    // deformation has to run before it for the choice to follow the current material.
    const bool fused = staging.fusedValence != 0;
    Array<uint32_t> valence;  // on the CPU when uploaded now or when ranges are planned
    // A map built for fused vertices does not serve unfused ones, nor the reverse, so a change of
    // the flag renews it even though a valid buffer exists.
    if (!staging.valenceMap.valid(false) || staging.valenceMapFused != int8_t(fused)) {
        if (!MeshEditor::generateVertexValenceMap(&mesh, valence, fused)) {
            Log::error("MeshDeform::computeNormals - !generateVertexValenceMap");
            return false;
        }
        // Over fused vertices the map names representatives: the shader needs the map
        // from each vertex to its own.
        const Array<uint32_t>& representatives = mesh.extras.fusedIndexMap;
        // The upload below reads n entries from this array, so a shorter one is refused before
        // anything is sent.
        if (fused && representatives.size() < n) {
            Log::error("MeshDeform::computeNormals - !fusedIndexMap");
            return false;
        }
        if (!MeshDeformStaging::setupInputBuffer(valence.data, 4, valence.size(), staging.valenceMap)) {
            Log::error("MeshDeform::computeNormals - !setupInputBuffer for fused valence map");
            return false;
        }
        // Without fusing, the call passes no data and a count of 0. The shader's binding still
        // gets a buffer, and representatives from an earlier fused run are replaced.
        if (!MeshDeformStaging::setupInputBuffer(fused ? representatives.data : nullptr, 4, fused ? n : 0,
                                                 staging.fusedIndexMap)) {
            // The valence map went up just before. Left valid, it could let the next call pass the
            // test above and run without the index map that belongs to it.
            staging.valenceMap.destroy();
            Log::error("MeshDeform::computeNormals - !setup fusedIndexMapIN");
            return false;
        }
        // Recorded only once both buffers are in place, so the flag describes a complete pair.
        staging.valenceMapFused = int8_t(fused);
    }
    // The buffer size stands for the index count, at four bytes per index, so a mesh whose number
    // of indices changed gets a new upload.
    if (!staging.triangleIndices.valid(false) || staging.triangleIndices.getDesc().size != 4ull * mesh.indexCount) {
        if (!MeshDeformStaging::setupInputBuffer(mesh.indices, 4, mesh.indexCount, staging.triangleIndices)) {
            Log::error("MeshDeform::computeNormals - !setup triangleIndicesIN");
            return false;
        }
    }
    // The bind pose frames come from this call. Its outcome is judged by the validity test that
    // follows, together with the output set up on the drawn buffer.
    staging.prepareInputs(mesh);
    if (!staging.bindPoseFrames.valid(false) || !staging.setupOutput(buffer)) {
        Log::error("MeshDeform::computeNormals - !inputs or outputs");
        return false;
    }
    if (n == 0)
        return true;
    // An attribute record takes three words when the texture coordinates are packed and four
    // otherwise. The same number sizes the planned ranges and the output window, and it has to
    // match the program variant chosen above.
    const uint32_t recordWords = packed ? 3 : 4;
    // Windowed: valence records, triangle lists, triangle corners, positions.
    std::vector<MeshDeformRanges::Range> ranges = deformWholeRange(n, n, 0, 4);
    if (!deformFitsWhole({staging.valenceMap.getDesc().size, staging.triangleIndices.getDesc().size,
                          staging.fusedIndexMap.getDesc().size, staging.bindPoseFrames.getDesc().size,
                          buffer.mPositionBuffer.getDesc().size, buffer.mAttribBuffer.getDesc().size})) {
        // Past the binding range: ranges of vertices, each binding the records, lists,
        // triangles and positions around its vertices.
        if (valence.empty() && !MeshEditor::generateVertexValenceMap(&mesh, valence, fused)) {
            Log::error("MeshDeform::computeNormals - !generateVertexValenceMap");
            return false;
        }
        // From here the valence words are on the CPU, either from the upload above or generated
        // again because the GPU copy was reused. The planning lambdas read them to learn which
        // parts of the buffers each vertex touches.
        const Array<uint32_t>& representatives = mesh.extras.fusedIndexMap;
        const uint32_t* indices = mesh.indices;
        const uint64_t indexCount = mesh.indexCount;
        // Finds the vertex whose record is used for v. With fusing and representatives[9] = 4,
        // vertex 9 reads the record of vertex 4. Without fusing, or where the entry is missing or
        // outside the mesh, it is v itself.
        const auto keyOf = [&](uint32_t v) {
            const uint32_t key = fused && v < representatives.size() ? representatives[v] : v;
            return key < n ? key : v;
        };
        // The list of a vertex lies behind the 2n record words. With n = 1000, a count of 6 and an
        // offset of 30, it takes words 2030 to 2035. The end is cut at the size of the map.
        const auto listOf = [&](uint32_t key, uint64_t& lo, uint64_t& hi) {
            lo = 2ull * n + valence[2ull * key + 1];
            hi = std::min<uint64_t>(lo + valence[2ull * key], valence.size());
        };
        // The attribute record and the two-word bind pose frame both advance with the vertex, so
        // the wider one limits how many vertices a range may hold. There is no item list here,
        // hence the 0.
        MeshDeformRanges::Plan plan = deformRangePlan(std::max(recordWords, 2u), 0);
        // A vertex's fused representative (a seam twin's) may lie far from it, and a
        // triangle may join vertices far apart: such records, lists, corners and
        // positions take another window.
        plan.windowedGathers.push_back([&](uint32_t v, std::vector<MeshDeformRanges::Part>& runs) {
            // Two words per record: key 4 asks for words 8 and 9. The four windowed gathers are
            // added in the order in which the dispatch loop reads windowed[0] to windowed[3], so
            // moving one means moving the other.
            runs.push_back(MeshDeformRanges::Part{2ull * keyOf(v), 2});
        });
        plan.windowedGathers.push_back([&](uint32_t v, std::vector<MeshDeformRanges::Part>& runs) {
            uint64_t lo = 0, hi = 0;
            listOf(keyOf(v), lo, hi);
            // A vertex without triangles has an empty list and asks for no part at all.
            if (lo < hi)
                runs.push_back(MeshDeformRanges::Part{lo, hi - lo});
        });
        plan.windowedGathers.push_back([&](uint32_t v, std::vector<MeshDeformRanges::Part>& runs) {
            uint64_t from = 0, to = 0;
            listOf(keyOf(v), from, to);
            // Triangle 7 takes index words 21 to 23 and so needs at least 24 indices. A triangle
            // past the end of the index array asks for nothing.
            for (uint64_t i = from; i < to; ++i)
                if (3ull * valence[i] + 3 <= indexCount)
                    runs.push_back(MeshDeformRanges::Part{3ull * valence[i], 3});
        });
        plan.windowedGathers.push_back([&](uint32_t v, std::vector<MeshDeformRanges::Part>& runs) {
            uint64_t from = 0, to = 0;
            listOf(keyOf(v), from, to);
            for (uint64_t i = from; i < to; ++i) {
                const uint64_t t = valence[i];
                if (3 * t + 3 > indexCount)
                    continue;
                // The corners are read only after the bound above has passed. One corner outside
                // the mesh drops the whole triangle, so its other corners do not widen the
                // position windows either.
                const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
                if (a >= n || b >= n || c >= n)
                    continue;  // the shader skips such a triangle
                for (const uint32_t corner : {a, b, c})
                    runs.push_back(MeshDeformRanges::Part{3ull * corner, 3});
            }
        });
        // The size test comes first because listOf reads a record for whatever key it is given.
        // With fewer than 2n words the planner must not run the gathers.
        if (valence.size() < 2ull * n || !MeshDeformRanges::plan(n, plan, ranges)) {
            Log::warn("MeshDeform::computeNormals - triangles join vertices too far apart for the device's binding "
                      "range: the normals of %u vertices are not computed",
                      n);
            return false;
        }
    }
    // The last early return lies above, so the shader, output and profile group changed from here
    // on are put back at the end of the function.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Compute normals");
    rux::Render::setOutput(&staging.attributeOutput);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uTotalVertices"_sp, int32_t(n));
    rux::Render::setParam1i("uUseFusedValence"_sp, fused ? 1 : 0);
    if (texture) {
        float scaleBias[4], rotation[2];
        texture->uvScaleBias(scaleBias);
        texture->uvRotation(rotation);
        rux::Render::setParam4f("uMaterialUvScaleBias"_sp, scaleBias);
        rux::Render::setParam2f("uMaterialUvRotation"_sp, rotation);
        // Clamping does not remove a NaN, so finiteness is tested first and anything else becomes
        // 0.5. A finite 1.7 becomes 1.
        const float fade = std::isfinite(texture->edgeFade) ? std::clamp(texture->edgeFade, 0.0f, 1.0f) : 0.5f;
        rux::Render::setParam1f("uMaterialTriplanarFade"_sp, fade);
    }
    const bool split = ranges.size() > 1;
    for (const MeshDeformRanges::Range& range : ranges) {
        const DispatchShape shape = dispatchShape(range.vertices, kDeformNormalsGroupSize);
        rux::Render::setParam1i("uNumVertices"_sp, int32_t(range.vertices));
        // The per-vertex streams are bound from the start of the range, while records, triangles
        // and positions are addressed by vertex numbers of the whole mesh. The shader needs the
        // first vertex to get from one to the other.
        rux::Render::setParam1i("uFirstVertex"_sp, int32_t(range.firstVertex));
        // Records and lists are parts of one buffer, bound under separate names with separate
        // bases, because the list of a vertex can lie far behind its record.
        deformBindWindows({"fusedVertexValenceMapIN"_sp, "fusedVertexValenceMapIN1"_sp,
                           "fusedVertexValenceMapIN2"_sp, "fusedVertexValenceMapIN3"_sp},
                          {"uValenceRecordBase"_sp, "uValenceRecordBase1"_sp, "uValenceRecordBase2"_sp,
                           "uValenceRecordBase3"_sp},
                          staging.valenceMap, range.windowed[0]);
        deformBindWindows({"fusedVertexValenceListIN"_sp, "fusedVertexValenceListIN1"_sp,
                           "fusedVertexValenceListIN2"_sp, "fusedVertexValenceListIN3"_sp},
                          {"uValenceListBase"_sp, "uValenceListBase1"_sp, "uValenceListBase2"_sp,
                           "uValenceListBase3"_sp},
                          staging.valenceMap, range.windowed[1]);
        deformBindWindows({"triangleIndicesIN"_sp, "triangleIndicesIN1"_sp, "triangleIndicesIN2"_sp,
                           "triangleIndicesIN3"_sp},
                          {"uTriangleBase"_sp, "uTriangleBase1"_sp, "uTriangleBase2"_sp, "uTriangleBase3"_sp},
                          staging.triangleIndices, range.windowed[2]);
        deformBindWindows({"bMeshVertexPositions"_sp, "bMeshVertexPositions1"_sp, "bMeshVertexPositions2"_sp,
                           "bMeshVertexPositions3"_sp},
                          {"uPositionBase"_sp, "uPositionBase1"_sp, "uPositionBase2"_sp, "uPositionBase3"_sp},
                          buffer.mPositionBuffer, range.windowed[3]);
        // Without fused valence the map is the 16-byte empty buffer the shader never reads.
        MeshDeformRanges::bindPart("fusedIndexMapIN"_sp, staging.fusedIndexMap,
                       split && fused ? MeshDeformRanges::vertexPart(range, 1) : MeshDeformRanges::kWhole);
        // A bind pose frame takes two words per vertex, so a range starting at vertex 1000 binds
        // from word 2000.
        MeshDeformRanges::bindPart("bufferTangentsNormalsIN"_sp, staging.bindPoseFrames,
                       split ? MeshDeformRanges::vertexPart(range, 2) : MeshDeformRanges::kWhole);
        MeshDeformRanges::narrowOutput(buffer.mAttribBuffer, split ? MeshDeformRanges::vertexPart(range, recordWords) : MeshDeformRanges::kWhole);
        rux::Render::dispatch(shape.x, shape.y, shape.z);
    }
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    // Marks the attribute stream as holding computed normals. The next deformation that does not
    // want them sees this and calls restoreNormals.
    staging.gpuNormals = 1;
    return true;
}

// Writes the bind pose frames back into the drawn attribute stream, undoing computeNormals. Each
// vertex depends on its own frame alone, so no triangles, valence or windows are needed and a
// range is a plain run of vertices.
bool MeshDeform::restoreNormals(const Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging)
{
    using namespace rux::literals;
    const bool packed = buffer.texCoordsPacked();
    const SmartReference<ShaderResource> program = deformRestoreProgram(packed);
    if (!program) {
        Log::error("MeshDeform::restoreNormals - !restoreNormalsShader");
        return false;
    }
    if (buffer.mVertexCount != mesh.vertexCount) {
        Log::error("MeshDeform::restoreNormals - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount,
                   mesh.vertexCount);
        return false;
    }
    staging.prepareInputs(mesh);
    if (!staging.bindPoseFrames.valid(false) || !staging.setupOutput(buffer)) {
        Log::error("MeshDeform::restoreNormals - !inputs or outputs");
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    if (n == 0)
        return true;
    const uint32_t recordWords = packed ? 3 : 4;
    std::vector<MeshDeformRanges::Range> ranges = deformWholeRange(n, n, 0);
    // Only two buffers take part, so a mesh whose positions or indices exceed the binding range
    // may still be restored in a single dispatch.
    const bool split = !deformFitsWhole({staging.bindPoseFrames.getDesc().size, buffer.mAttribBuffer.getDesc().size});
    if (split && !MeshDeformRanges::plan(n, deformRangePlan(recordWords, 0), ranges)) {
        Log::warn("MeshDeform::restoreNormals - the device's binding range is too small for a range of vertices");
        return false;
    }
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Restore normals");
    rux::Render::setOutput(&staging.attributeOutput);
    rux::Render::setShader(&program->getShader());
    for (const MeshDeformRanges::Range& range : ranges) {
        const DispatchShape shape = dispatchShape(range.vertices, kDeformRestoreGroupSize);
        rux::Render::setParam1i("uNumVertices"_sp, int32_t(range.vertices));
        MeshDeformRanges::bindPart("bufferTangentsNormalsIN"_sp, staging.bindPoseFrames,
                       split ? MeshDeformRanges::vertexPart(range, 2) : MeshDeformRanges::kWhole);
        MeshDeformRanges::narrowOutput(buffer.mAttribBuffer, split ? MeshDeformRanges::vertexPart(range, recordWords) : MeshDeformRanges::kWhole);
        rux::Render::dispatch(shape.x, shape.y, shape.z);
    }
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    // The stream holds the bind pose again, so a later deformation has nothing to restore.
    staging.gpuNormals = 0;
    return true;
}

namespace {

// The device state the pass changes, put back however it ends (running out of memory
// part way included): the material's and binding set's bindings, shader, output and
// profile group.
class DeformPassScope {
public:
    // The shader and output are read at construction, so the scope must be opened before the pass
    // sets its own.
    explicit DeformPassScope(Material& material)
        : mMaterial(material), mShader(rux::Render::getShader()), mOutput(rux::Render::getOutput())
    {
        rux::Render::pushProfileGroup("MeshDeform - Deform vertices");
    }
    ~DeformPassScope()
    {
        // Uses the same pass number and slot mask as bindUniforms, so that what is released
        // matches what was bound.
        mMaterial.unbind(kDeformMaterialPass, kDeformExcludedSlots);
        if (bindingSet)
            bindingSet->unbind();
        rux::Render::setShader(mShader);
        rux::Render::setOutput(mOutput);
        rux::Render::popProfileGroup();
    }
    DeformPassScope(const DeformPassScope&) = delete;
    DeformPassScope& operator=(const DeformPassScope&) = delete;
    // Stays null until the set has been bound, so a pass that ends earlier does not unbind a set
    // it never bound. The scope does not own it: the owner has to outlive the scope.
    rux::GlobalBindingSet* bindingSet = nullptr;

private:
    Material& mMaterial;
    rux::Shader* mShader;
    rux::Output* mOutput;
};

}  // namespace

namespace MeshDeform {
// The definition further down is qualified with the namespace and so needs an earlier declaration
// in it. This also lets renderComputeMesh call it first.
bool renderComputeMeshWithin(Material& material, MeshSceneObject& object, const SubMeshRenderable* subMesh);
}

bool MeshDeform::renderComputeMesh(Material& material, MeshSceneObject& object, const SubMeshRenderable* subMesh)
{
    // The staging copies and lists grow with the mesh: running out of memory refuses
    // the deformation (the drawn buffer keeps what it had) instead of ending the program.
    try {
        // When an allocation fails inside, the scopes' destructors run before the handler is
        // entered, so the model stack and the device bindings are back in place when the warning
        // is logged. Exceptions of other types pass through.
        return renderComputeMeshWithin(material, object, subMesh);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Log::warn("MeshDeform::renderComputeMesh - out of memory: \"%s\" is not deformed", object.name.c_str());
    return false;
}

// Checks the material, mesh and buffer first, then records the material's parameters, runs the
// deformation pass, and last settles normals and seams. The new normals are only marked as
// pending, and finalizeMeshBuffer computes them once the caller has deformed all it wants.
bool MeshDeform::renderComputeMeshWithin(Material& material, MeshSceneObject& object, const SubMeshRenderable* subMesh)
{
    using namespace rux::literals;
    // The cast also yields null when slot 0 is empty, so one test covers a missing subroutine and
    // one of another type.
    auto* displacement = dynamic_cast<SRDisplacement*>(material.getSubroutine(0));
    if (!displacement || !displacement->hasDeformation())
        return false;
    const auto* layerData = dynamic_cast<const SRDisplacementData*>(displacement->getLayerData(0));
    // Only the first layer decides whether normals are computed, and without data of the expected
    // type they are not.
    const bool generateNormals = layerData && layerData->generateNormals;
    MeshDeformStaging& staging = object.deformStaging;
    if (!object.getMesh()) {
        Log::warn("MeshDeform::renderComputeMesh - no mesh");
        return false;
    }
    if (!object.getMesh()->dynamic && !object.makeDynamic()) {
        Log::warn("MeshDeform::renderComputeMesh - \"%s\" has no dynamic buffer: it is not deformed",
                  object.name.c_str());
        return false;
    }
    // The mesh and the renderable are taken only after makeDynamic, so they are the ones the
    // object holds once it is dynamic.
    Mesh& mesh = *object.getMesh();
    MeshRenderable& renderable = object.getRenderable();
    if (!renderable.meshBuffer) {
        Log::warn("MeshDeform::renderComputeMesh - no mesh buffer");
        return false;
    }
    MeshBuffer& buffer = *renderable.meshBuffer;
    // A disabled object reports success although nothing was deformed. updateDynamicMaterialMesh
    // therefore tests the flag itself, so that such an object does not count as changed.
    if (!staging.deformEnabled)
        return true;
    if (buffer.mVertexCount != mesh.vertexCount) {
        Log::warn("MeshDeform::renderComputeMesh - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount,
                  mesh.vertexCount);
        return false;
    }
    // The shader is fetched before any device state changes, so a failed compile can return with
    // nothing to put back.
    rux::Shader* shader = material.getShader(kDeformMaterialPass, nullptr);
    if (!shader || !shader->valid(false)) {
        Log::warn("MeshDeform::renderComputeMesh - the deformation pass did not compile");
        return false;
    }

    SceneRenderOptions options;
    RenderState state(options);
    SceneRenderer renderer(MaterialRenderer::MeshDeform);
    DeformModelScope model(renderable.transform);
    Binder binder;
    for (uint32_t layer = 0; layer < material.getLayerCount(); ++layer) {
        if (!material.getLayerVisibility(layer))
            continue;
        state.setMeshRenderable(&renderable);
        // The stride is the space taken by the first visible layer that records anything, and
        // later layers leave it alone. If the use grows from 0 to 48 there, the stride is 48.
        // Hidden layers are skipped and take no space.
        const uint32_t before = binder.used;
        material.bindParams(&renderer, binder, &state, layer, kDeformExcludedSlots);
        if (binder.stride == 0 && binder.used > before)
            binder.stride = uint16_t(binder.used - before);
    }
    // Never empty: a material without records still binds a buffer.
    binder.reserve(16);
    binder.pending = 16;
    binder.commit();
    // These buffers and the binding set are declared outside the pass's block, so they are still
    // alive when its destructor unbinds what refers to them.
    std::unique_ptr<rux::Buffer> params = binder.createParamBufferGPU("Parameter buffer", false, rux::BUFFER_SHADER_RAW);
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    if (!params || !params->valid(false) || !tiles || !tiles->valid(false)) {
        Log::warn("MeshDeform::renderComputeMesh - !parameter buffers");
        return false;
    }
    std::unique_ptr<rux::GlobalBindingSet> bindingSet = binder.createBindingSet();

    // Read before the pass runs, so the decision about restoring below rests on the state the
    // previous deformation left.
    const bool hadGpuNormals = staging.gpuNormals != 0;
    bool bound = false;
    {
        // The block ends the pass, and with it the bindings, before restoreNormals and fuseUVSeams
        // save and change the shader and output themselves.
        DeformPassScope pass(material);
        rux::Render::setShader(shader);
        // The displacement's sampler stands in for both; a texture subroutine binds its own.
        const rux::Sampler* sampler = &displacement->getSampler();
        if (!sampler->valid()) {
            // The fallback is created once and kept with the object's staging, so later
            // deformations reuse it and it outlives the pass.
            if (!staging.fallbackSampler.valid()) {
                rux::SamplerDesc desc;
                desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = 1;
                desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = 1;
                desc.maxAnisotropy = 1;
                staging.fallbackSampler.create(desc);
            }
            sampler = &staging.fallbackSampler;
        }
        rux::Render::setParamSamp("sMaterialSampler"_sp, sampler);
        rux::Render::setParamSamp("sMaterialClampSampler"_sp, sampler);
        state.setMeshRenderable(&renderable);
        material.bindUniforms(kDeformMaterialPass, &state, kDeformExcludedSlots);
        rux::Render::setParamBuf("bTileDescs"_sp, tiles.get());
        rux::Render::setParamBuf("bMaterialParams"_sp, params.get());
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        if (bindingSet) {
            bindingSet->bind();
            pass.bindingSet = bindingSet.get();
        }

        staging.deformFlag = displacement->deformPositions ? 1 : 0;
        staging.prepared = 1;
        staging.geometryModified = 1;
        uint32_t count = 0;
        // A null range stands for the whole mesh. The call binds the streams and reports in count
        // how many items there are to process.
        bound = staging.setShaderBuffers(mesh, buffer, subMesh ? &subMesh->range : nullptr, count);
        if (bound && count != 0 && !staging.shaderBuffersFitWhole(buffer)) {
            // Past the device's binding range: runs of vertices (or of the ascending list)
            // whose streams each fit a binding.
            const bool listed = staging.boundVertexList();
            // Planning a list needs its ascending copy on the CPU. When the pass uses a list but
            // no copy is available, the test below refuses the deformation rather than treat
            // entries as vertices.
            const std::vector<uint32_t>* list = listed ? staging.sortedBoundList() : nullptr;
            MeshDeformRanges::Plan plan = deformRangePlan(4, list ? 1 : 0);
            // Lets the planner find the vertices an entry touches: with the list 3, 8, 20, entry 1
            // is vertex 8. Without a list, items and vertices are the same.
            if (list)
                plan.vertexOf = [list](uint32_t e) { return (*list)[e]; };
            std::vector<MeshDeformRanges::Range> ranges;
            if ((listed && !list) || !MeshDeformRanges::plan(count, plan, ranges)) {
                Log::warn("MeshDeform::renderComputeMesh - the device's binding range is too small for a range of "
                          "\"%s\": it is not deformed",
                          object.name.c_str());
                // Leaving here is fine for the device state, because the scope's destructor
                // restores it on this path too.
                return false;
            }
            for (const MeshDeformRanges::Range& range : ranges) {
                // The bindings are narrowed to the range before its dispatch, replacing the
                // whole-buffer bindings made by setShaderBuffers.
                staging.bindShaderRange(mesh, buffer, range);
                const DispatchShape shape = dispatchShape(range.items, kDeformPassGroupSize);
                rux::Render::dispatch(shape.x, shape.y, shape.z);
            }
        } else if (bound) {
            const DispatchShape shape = dispatchShape(count, kDeformPassGroupSize);
            // An empty selection gives an x of 0. Nothing is dispatched, yet the deformation goes
            // on and counts as done.
            if (shape.x != 0)
                rux::Render::dispatch(shape.x, shape.y, shape.z);
        }
    }
    if (!bound)
        return false;
    // The undeformed mesh beside the drawn one, for what must follow the surface rather
    // than the deformation (triplanar projection reads its positions).
    renderable.deformedMeshBuffer = MeshBuffer::create(object.getMesh(), &material);
    if (object.scene)
        ++object.scene->changeCount;
    object.dirtyFlags |= MeshSceneObject::DirtyVertices;

    const uint8_t fused = displacement->deformNormals ? 1 : 0;
    // The attribute stream still holds normals computed for an earlier deformation, and this one
    // asks for none, so the bind pose frames go back. Otherwise the wish for normals is noted for
    // finalizeMeshBuffer. Restoring and recomputing never both follow from one call.
    if (hadGpuNormals && !generateNormals) {
        restoreNormals(mesh, buffer, staging);
        staging.gpuNormals = 0;
        staging.normalsPending = 0;
    } else {
        staging.normalsPending = generateNormals ? 1 : 0;
    }
    // computeNormals reads this later and compares it with the flag its valence map was built for,
    // so a changed setting leads to a new map.
    staging.fusedValence = fused;
    // The seams are closed before finalizeMeshBuffer computes normals, so these come from the
    // joined positions. The result is not used: a mesh whose seams stay open is still a deformed
    // mesh.
    fuseUVSeams(mesh, buffer, staging);
    return true;
}

bool MeshDeform::updateDynamicMaterialMesh(Material& material, MeshSceneObject& object,
                                           const SubMeshRenderable* subMesh)
{
    auto* displacement = material.getSubroutine(0);
    // Returns false without a warning when there is nothing to deform. The refresh then neither
    // counts the sub-mesh as changed nor takes its material as the frame for the normals.
    if (!displacement || !displacement->hasDeformation() || !object.deformStaging.deformEnabled)
        return false;
    if (!object.getMesh()) {
        Log::warn("MeshDeform::updateDynamicMaterialMesh - mso %s has no mesh", object.name.c_str());
        return false;
    }
    if (!renderComputeMesh(material, object, subMesh)) {
        Log::warn("MeshDeform::updateDynamicMaterialMesh - !renderComputeMesh");
        return false;
    }
    return true;
}

// Puts the original vertices back for the whole mesh, not for one sub-mesh, so sub-meshes that
// still displace must be deformed again afterwards.
bool MeshDeform::restoreDynamicMaterialMesh(MeshSceneObject& object)
{
    const SmartReference<Mesh>& mesh = object.getMesh();
    if (!mesh || !mesh->dynamic) {
        Log::warn("MeshDeform::restoreDynamicMaterialMesh - expected dynamic mesh");
        return false;
    }
    MeshDeformStaging& staging = object.deformStaging;
    MeshBuffer* buffer = object.getRenderable().meshBuffer.get();
    // The restore works from the source copies in staging, so it needs them prepared for this very
    // mesh. A disabled object is left as it is.
    if (!buffer || !staging.srcPrepped(*mesh) || !staging.deformEnabled)
        return false;
    if (!staging.restoreOriginalVertices(*mesh, *buffer))
        return false;
    // This buffer holds the undeformed mesh beside a deformed one. With the drawn buffer back in
    // the bind pose, it is no longer needed.
    object.getRenderable().deformedMeshBuffer = nullptr;
    if (object.scene)
        ++object.scene->changeCount;
    object.dirtyFlags |= MeshSceneObject::DirtyVertices;
    return true;
}

// Brings the drawn mesh in line with the materials of its sub-meshes: restore, deform each one
// that displaces, compute normals once, then announce the changes. Returns true when anything was
// restored or deformed.
bool MeshDeform::refreshMaterialDeformation(MeshSceneObject& object)
{
    if (!object.getMesh() || !rux::Render::getInitialized())
        return false;
    std::vector<SubMeshSceneObject*> subMeshes, displacing;
    for (const SmartReference<SceneObject>& child : object.children) {
        if (!child || child->getType() != SubMeshSceneObject::kType)
            continue;
        // The type was compared just above, which is what makes the unchecked cast valid.
        auto* sub = static_cast<SubMeshSceneObject*>(child.get());
        subMeshes.push_back(sub);
        if (Material* material = sub->getMaterial(); material && material->hasDeformation())
            displacing.push_back(sub);
    }
    bool changed = false;
    std::vector<SubMeshSceneObject*> moved;
    // What was deformed before goes back first: a sub-mesh whose material stopped
    // displacing keeps no moved vertex, and one that still displaces starts again from
    // the bind pose.
    if (object.dynamicGeometryModified() && restoreDynamicMaterialMesh(object)) {
        changed = true;
        // The restore touched the shared mesh as a whole, so every sub-mesh is to be announced,
        // including those that displace nothing now.
        moved = subMeshes;
    }
    const Material* framing = nullptr;  // the deformed material whose frame the normals take
    for (SubMeshSceneObject* sub : displacing)
        if (updateDynamicMaterialMesh(*sub->getMaterial(), object, &sub->getRenderable())) {
            // When several sub-meshes deform, the last one that succeeded supplies the material,
            // because a single pass computes the normals of the whole mesh.
            framing = sub->getMaterial();
            // After a restore all the sub-meshes are listed already, and the search keeps any of
            // them from being announced twice.
            if (std::find(moved.begin(), moved.end(), sub) == moved.end())
                moved.push_back(sub);
        }
    if (framing) {
        // Runs once after the whole loop, since a triangle's corners must have reached their final
        // positions before its normal is of use.
        finalizeMeshBuffer(object, framing);
        changed = true;
    }
    // The events go out last, when positions and normals are settled, so their receivers do not
    // meet a half-updated mesh.
    for (SubMeshSceneObject* sub : moved)
        EventQueue::pushEvent(SmartReference<Event>(new EventMeshChange(sub->id, false)),
                              (sub->name + ": Material vertex modifiers refreshed").c_str());
    return changed;
}

// Carries out the normal pass that renderComputeMeshWithin left pending. A failure shows in the
// cleared deformEnabled flag and the log, not in the return value. The material may be null, in
// which case the plain variant of the program is used.
bool MeshDeform::finalizeMeshBuffer(MeshSceneObject& object, const Material* material)
{
    MeshDeformStaging& staging = object.deformStaging;
    if (staging.normalsPending && staging.deformEnabled) {
        const SmartReference<Mesh>& mesh = object.getMesh();
        MeshBuffer* buffer = object.getRenderable().meshBuffer.get();
        if (!mesh || !buffer || !computeNormals(*mesh, *buffer, staging, material)) {
            Log::warn("MeshDeform::finalizeMeshBuffer - error computing normals");
            // With the flag cleared, updateDynamicMaterialMesh turns the object away, so the
            // failing pass is not repeated on each refresh, and the staging buffers are given
            // back.
            staging.deformEnabled = 0;
            staging.freeBuffers();
        }
    }
    // Cleared on failure too, so one request for normals leads to one attempt.
    staging.normalsPending = 0;
    return true;
}

}  // namespace qorv
