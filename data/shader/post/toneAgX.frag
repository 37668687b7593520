// Tone operator of the post pass: a base AgX curve (log2 encoding between -12.47 and
// +4.03 stops, a sigmoid polynomial, then back to linear).
#define POST_TONE_MAP(c) postToneAgX(c)
vec3 postToneAgX(vec3 c)
{
    const float minEv = -12.47393;
    const float maxEv = 4.026069;
    vec3 x = clamp(log2(max(c, vec3(1e-10, 1e-10, 1e-10))), minEv, maxEv);
    x = (x - minEv) / (maxEv - minEv);
    vec3 x2 = x * x;
    vec3 x4 = x2 * x2;
    vec3 y = 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
    return pow(saturate(y), vec3(2.2, 2.2, 2.2));
}
