// The normal and seam passes of the GPU mesh deformation.

#include "scene/MeshDeform.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshDeformStaging.h"

#include <algorithm>
#include <vector>

namespace qorv {

namespace {

constexpr const char* kDeformRestoreShaderPath = "data/shader/scene/meshNormalsRestore.comp";
constexpr uint32_t kDeformRestoreGroupSize = 64;  // RESTORE_GROUP_SIZE of the program
constexpr const char* kDeformNormalsShaderPath = "data/shader/scene/meshNormals.comp";
constexpr uint32_t kDeformNormalsGroupSize = 64;  // NORMALS_GROUP_SIZE of the program
constexpr const char* kDeformFuseShaderPath = "data/shader/scene/meshUVFuse.comp";
constexpr uint32_t kDeformFuseGroupSize = 64;  // FUSE_GROUP_SIZE of the program
constexpr uint32_t kDeformMaxGroupsPerDimension = 65535;

// The resource cache keeps each variant once built (and lets the device's shutdown
// release it); a failed build is tried again on the next call.
SmartReference<ShaderResource> deformRestoreProgram(bool packed)
{
    ShaderResourceDesc desc;
    if (packed)
        desc.defines.emplace_back("MESHBUFFER_ATTRIBS_PACKED");
    SmartReference<ShaderResource> program = ShaderResource::create(kDeformRestoreShaderPath, desc);
    return program && program->finalize() ? program : nullptr;
}

SmartReference<ShaderResource> deformNormalsProgram(bool packed)
{
    ShaderResourceDesc desc;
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

}  // namespace

MeshDeform::DispatchShape MeshDeform::dispatchShape(uint64_t n, uint32_t groupSize)
{
    DispatchShape shape;
    if (n == 0 || groupSize == 0)
        return DispatchShape{0, 0, 1};
    const uint64_t groups = (n + groupSize - 1) / groupSize;
    shape.x = uint32_t(std::min<uint64_t>(groups, kDeformMaxGroupsPerDimension));
    shape.y = uint32_t((groups + kDeformMaxGroupsPerDimension - 1) / kDeformMaxGroupsPerDimension);
    return shape;
}

bool MeshDeform::fuseUVSeams(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging)
{
    using namespace rux::literals;
    const SmartReference<ShaderResource> program = deformFuseProgram();
    if (!program) {
        Log::error("MeshDeform::fuseUVSeams - !fuseSeamsShader");
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    if (buffer.mVertexCount != n) {
        Log::error("MeshDeform::fuseUVSeams - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount, n);
        return false;
    }
    if (!staging.duplicateVertexMap.valid(false)) {
        Array<uint32_t>& map = mesh.extras.duplicateVertexMap;
        if (map.empty() && !MeshEditor::generateDuplicateVertexMap(&mesh, map)) {
            Log::error("MeshDeform::fuseUVSeams - !generateDuplicateVertexMap");
            return false;
        }
        if (map.size() < 2ull * n) {
            Log::error("MeshDeform::fuseUVSeams - the duplicate vertex map is short");
            return false;
        }
        std::vector<uint32_t> firsts;
        for (uint32_t v = 0; v < n; ++v)
            if (map[2ull * v] >= 2)
                firsts.push_back(v);
        if (!staging.setDuplicateVertexMap(map.data, map.size()) ||
            !staging.setDuplicateVertexList(firsts.data(), firsts.size())) {
            staging.duplicateVertexMap.destroy();
            return false;
        }
    }
    if (!staging.setupOutput(buffer))
        return false;
    // The real count: an empty list's buffer holds 4 zeros that name no group.
    const DispatchShape shape = dispatchShape(staging.duplicateListCount, kDeformFuseGroupSize);
    if (shape.x == 0)
        return true;
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Fuse UV seams");
    rux::Render::setOutput(&staging.positionOutput);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uNumPositions"_sp, int32_t(staging.duplicateListCount));
    rux::Render::setParam1i("uTotalVertices"_sp, int32_t(n));
    rux::Render::setParamBuf("duplicateVertexMapIN"_sp, &staging.duplicateVertexMap);
    rux::Render::setParamBuf("duplicateVertexListIN"_sp, &staging.duplicateVertexList);
    rux::Render::dispatch(shape.x, shape.y, shape.z);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    return true;
}

bool MeshDeform::computeNormals(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging)
{
    using namespace rux::literals;
    const bool packed = buffer.texCoordsPacked();
    const SmartReference<ShaderResource> program = deformNormalsProgram(packed);
    if (!program) {
        Log::error("MeshDeform::computeNormals - !normalsShader");
        return false;
    }
    const uint32_t n = mesh.vertexCount;
    if (buffer.mVertexCount != n) {
        Log::error("MeshDeform::computeNormals - the buffer holds %u vertices, the mesh %u", buffer.mVertexCount, n);
        return false;
    }
    const bool fused = staging.fusedValence != 0;
    if (!staging.valenceMap.valid(false) || staging.valenceMapFused != int8_t(fused)) {
        Array<uint32_t> valence;
        if (!MeshEditor::generateVertexValenceMap(&mesh, valence, fused)) {
            Log::error("MeshDeform::computeNormals - !generateVertexValenceMap");
            return false;
        }
        // Over fused vertices the map names representatives: the shader needs the map
        // from each vertex to its own.
        const Array<uint32_t>& representatives = mesh.extras.fusedIndexMap;
        if (fused && representatives.size() < n) {
            Log::error("MeshDeform::computeNormals - !fusedIndexMap");
            return false;
        }
        if (!MeshDeformStaging::setupInputBuffer(valence.data, 4, valence.size(), staging.valenceMap)) {
            Log::error("MeshDeform::computeNormals - !setupInputBuffer for fused valence map");
            return false;
        }
        if (!MeshDeformStaging::setupInputBuffer(fused ? representatives.data : nullptr, 4, fused ? n : 0,
                                                 staging.fusedIndexMap)) {
            staging.valenceMap.destroy();
            Log::error("MeshDeform::computeNormals - !setup fusedIndexMapIN");
            return false;
        }
        staging.valenceMapFused = int8_t(fused);
    }
    if (!staging.triangleIndices.valid(false) || staging.triangleIndices.getDesc().size != 4ull * mesh.indexCount) {
        if (!MeshDeformStaging::setupInputBuffer(mesh.indices, 4, mesh.indexCount, staging.triangleIndices)) {
            Log::error("MeshDeform::computeNormals - !setup triangleIndicesIN");
            return false;
        }
    }
    staging.prepareInputs(mesh);
    if (!staging.bindPoseFrames.valid(false) || !staging.setupOutput(buffer)) {
        Log::error("MeshDeform::computeNormals - !inputs or outputs");
        return false;
    }
    const DispatchShape shape = dispatchShape(n, kDeformNormalsGroupSize);
    if (shape.x == 0)
        return true;
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Compute normals");
    rux::Render::setOutput(&staging.attributeOutput);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uNumVertices"_sp, int32_t(n));
    rux::Render::setParam1i("uUseFusedValence"_sp, fused ? 1 : 0);
    rux::Render::setParamBuf("bMeshVertexPositions"_sp, &buffer.mPositionBuffer);
    rux::Render::setParamBuf("fusedVertexValenceMapIN"_sp, &staging.valenceMap);
    rux::Render::setParamBuf("fusedIndexMapIN"_sp, &staging.fusedIndexMap);
    rux::Render::setParamBuf("triangleIndicesIN"_sp, &staging.triangleIndices);
    rux::Render::setParamBuf("bufferTangentsNormalsIN"_sp, &staging.bindPoseFrames);
    rux::Render::dispatch(shape.x, shape.y, shape.z);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    staging.gpuNormals = 1;
    return true;
}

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
    const DispatchShape shape = dispatchShape(mesh.vertexCount, kDeformRestoreGroupSize);
    if (shape.x == 0)
        return true;
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("MeshDeform - Restore normals");
    rux::Render::setOutput(&staging.attributeOutput);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uNumVertices"_sp, int32_t(mesh.vertexCount));
    rux::Render::setParamBuf("bufferTangentsNormalsIN"_sp, &staging.bindPoseFrames);
    rux::Render::dispatch(shape.x, shape.y, shape.z);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    staging.gpuNormals = 0;
    return true;
}

}  // namespace qorv
