// Writes the texture sampling entries of one run of triangles, read by traversal when
// it tests a transparent surface: 12 bytes an entry, from uOutputOffset on.
//   packed coordinates (uOutputStride 1): one entry, the three vertices' packed words;
//   unpacked (uOutputStride 2): two entries, the three vertices' (u, v) as floats;
//   triplanar (uOutputMode 2): one entry, the three vertex indices (the hit reads the
//   positions).
// uTriangleOffset is the run's first triangle in the index buffer. Only the primary
// coordinate set is bound, so both UV channels read it.
#include "data/shader/paint/meshstreams.h"

struct SampleEntry {
    uint a;
    uint b;
    uint c;
};

USE_LOADSTORE_STRUCTUREDBUFFER(SampleEntry, uSampleCoords, 0);

int uTriangleCount;
int uTriangleOffset;
int uOutputOffset;
int uOutputStride;
int uOutputMode;
int uDispatchSizeX;

uint packedWord(uint vtx)
{
    return uMeshAttribs[vtx * (uint)uMeshAttribWords + 2u];
}

COMPUTE(64, 1, 1)
{
    uint t = (GROUP_ID.y * (uint)uDispatchSizeX + GROUP_ID.x) * 64u + GROUP_INDEX;
    if (t >= (uint)uTriangleCount)
        return;
    uint tri = (uint)uTriangleOffset + t;
    uint i0 = meshIndex(tri * 3u);
    uint i1 = meshIndex(tri * 3u + 1u);
    uint i2 = meshIndex(tri * 3u + 2u);
    uint at = (uint)uOutputOffset + t * (uint)uOutputStride;
    SampleEntry e;
    if (uOutputMode == 2) {
        e.a = i0;
        e.b = i1;
        e.c = i2;
        uSampleCoords[at] = e;
    } else if (uOutputStride == 1) {
        e.a = packedWord(i0);
        e.b = packedWord(i1);
        e.c = packedWord(i2);
        uSampleCoords[at] = e;
    } else {
        float2 uv0 = meshTexCoord(i0);
        float2 uv1 = meshTexCoord(i1);
        float2 uv2 = meshTexCoord(i2);
        e.a = asuint(uv0.x);
        e.b = asuint(uv0.y);
        e.c = asuint(uv1.x);
        uSampleCoords[at] = e;
        e.a = asuint(uv1.y);
        e.b = asuint(uv2.x);
        e.c = asuint(uv2.y);
        uSampleCoords[at + 1u] = e;
    }
}
