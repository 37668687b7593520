// The path tracer's raster prepass: positions only, through the sample's jittered camera;
// the world position goes on to the pixel stage for the surface's distance.

mat4 uModelViewProjectionMatrix;
mat4 uModelMatrix;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec3, vWorldPosition)
END_PARAMS
{
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
    vWorldPosition = mul(uModelMatrix, vec4(inPosition, 1.0)).xyz;
}
