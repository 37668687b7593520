// A mesh laid out in UV space: (u, v) through the bake's layout to clip space, the
// third attribute (an island or object number) passed on unchanged.

vec4 uScaleBias;

BEGIN_PARAMS
    INPUT0(vec3, inUVNumber)
    OUTPUT0(float, vNumber)
END_PARAMS
{
    vNumber = inUVNumber.z;
    OUT_POSITION = vec4(inUVNumber.xy * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
