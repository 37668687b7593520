// The paintable meshes seen through one dab: x and y are the dab's tip space divided by
// uScopeReach (the tip's disc fills the middle of the scope), depth runs along the dab's
// z axis, uScopeDepth dab radii either way, the side the brush comes from nearest.
// Vertices are pulled from the mesh's raw buffers (20 words a vertex, position at 0,
// normal at 3), unindexed over the sub-mesh's index range.
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

mat4 uModelMatrix;
mat4 uModelBrushMatrix;
mat4 uScopeTipMatrix;
mat4 uScopeNormalMatrix;
float uScopeReach;
float uScopeDepth;
// The render context's row order (-1 with a top-left texture origin), so that scope row
// 0 is tip y = -uScopeReach either way.
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vDab)
    OUTPUT1(vec3, vDabNormal)
END_PARAMS
{
    uint w = rawLoad(bMeshIndices, vertexId) * 20u;
    vec3 p = asfloat(rawLoad3(bMeshVertices, w));
    vec3 n = asfloat(rawLoad3(bMeshVertices, w + 3u));
    vec3 world = mul(uModelMatrix, vec4(p, 1.0)).xyz;
    vec3 dab = mul(uModelBrushMatrix, vec4(world, 1.0)).xyz;
    vDab = dab;
    vDabNormal = mul(uScopeNormalMatrix, vec4(n, 0.0)).xyz;
    vec2 tip = mul(uScopeTipMatrix, vec4(dab.xy, 0.0, 1.0)).xy / uScopeReach;
    OUT_POSITION = vec4(tip.x, tip.y * uFlip, 0.5 - 0.5 * dab.z / uScopeDepth, 1.0);
}
