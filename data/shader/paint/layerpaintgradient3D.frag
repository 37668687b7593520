// The gradient tool's pass in a 3D view: the tile's meshes drawn flat in its UV space
// (effectbase.vert, EFFECT_POSITIONAL); each covered texel's world position is placed on
// the view's image plane, where the gradient was dragged, and takes the gradient there
// (layerpaintgradient.h), through the stencil at the texel's own view position.
//
// Image plane: a frame (origin o, forward f, right r, up u). Perspective: a point p maps to
// (dot(p - o, r), dot(p - o, u)) / dot(p - o, f), nothing behind the eye (depth <= 1e-12);
// orthographic ("uOrthoMode" 1): (dot(p - o, r), dot(p - o, u)). The ends "uPlaneEnds"
// (start xy, end zw) are in the same frame.
//
// Symmetry: copy j (of min("uSymmetryCount", 16), at least one) measures the gradient at
// "uSymmetryInverse"[j] p, i.e. the original gradient carried by the copy's transform,
// and sees the surface along "uRefNormals"[j]. Culling: with c = dot(normal, reference),
// a copy weighs 0 below "uMaxAngle" (the cosine of the culling angle) and fades in
// linearly up to start = lerp(1, uMaxAngle, 1 - "uFalloffAmount") (0..1), as brush dabs
// fade; a step at uMaxAngle when start is not above it. The normal is the mesh's, or with
// "uUseNormalMap" 1 the tangent-space normal map "tNormalMap" at the texel's UV (xyz 2c - 1)
// taken through the mesh's tangent frame. Of
// the copies that weigh anything the texel takes the one whose start ray passes nearest
// (its measured point nearest the start ray "uRayOrigin0" + s "uRayDir0"), so each side
// of a mirror shows its own copy.
#include "layerpaintgradient.h"

vec3 uPlaneOrigin;
vec3 uPlaneForward;
vec3 uPlaneRight;
vec3 uPlaneUp;
vec4 uPlaneEnds;
int uOrthoMode;
vec3 uRayOrigin0;
vec3 uRayDir0;
int uSymmetryCount;
mat4 uSymmetryInverse[16];
vec4 uRefNormals[16];
float uFalloffAmount;
float uMaxAngle;
USE_TEXTURE2D(tNormalMap);
int uUseNormalMap;

// False behind the eye of a perspective view.
bool gradientPlace(vec3 p, out vec2 onPlane)
{
    vec3 r = p - uPlaneOrigin;
    onPlane = vec2(dot(r, uPlaneRight), dot(r, uPlaneUp));
    if (uOrthoMode != 0)
        return gradientFinite(onPlane.x) && gradientFinite(onPlane.y);
    float depth = dot(r, uPlaneForward);
    if (!(depth > 1e-12) || !gradientFinite(depth))
        return false;
    onPlane = onPlane / depth;
    return gradientFinite(onPlane.x) && gradientFinite(onPlane.y);
}

float gradientFacing(float c)
{
    float start = lerp(1.0, uMaxAngle, 1.0 - clamp(uFalloffAmount, 0.0, 1.0));
    if (start > uMaxAngle)
        return clamp((c - uMaxAngle) / (start - uMaxAngle), 0.0, 1.0);
    return c >= uMaxAngle ? 1.0 : 0.0;
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
    INPUT3(vec3, vWorldTangent)
    INPUT4(vec3, vWorldBitangent)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 pixel = int2(IN_POSITION.xy);
    vec3 surface = vWorldNormal;
    if (uUseNormalMap != 0) {
        vec3 t = texture2DLod(tNormalMap, vTexCoord, 0.0).xyz * 2.0 - 1.0;
        surface = vWorldTangent * t.x + vWorldBitangent * t.y + vWorldNormal * t.z;
    }
    float nl = length(surface);
    vec3 n = nl > 0.0 ? surface / nl : vec3(0.0, 0.0, 1.0);
    int count = clamp(uSymmetryCount, 1, 16);
    float bestWeight = 0.0;
    float bestDistance = 3.4e38;
    float bestValue = 0.0;
    for (int j = 0; j < count; ++j) {
        float weight = gradientFacing(dot(n, uRefNormals[j].xyz));
        if (!(weight > 0.0))
            continue;
        vec3 p = mul(uSymmetryInverse[j], vec4(vWorldPosition, 1.0)).xyz;
        vec2 onPlane;
        if (!gradientPlace(p, onPlane))
            continue;
        vec3 fromRay = p - uRayOrigin0;
        float along = uOrthoMode != 0 ? dot(fromRay, uRayDir0) : max(dot(fromRay, uRayDir0), 0.0);
        float distance = length(fromRay - uRayDir0 * along);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestWeight = weight;
            bestValue = gradientValue(onPlane, uPlaneEnds.xy, uPlaneEnds.zw);
        }
    }
    OUT_COLOR0 = gradientLay(pixel, bestValue, bestWeight * gradientStencil(vec4(vWorldPosition, 1.0)));
}
