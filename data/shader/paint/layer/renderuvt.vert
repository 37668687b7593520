// A tile level's triangle map: each triangle of a sub-mesh drawn at its texture
// coordinates, carrying its project-wide number (the mesh's base + index / 3, so 0 means
// no triangle). Vertices are pulled from the mesh's raw buffers (MeshBuffer::bindPulled:
// 20 words a vertex, first coordinates at 12) over the sub-mesh's index range, so the
// vertex ID names the index. TILE_MODE_UDIM moves the tile to 0..1; the other modes draw
// the coordinates as they are, as the G-buffer and the layer draws place them: a triangle
// beyond 0..1 is no island of the tile (its texels hold no surface to pad from).
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

int2 uTile;
// The number of the mesh's first triangle.
int uTriangleBase;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(float, vTriangle)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u));
#ifdef TILE_MODE_UDIM
    uv -= vec2(uTile);
#endif
    vTriangle = float((uint)uTriangleBase + vertexId / 3u);
    // As the G-buffer's flags: v = 0 is the tile's first row.
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
