// Tone operator of the post pass: the Hejl-Burgess-Dawson filmic curve. Its output
// already carries a display encoding, so it is decoded back to linear.
#define POST_TONE_MAP(c) postToneHejl(c)
vec3 postToneHejl(vec3 c)
{
    vec3 x = max(vec3(0.0, 0.0, 0.0), c - 0.004);
    vec3 y = (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
    return pow(y, vec3(2.2, 2.2, 2.2));
}
