// Keeps a selection only on surfaces facing the reference normal: fully where the angle
// between them is at most the culling angle (uMaxAngle is its cosine), fading to nothing
// over uFalloffAmount of cosine beyond it. The small slack keeps surfaces facing exactly
// away at a culling angle of 180 degrees, whose cosine is not quite -1 in single
// precision. Without a reference normal nothing is culled. The second target takes the
// triangles' coverage.
USE_TEXTURE2D(tTex);
float uFalloffAmount;
float uMaxAngle;
vec3 uRefNormal;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    INPUT1(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    float selected = texture2DLod(tTex, vUV, 0.0).x;
    float keep = 1.0;
    float refLength = length(uRefNormal);
    float normalLength = length(vNormal);
    if (refLength > 1e-6 && normalLength > 1e-6) {
        float d = dot(vNormal / normalLength, uRefNormal / refLength);
        if (d + 1e-4 < uMaxAngle)
            keep = uFalloffAmount > 0.0 ? saturate(1.0 - (uMaxAngle - d) / uFalloffAmount) : 0.0;
    }
    float v = selected * keep;
    OUT_COLOR0 = vec4(v, v, v, v);
    OUT_COLOR1 = vec4(1.0, 1.0, 1.0, 1.0);
}
