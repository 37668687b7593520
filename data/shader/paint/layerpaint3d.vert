// A sub-mesh laid flat in one UDIM cell of a tile's UV space (texel row 0 at v = 0),
// carrying its world position and normal to the dab test. Vertices are pulled from the
// mesh's raw buffers (20 words a vertex: position at 0, normal at 3, first coordinates at
// 12), unindexed over the sub-mesh's index range: vertex i of a draw reads index
// uIndexOffset + i, so the draw itself always starts at 0. With GENERATE_GEOMETRY six
// vertices make the whole cell, a flat square whose world position is its UV. vSurface
// is the surface point the stencil is read at: here the world position itself.
#ifndef GENERATE_GEOMETRY
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);
// The sub-mesh's first index.
int uIndexOffset;
#endif

mat4 uModelMatrix;
mat4 uNormalMatrix;
// The cell drawn: subtracted from the coordinates.
vec2 uTileOffset;
// The render context's row order (-1 with a top-left texture origin), so that texel
// row 0 is v = 0 either way.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
    OUTPUT1(vec3, vWorld)
    OUTPUT2(vec3, vNormal)
    OUTPUT3(vec3, vSurface)
END_PARAMS
{
#ifdef GENERATE_GEOMETRY
    uint corner = (uint)vertexId % 6u;
    vec2 uv = vec2((corner == 1u || corner == 2u || corner == 4u) ? 1.0 : 0.0,
                   (corner == 2u || corner == 4u || corner == 5u) ? 1.0 : 0.0);
    vWorld = vec3(uv, 0.0);
    vNormal = vec3(0.0, 0.0, 1.0);
#else
    uint w = rawLoad(bMeshIndices, (uint)vertexId + (uint)uIndexOffset) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u)) - uTileOffset;
    vWorld = mul(uModelMatrix, vec4(p, 1.0)).xyz;
    vNormal = mul(uNormalMatrix, vec4(n, 0.0)).xyz;
#endif
    vSurface = vWorld;
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
