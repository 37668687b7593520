// A flat colour for meshes laid out in UV space (the wireframe map's lines), opaque.

vec3 uColor;

BEGIN_PARAMS
    INPUT0(float, vNumber)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(uColor, 1.0);
}
