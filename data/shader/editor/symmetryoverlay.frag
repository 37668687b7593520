// Where the symmetry lies on the meshes: a bright band along a mirror plane or round a
// radial axis (uScale is the world length of 160 pixels at the symmetry origin, so the band
// keeps its width on screen), with a faint glow round it.
float3 uSymmetryOrigin;
float3 uSymmetryAxis;
float uScale;
float4 uColor;
int uMirror;

BEGIN_PARAMS
    INPUT0(vec3, vWorld)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float3 offset = vWorld - uSymmetryOrigin;
    float along = dot(offset, uSymmetryAxis);
    float d = uMirror != 0 ? abs(along) : length(offset - along * uSymmetryAxis);
    float unit = max(uScale, 1e-6) * 0.02;
    float band = 1.0 - smoothstep(0.0, unit, d);
    float glow = 0.15 * (1.0 - smoothstep(0.0, unit * 20.0, d));
    float a = uColor.a * saturate(max(band, glow));
    OUT_COLOR0 = vec4(uColor.rgb * a, a);
}
