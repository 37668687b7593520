// A paintable sub-mesh carrying its UV to the overlay's look-up in the overlay stroke
// buffer: in the 3D view at its place in the world, on the 2D canvas laid flat at its
// UV. Vertices are pulled from the mesh's raw buffers (20 words a vertex: position at 0,
// first coordinates at 12), unindexed over the sub-mesh's range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uViewProjectionMatrix;
// Minus the overlay tile's cell: the buffer covers UV 0..1 of that cell.
vec2 uOverlayTileOffset;
// 1 in the 3D view, 0 on the canvas.
float uOverlayParamC;
// On the canvas: the mesh's UVs shifted by the cell the canvas shows them in, then
// mapped into its clip space as uv * xy + zw.
vec2 uOverlayUITile;
vec4 uCanvasScaleBias;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec2 uv = asfloat(rawLoad2(bMeshVertices, w + 12u));
    vUV = uv + uOverlayTileOffset;
    if (uOverlayParamC > 0.5) {
        vec4 world = mul(uModelMatrix, vec4(p, 1.0));
        OUT_POSITION = mul(uViewProjectionMatrix, world);
    } else {
        OUT_POSITION = vec4((uv + uOverlayUITile) * uCanvasScaleBias.xy + uCanvasScaleBias.zw, 0.5, 1.0);
    }
}
