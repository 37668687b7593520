// A mesh part at its own UVs for the rasterised intersections (bake/engine/
// BakerRasterSource.h): (u, v) through the bake's layout to clip space; the corner
// weights and the triangle index passed on.

vec4 uScaleBias;

BEGIN_PARAMS
    INPUT0(vec2, inUV)
    INPUT1(vec2, inWeights)
    INPUT2(float, inTriangle)
    OUTPUT0(vec2, vWeights)
    OUTPUT1(float, vTriangle)
END_PARAMS
{
    vWeights = inWeights;
    vTriangle = inTriangle;
    OUT_POSITION = vec4(inUV * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
