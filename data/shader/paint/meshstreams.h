// Reading a mesh's streams as MeshBuffer::bindCompute binds them: the index words (two
// 16-bit indices per word when uMeshIndex16 is set) and the attribute records
// (uMeshAttribWords words per vertex; texture coordinates at word 2, packed as two
// 16-bit fractions relative to uMeshTexCoordOffset when uMeshTexCoordPacked is set,
// else two floats).
#ifndef MESHSTREAMS_H
#define MESHSTREAMS_H

USE_STRUCTUREDBUFFER(uint, uMeshIndices);
USE_STRUCTUREDBUFFER(uint, uMeshAttribs);

int uMeshIndex16;
int uMeshAttribWords;
int uMeshTexCoordPacked;
float2 uMeshTexCoordOffset;

uint meshIndex(uint position)
{
    if (uMeshIndex16 != 0) {
        uint word = uMeshIndices[position >> 1];
        return (position & 1u) != 0u ? (word >> 16) : (word & 0xFFFFu);
    }
    return uMeshIndices[position];
}

float2 meshTexCoord(uint vtx)
{
    uint base = vtx * (uint)uMeshAttribWords + 2u;
    if (uMeshTexCoordPacked != 0) {
        uint word = uMeshAttribs[base];
        return float2((float)(word & 0xFFFFu), (float)(word >> 16)) * (1.0 / 32767.5) + uMeshTexCoordOffset;
    }
    return float2(asfloat(uMeshAttribs[base]), asfloat(uMeshAttribs[base + 1u]));
}

#endif
