// The 3D brush's coverage: a sub-mesh laid out over its UVs (the tile's origin taken
// off), each point carried into the brush's frame, where the brush is the unit sphere.
mat4 uModelBrushMatrix;
float uFlip;
float2 uUDIMTile;
// Set by the mesh buffer: the offset packed coordinates were stored from, or NaN.
float2 uTexCoordRange0;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
    OUTPUT0(vec3, vBrush)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    vBrush = mul(uModelBrushMatrix, vec4(inPosition, 1.0)).xyz;
    float2 p = (uv - uUDIMTile) * 2.0 - 1.0;
    OUT_POSITION = vec4(p.x, p.y * uFlip, 0.0, 1.0);
}
