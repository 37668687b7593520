// A mesh's texture coordinates through the material's tiling, offset and rotation (as the
// material's texture record applies them), moved onto the mesh's UDIM tile.
mat4 uModelViewProjectionMatrix;
// Set by the mesh buffer: the offset packed coordinates were stored from, or NaN.
float2 uTexCoordRange0;
float4 uMaterialUvScaleBias;
float2 uMaterialUvRotation;
float2 uUDIMTile;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    uv = uv * uMaterialUvScaleBias.xy + uMaterialUvScaleBias.zw;
    uv = float2(uv.x * uMaterialUvRotation.x - uv.y * uMaterialUvRotation.y,
                uv.x * uMaterialUvRotation.y + uv.y * uMaterialUvRotation.x);
    vTexCoord = uv + uUDIMTile;
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
}
