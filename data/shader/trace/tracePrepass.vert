// The path tracer's raster prepass: positions only, through the sample's jittered camera.

mat4 uModelViewProjectionMatrix;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
END_PARAMS
{
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
}
