// A sub-mesh laid out over its UVs (the tile's origin taken off) in the canvas's view:
// uv * uScaleBias.xy + uScaleBias.zw is the place as a fraction of the canvas.
vec4 uScaleBias;
float2 uUDIMTile;
// Set by the mesh buffer: the offset packed coordinates were stored from, or NaN.
float2 uTexCoordRange0;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    float2 f = (uv - uUDIMTile) * uScaleBias.xy + uScaleBias.zw;
    OUT_POSITION = vec4(f * 2.0 - 1.0, 0.0, 1.0);
}
