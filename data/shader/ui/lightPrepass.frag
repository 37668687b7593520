// The raster prepass outputs of a light's shape, laid out as the materials' prepass
// writes them: shading normal and roughness, linear view depth, vertex normal,
// reflectivity and gloss, albedo and coverage. The shape only emits: it reflects nothing
// and is fully rough, and its surface faces the viewer (a rectangle is seen from both
// sides).
BEGIN_PARAMS
    INPUT0(vec3, vViewPosition)
    INPUT1(vec3, vViewNormal)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
    OUTPUT_COLOR2(vec4)
    OUTPUT_COLOR3(vec4)
    OUTPUT_COLOR4(vec4)
END_PARAMS
{
    vec3 n = normalize(vViewNormal + vec3(0.0, 0.0, 1e-7));
    if (dot(n, vViewPosition) > 0.0)
        n = -n;
    vec3 encoded = n * 0.5 + 0.5;
    OUT_COLOR0 = vec4(encoded, 1.0);
    OUT_COLOR1 = vec4(-vViewPosition.z, 0.0, 0.0, 0.0);
    OUT_COLOR2 = vec4(encoded, 0.0);
    OUT_COLOR3 = vec4(0.0, 0.0, 0.0, 0.0);
    OUT_COLOR4 = vec4(0.0, 0.0, 0.0, 1.0);
}
