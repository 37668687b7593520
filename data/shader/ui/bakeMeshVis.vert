// A bake destination's mesh as the bake casts from it: pushed out along its cage
// directions to the largest offset, scaled by the offset mask (mid grey keeps it),
// the same way the intersection pass places its ray origins.
mat4 uModelMatrix;
mat4 uModelMatrixInvTrans;
mat4 uViewProjectionMatrix;
mat4 uModelBrushMatrix;
float2 uBakeOffset;
float2 uUDIMTile;
// Set by the mesh buffer: the offset packed coordinates were stored from, or NaN.
float2 uTexCoordRange0;
USE_TEXTURE2D(tOffsetMask);

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
    INPUT6(vec4, inBakeDirection)
    OUTPUT0(vec2, vMaskUV)
    OUTPUT1(vec3, vBrushPosition)
    OUTPUT2(vec2, vUV)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    vMaskUV = uv - uUDIMTile;
    vUV = uv;
    float offsetScale = 2.0 * texture2DLod(tOffsetMask, vMaskUV, 0.0).r;
    float3 direction = (inBakeDirection.xyz * (1023.0 / 1022.0) - 0.5) * 2.0;
    float3 worldDirection = mul(uModelMatrixInvTrans, vec4(direction, 0.0)).xyz;
    float len = dot(worldDirection, worldDirection);
    worldDirection = len > 0.0 ? worldDirection * rsqrt(len) : float3(0.0, 0.0, 0.0);
    float3 world = mul(uModelMatrix, vec4(inPosition, 1.0)).xyz + worldDirection * (uBakeOffset.y * offsetScale);
    vBrushPosition = mul(uModelBrushMatrix, vec4(inPosition, 1.0)).xyz;
    OUT_POSITION = mul(uViewProjectionMatrix, vec4(world, 1.0));
}
