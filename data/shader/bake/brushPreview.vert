// The canvas's brush preview: a sub-mesh laid out over its UVs in the canvas's view,
// each point carried into the brush's frame, where the brush is the unit sphere.
mat4 uModelBrushMatrix;
vec4 uScaleBias;
float2 uUDIMTile;
float2 uTexCoordRange0;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
    OUTPUT0(vec3, vBrush)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    vBrush = mul(uModelBrushMatrix, vec4(inPosition, 1.0)).xyz;
    float2 f = (uv - uUDIMTile) * uScaleBias.xy + uScaleBias.zw;
    OUT_POSITION = vec4(f * 2.0 - 1.0, 0.0, 1.0);
}
