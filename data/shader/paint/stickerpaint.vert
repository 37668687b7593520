// A solved sticker's triangles laid flat in one UDIM cell of a tile's UV space (texel row
// 0 at v = 0), as layerpaint3d.vert lays a sub-mesh. The paint stage tests where each
// fragment lies in the dab's space: for a sticker that is the sticker's own square, so
// vWorld is the sticker place taken back to the world through uStickerDabToWorld (the
// dab's space to the world; the square's -1..1 is the tip's disc) and the tip follows the
// surface as the sticker was unwrapped over it, not the straight-line distance.
// Vertex layout of the sticker buffer: 0 world position, 2 normal (10:10:10:2),
// 3 mesh UV (floats), 4 sticker UV (0 to 1, centre 0.5).
mat4 uModelMatrix;
mat4 uNormalMatrix;
mat4 uStickerDabToWorld;
vec2 uTileOffset;
float uFlip;

BEGIN_PARAMS
    INPUT2(vec4, inNormal)
    INPUT3(vec2, inMeshUV)
    INPUT4(vec2, inStickerUV)
    OUTPUT0(vec2, vUV)
    OUTPUT1(vec3, vWorld)
    OUTPUT2(vec3, vNormal)
END_PARAMS
{
    vec2 uv = inMeshUV - uTileOffset;
    vec2 place = (inStickerUV - vec2(0.5, 0.5)) * 2.0;
    vWorld = mul(uStickerDabToWorld, vec4(place, 0.0, 1.0)).xyz;
    vNormal = mul(uNormalMatrix, vec4(inNormal.xyz * 2.0 - 1.0, 0.0)).xyz;
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
