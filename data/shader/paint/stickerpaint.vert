// A solved sticker's triangles laid flat in one UDIM cell of a tile's UV space (texel row
// 0 at v = 0), as layerpaint3d.vert lays a sub-mesh. The paint stage tests where each
// fragment lies in the dab's space: for a sticker that is the sticker's own square, so
// vWorld is the sticker place taken back to the world through the inverse of
// uStickerWorldToDab (the dab's world to dab space; the square's -1..1 is the tip's disc)
// and the tip follows the surface as the sticker was unwrapped over it, not the
// straight-line distance. A tip wider than high (uTipAspect above 1) is fitted into the
// square along its length: the place is stretched by the aspect, so that the tip's ends
// lie at the square's edges instead of beyond them. vSurface is the surface point itself
// (the buffer holds world positions), where the stencil is read.
// Vertex layout of the sticker buffer: 0 world position, 2 normal (10:10:10:2),
// 3 mesh UV (floats), 4 sticker UV (0 to 1, centre 0.5).
mat4 uModelMatrix;
mat4 uNormalMatrix;
mat4 uStickerWorldToDab;
float uTipAspect;
vec2 uTileOffset;
float uFlip;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT2(vec4, inNormal)
    INPUT3(vec2, inMeshUV)
    INPUT4(vec2, inStickerUV)
    OUTPUT0(vec2, vUV)
    OUTPUT1(vec3, vWorld)
    OUTPUT2(vec3, vNormal)
    OUTPUT3(vec3, vSurface)
END_PARAMS
{
    // The dab's matrix is affine: its inverse from its axes (a degenerate one places
    // every vertex at its origin's image, which no dab covers).
    vec3 ax = mul(uStickerWorldToDab, vec4(1.0, 0.0, 0.0, 0.0)).xyz;
    vec3 ay = mul(uStickerWorldToDab, vec4(0.0, 1.0, 0.0, 0.0)).xyz;
    vec3 az = mul(uStickerWorldToDab, vec4(0.0, 0.0, 1.0, 0.0)).xyz;
    vec3 origin = mul(uStickerWorldToDab, vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    vec3 yz = cross(ay, az);
    float det = dot(ax, yz);
    float inv = abs(det) > 1e-30 ? 1.0 / det : 0.0;
    vec2 uv = inMeshUV - uTileOffset;
    vec2 place = (inStickerUV - vec2(0.5, 0.5)) * 2.0 * max(uTipAspect, 1.0);
    vec3 q = vec3(place, 0.0) - origin;
    vWorld = vec3(dot(yz, q), dot(cross(az, ax), q), dot(cross(ax, ay), q)) * inv;
    vSurface = inPosition;
    vNormal = mul(uNormalMatrix, vec4(inNormal.xyz * 2.0 - 1.0, 0.0)).xyz;
    vUV = uv;
    OUT_POSITION = vec4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
