// The ray lines: bright where they leave the cage, fading towards the mesh.
BEGIN_PARAMS
    INPUT0(float, vAlong)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float a = lerp(0.9, 0.3, saturate(vAlong));
    OUT_COLOR0 = vec4(vec3(1.0, 0.85, 0.2) * a, a);
}
